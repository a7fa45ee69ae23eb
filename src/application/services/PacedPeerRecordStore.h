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
/// what computers cause to be written is bounded here, whoever asks for it.
///
/// Only the person's own computers are written (`PeerRecord::isPersonsComputer`: approved for
/// something, or a picture that lasted); a record of any other computer, even one bound to its key,
/// is held for this run alone (at most `heldForTheRun`, the one held longest going first) and read
/// back from here. Standing never goes back: a save keeps the approval and lasting picture stored
/// or held for its computer. A written record is stamped with the day it was seen (a picture of it
/// shown, or a save), and the store is bounded: at most `storedRecords`. Only an approval makes
/// room, by dropping the record seen longest ago that the person never approved: a picture that
/// lasted never pushes out a stored record, so when the records are full the newest pictures are
/// held for the run only. A record not seen for `forgottenAfter` is dropped unless approved (when
/// the records are read, as at every start).
///
/// The last computer,
/// which every computer whose picture shows names, is written at most once a second (of several
/// within a second the last is written when the second ends) and not at all when it repeats what
/// is stored; a record saved as it is stored is not written again. Reads see a last computer still
/// waiting for its second, and a quit writes it (`writeHeld`). Everything else passes through as it
/// is asked.
class PacedPeerRecordStore final : public PeerRecordStore,
                                   public Actor,
                                   public std::enable_shared_from_this<PacedPeerRecordStore> {
public:
    /// Far above the handful of computers one person uses with a display (a classroom's or a lab's
    /// included), and half the keys the registry binds at once, so every stored computer is bound
    /// at start with room to spare; 128 records of a few hundred bytes keep the settings document
    /// small and its rewrites quick.
    static constexpr std::size_t storedRecords = 128;
    /// Half a year: a laptop used for a season comes back within it; one gone longer earns its
    /// place again with one lasting picture. Approved computers never expire.
    static constexpr double forgottenAfter = 180.0 * 24 * 3600;
    /// A seen day already stored is not written again within a day of it: ages count in months.
    static constexpr double seenAgainAfter = 24.0 * 3600;
    /// As many computers as the registry binds to their keys at once.
    static constexpr std::size_t heldForTheRun = 256;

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
    /// On the strand: the stored records, without those expired or beyond the bound (removed from
    /// the store), each with a seen day.
    asio::awaitable<std::vector<PeerRecord>> tidiedRecords();
    asio::awaitable<void> saveOnStrand(PeerRecord record);
    /// On the strand: drops stored records until one more fits; false when none may go for `record`.
    asio::awaitable<bool> makeRoomFor(const PeerRecord& record);
    void hold(PeerRecord record);
    const PeerRecord* held(const InstallationID& peer) const;

    const std::shared_ptr<PeerRecordStore> store_;
    const std::shared_ptr<ClockService> clock_;
    WritePacer<std::monostate, RememberedPeer> lastComputer_;
    std::vector<Task<void>> due_;
    bool writesAtOnce_ = false;
    /// Strangers' records of this run, oldest first.
    std::vector<PeerRecord> heldForTheRun_;
};

} // namespace ov
