/*
 * Holds peer records, the last computer and file approvals in memory, each store behind its own
 * mutex. Reads hand out copies, so a caller's changes reach a store only through its saving
 * methods.
 */
#include "ports/testing/FakePeerRecordStore.h"

namespace ov::testing {

asio::awaitable<std::optional<PeerRecord>> FakePeerRecordStore::record(InstallationID peer) {
    const std::lock_guard lock(mutex_);
    const auto found = records_.find(peer.uuidString());
    // The explicit optional gives both branches of the conditional a common type.
    co_return found == records_.end() ? std::nullopt : std::optional<PeerRecord>(found->second);
}

asio::awaitable<std::vector<PeerRecord>> FakePeerRecordStore::allRecords() {
    const std::lock_guard lock(mutex_);
    std::vector<PeerRecord> records;
    records.reserve(records_.size());
    for (const auto& entry : records_) {
        records.push_back(entry.second);
    }
    co_return records;
}

asio::awaitable<void> FakePeerRecordStore::save(PeerRecord record) {
    const std::lock_guard lock(mutex_);
    // Saving a peer again replaces its record. `std::move` only casts here, so the key is still
    // read from an intact record.
    records_.insert_or_assign(record.peer.uuidString(), std::move(record));
    ++writes_;
    co_return;
}

asio::awaitable<void> FakePeerRecordStore::removeRecord(InstallationID peer) {
    const std::lock_guard lock(mutex_);
    // Removing an unknown peer does nothing, and removals do not count as writes.
    records_.erase(peer.uuidString());
    co_return;
}

asio::awaitable<std::optional<RememberedPeer>> FakePeerRecordStore::lastComputer() {
    const std::lock_guard lock(mutex_);
    co_return lastComputer_;
}

asio::awaitable<void> FakePeerRecordStore::rememberLastComputer(RememberedPeer peer) {
    const std::lock_guard lock(mutex_);
    lastComputer_ = std::move(peer);
    // Shares the counter with `save`: one peer saved twice and one remembered computer make 3
    // writes.
    ++writes_;
    co_return;
}

std::size_t FakePeerRecordStore::writes() const {
    const std::lock_guard lock(mutex_);
    return writes_;
}

asio::awaitable<std::vector<FilesApproval>> FakeFilesApprovalStore::approvals() {
    const std::lock_guard lock(mutex_);
    co_return approvals_;
}

asio::awaitable<void> FakeFilesApprovalStore::setApprovals(std::vector<FilesApproval> approvals) {
    const std::lock_guard lock(mutex_);
    // Replaces the whole list; nothing is merged with the earlier approvals.
    approvals_ = std::move(approvals);
    co_return;
}

} // namespace ov::testing
