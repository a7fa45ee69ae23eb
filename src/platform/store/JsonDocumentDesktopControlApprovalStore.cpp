/*
 * Serves the approvals list by handing one document key, the domain and the log to shared helpers
 * that do the reading and writing. Both methods take the same mutex, so a read and a replacement
 * through one store never overlap.
 */
#include "platform/store/JsonDocumentDesktopControlApprovalStore.h"

#include "platform/store/StoredComputerApprovals.h"

namespace ov {

namespace {
// Text passed to both helpers beside the log; the document key is approvalsKey, not this.
constexpr std::string_view controlList = "computers allowed to control this desktop";
} // namespace

JsonDocumentDesktopControlApprovalStore::JsonDocumentDesktopControlApprovalStore(const PreferencesSuite& suite,
                                                                                 LogSink& log,
                                                                                 const std::filesystem::path& folder)
    : domain_(suite, folder), log_(log) {}

asio::awaitable<std::vector<DesktopControlApproval>> JsonDocumentDesktopControlApprovalStore::approvals() {
    const std::lock_guard lock(mutex_);
    co_return readComputerApprovalsAs<DesktopControlApproval>(domain_, approvalsKey, controlList, log_);
}

asio::awaitable<void> JsonDocumentDesktopControlApprovalStore::setApprovals(std::vector<DesktopControlApproval> approvals) {
    const std::lock_guard lock(mutex_);
    writeComputerApprovalsFrom(domain_, approvalsKey, controlList, approvals, log_);
    co_return;
}

} // namespace ov
