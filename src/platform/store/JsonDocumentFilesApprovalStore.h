#pragma once

#include "core/logging/LogSink.h"
#include "platform/store/PreferencesDomain.h"
#include "ports/store/FilesApprovalStore.h"

#include <filesystem>
#include <mutex>

namespace ov {

/// The computers allowed to use file sharing (the Allowed Computers), as one array under
/// "files.approvedComputers" of {"publicKey": Base64 of the 32 key bytes, "name": text}. An entry
/// whose key is not 32 bytes of strict Base64 is left out, and the count left out is logged.
class JsonDocumentFilesApprovalStore final : public FilesApprovalStore {
public:
    static constexpr const char* approvalsKey = "files.approvedComputers";

    JsonDocumentFilesApprovalStore(const PreferencesSuite& suite, LogSink& log,
                                   const std::filesystem::path& folder = PreferencesSuite::defaultFolder());

    asio::awaitable<std::vector<FilesApproval>> approvals() override;
    asio::awaitable<void> setApprovals(std::vector<FilesApproval> approvals) override;

private:
    PreferencesDomain domain_;
    LogSink& log_;
    std::mutex mutex_;
};

} // namespace ov
