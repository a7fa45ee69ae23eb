#include "platform/store/UserDefaultsFilesApprovalStore.h"

#include "platform/store/StoredComputerApprovals.h"

namespace ov {

namespace {
constexpr std::string_view filesList = "Allowed Computers";
} // namespace

UserDefaultsFilesApprovalStore::UserDefaultsFilesApprovalStore(const PreferencesSuite& suite, LogSink& log,
                                                               const std::filesystem::path& folder)
    : domain_(suite, folder), log_(log) {}

asio::awaitable<std::vector<FilesApproval>> UserDefaultsFilesApprovalStore::approvals() {
    const std::lock_guard lock(mutex_);
    co_return readComputerApprovalsAs<FilesApproval>(domain_, approvalsKey, filesList, log_);
}

asio::awaitable<void> UserDefaultsFilesApprovalStore::setApprovals(std::vector<FilesApproval> approvals) {
    const std::lock_guard lock(mutex_);
    writeComputerApprovalsFrom(domain_, approvalsKey, filesList, approvals, log_);
    co_return;
}

} // namespace ov
