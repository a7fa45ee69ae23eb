#pragma once

#include "core/concurrency/Actor.h"
#include "core/concurrency/Task.h"
#include "core/time/WritePacer.h"
#include "ports/store/PeerRecordStore.h"

#include <asio/any_io_executor.hpp>

#include <memory>
#include <variant>
#include <vector>

namespace ov {

class ClockService;

/// The program's peer records as every part writes them, in front of the store that keeps them:
/// what computers cause to be written is bounded here, whoever asks for it. The last computer,
/// which every computer whose picture shows names, is written at most once a second (of several
/// within a second the last is written when the second ends) and not at all when it repeats what
/// is stored; a record saved as it is stored is not written again. Reads see a last computer still
/// waiting for its second, and a quit writes it (`writeHeld`). Everything else passes through as it
/// is asked.
class PacedPeerRecordStore final : public PeerRecordStore,
                                   public Actor,
                                   public std::enable_shared_from_this<PacedPeerRecordStore> {
public:
    static std::shared_ptr<PacedPeerRecordStore> make(const asio::any_io_executor& executor,
                                                      std::shared_ptr<PeerRecordStore> store,
                                                      std::shared_ptr<ClockService> clock);

    asio::awaitable<std::optional<PeerRecord>> record(InstallationID peer) override;
    asio::awaitable<std::vector<PeerRecord>> allRecords() override;
    asio::awaitable<void> save(PeerRecord record) override;
    asio::awaitable<void> removeRecord(InstallationID peer) override;
    asio::awaitable<std::optional<RememberedPeer>> lastComputer() override;
    /// Returns once written, or at once when it waits for the end of the second.
    asio::awaitable<void> rememberLastComputer(RememberedPeer peer) override;
    /// Writes at once what waits for the end of its second, and from now on writes each computer
    /// remembered at once: the program quits, and that second may never end. Returns once it is
    /// written.
    asio::awaitable<void> writeHeld();

private:
    PacedPeerRecordStore(const asio::any_io_executor& executor, std::shared_ptr<PeerRecordStore> store,
                         std::shared_ptr<ClockService> clock);

    asio::awaitable<void> write(RememberedPeer peer);

    const std::shared_ptr<PeerRecordStore> store_;
    const std::shared_ptr<ClockService> clock_;
    WritePacer<std::monostate, RememberedPeer> lastComputer_;
    std::vector<Task<void>> due_;
    bool writesAtOnce_ = false;
};

} // namespace ov
