#pragma once

#include "core/identity/Identifier.h"
#include "core/peer/RememberedPeer.h"
#include "ports/store/PeerRecord.h"

#include <asio/awaitable.hpp>

#include <optional>
#include <vector>

namespace ov {

/// One `PeerRecord` per known peer installation, and the last computer this display served.
/// Operations take effect one after another; none fails (what cannot be read is absent).
class PeerRecordStore {
public:
    virtual ~PeerRecordStore() = default;

    virtual asio::awaitable<std::optional<PeerRecord>> record(InstallationID peer) = 0;
    /// Every readable record, ordered by the peer's UUID text, ascending.
    virtual asio::awaitable<std::vector<PeerRecord>> allRecords() = 0;
    /// Replaces the record of `record.peer` whole.
    virtual asio::awaitable<void> save(PeerRecord record) = 0;
    /// Removing a missing record does nothing.
    virtual asio::awaitable<void> removeRecord(InstallationID peer) = 0;
    virtual asio::awaitable<std::optional<RememberedPeer>> lastComputer() = 0;
    virtual asio::awaitable<void> rememberLastComputer(RememberedPeer peer) = 0;
};

/// A display that keeps no records: it knows no peer and remembers no computer.
class NoPeerRecordStore final : public PeerRecordStore {
public:
    asio::awaitable<std::optional<PeerRecord>> record(InstallationID) override { co_return std::nullopt; }
    asio::awaitable<std::vector<PeerRecord>> allRecords() override { co_return std::vector<PeerRecord>{}; }
    asio::awaitable<void> save(PeerRecord) override { co_return; }
    asio::awaitable<void> removeRecord(InstallationID) override { co_return; }
    asio::awaitable<std::optional<RememberedPeer>> lastComputer() override { co_return std::nullopt; }
    asio::awaitable<void> rememberLastComputer(RememberedPeer) override { co_return; }
};

} // namespace ov
