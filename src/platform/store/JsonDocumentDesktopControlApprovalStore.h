#pragma once

#include "core/logging/LogSink.h"
#include "platform/store/PreferencesDomain.h"
#include "ports/input/DesktopControlApprovalStore.h"

#include <filesystem>
#include <mutex>

namespace ov {

/// The computers the user allowed to control this machine's desktop, kept as the file-sharing
/// approvals are: one array under "desktopControl.approvedComputers" of {"publicKey": Base64 of the
/// 32 key bytes, "name": text}. An entry whose key is not 32 bytes of strict Base64 is left out, and
/// the count left out is logged; a list that cannot be read approves nobody.
class JsonDocumentDesktopControlApprovalStore final : public DesktopControlApprovalStore {
public:
    static constexpr const char* approvalsKey = "desktopControl.approvedComputers";

    JsonDocumentDesktopControlApprovalStore(const PreferencesSuite& suite, LogSink& log,
                                            const std::filesystem::path& folder = PreferencesSuite::defaultFolder());

    asio::awaitable<std::vector<DesktopControlApproval>> approvals() override;
    asio::awaitable<void> setApprovals(std::vector<DesktopControlApproval> approvals) override;

private:
    PreferencesDomain domain_;
    LogSink& log_;
    std::mutex mutex_;
};

} // namespace ov
