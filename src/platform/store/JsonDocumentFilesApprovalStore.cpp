/*
 * Reads and replaces the file-sharing approvals through the same helpers as the desktop-control
 * list, with its own key and element type. One mutex orders the calls made through the same store.
 */
#include "platform/store/JsonDocumentFilesApprovalStore.h"

#include "platform/store/StoredComputerApprovals.h"

namespace ov {

namespace {
constexpr std::string_view filesList = "Allowed Computers";
} // namespace

JsonDocumentFilesApprovalStore::JsonDocumentFilesApprovalStore(const PreferencesSuite& suite, LogSink& log,
                                                               const std::filesystem::path& folder)
    : domain_(suite, folder), log_(log) {}

asio::awaitable<std::vector<FilesApproval>> JsonDocumentFilesApprovalStore::approvals() {
    // Nothing in the body suspends, so the lock is released on the thread that took it.
    const std::lock_guard lock(mutex_);
    co_return readComputerApprovalsAs<FilesApproval>(domain_, approvalsKey, filesList, log_);
}

asio::awaitable<void> JsonDocumentFilesApprovalStore::setApprovals(std::vector<FilesApproval> approvals) {
    const std::lock_guard lock(mutex_);
    writeComputerApprovalsFrom(domain_, approvalsKey, filesList, approvals, log_);
    co_return;
}

} // namespace ov
