#pragma once

#include "ports/store/FilesApprovalStore.h"
#include "ports/store/PeerRecordStore.h"

#include <cstddef>
#include <map>
#include <mutex>
#include <string>

namespace ov::testing {

/// Peer records in memory, kept by the peer's UUID text, so they list in the store's order.
class FakePeerRecordStore final : public PeerRecordStore {
public:
    asio::awaitable<std::optional<PeerRecord>> record(InstallationID peer) override;
    asio::awaitable<std::vector<PeerRecord>> allRecords() override;
    asio::awaitable<void> save(PeerRecord record) override;
    asio::awaitable<void> removeRecord(InstallationID peer) override;
    asio::awaitable<std::optional<RememberedPeer>> lastComputer() override;
    asio::awaitable<void> rememberLastComputer(RememberedPeer peer) override;
    /// How many times a record or the last computer was written.
    std::size_t writes() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, PeerRecord> records_;
    std::optional<RememberedPeer> lastComputer_;
    std::size_t writes_ = 0;
};

/// The allowed computers in memory, in the order last given.
class FakeFilesApprovalStore final : public FilesApprovalStore {
public:
    asio::awaitable<std::vector<FilesApproval>> approvals() override;
    asio::awaitable<void> setApprovals(std::vector<FilesApproval> approvals) override;

private:
    mutable std::mutex mutex_;
    std::vector<FilesApproval> approvals_;
};

} // namespace ov::testing
