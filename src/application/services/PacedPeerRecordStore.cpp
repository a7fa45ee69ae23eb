/*
 * Stands in front of another peer record store and cuts down what reaches it. Records that do not
 * yet count as a person's computer stay in a bounded list in memory; the others are written, but
 * only when they differ from what is stored and, if new, when there is room. The last computer is
 * paced separately: a value is written now or waits for a timer, and a final flush writes what
 * waits and ends the pacing. Public operations enter through the actor's strand, and the private
 * helpers expect to be on it already.
 */
#include "application/services/PacedPeerRecordStore.h"

#include "core/concurrency/AfterSleep.h"
#include "core/concurrency/ClockService.h"

#include <algorithm>
#include <cmath>
#include <system_error>
#include <utility>

namespace ov {

// Shared ownership is required, because the operations call shared_from_this to keep the store
// alive until they finish.
std::shared_ptr<PacedPeerRecordStore> PacedPeerRecordStore::make(const asio::any_io_executor& executor,
                                                                 std::shared_ptr<PeerRecordStore> store,
                                                                 std::shared_ptr<ClockService> clock) {
    return std::shared_ptr<PacedPeerRecordStore>(new PacedPeerRecordStore(executor, std::move(store), std::move(clock)));
}

PacedPeerRecordStore::PacedPeerRecordStore(const asio::any_io_executor& executor, std::shared_ptr<PeerRecordStore> store,
                                           std::shared_ptr<ClockService> clock)
    : Actor(executor), store_(std::move(store)), clock_(std::move(clock)) {}

asio::awaitable<std::optional<PeerRecord>> PacedPeerRecordStore::record(InstallationID peer) {
    return onStrand([self = shared_from_this(), peer]() -> asio::awaitable<std::optional<PeerRecord>> {
        // A held record wins over a stored one, and is copied out before anything can change the
        // list.
        if (const auto* held = self->held(peer)) {
            co_return *held;
        }
        co_return co_await self->store_->record(peer);
    });
}

asio::awaitable<std::vector<PeerRecord>> PacedPeerRecordStore::allRecords() {
    return onStrand([self = shared_from_this()]() -> asio::awaitable<std::vector<PeerRecord>> {
        // Listing is not a pure read: tidying may date, save or remove records in the underlying
        // store.
        auto records = co_await self->tidiedRecords();
        for (const auto& held : self->heldForTheRun_) {
            // A peer found in both places is listed once, with its stored record.
            if (std::ranges::none_of(records, [&](const PeerRecord& r) { return r.peer == held.peer; })) {
                records.push_back(held);
            }
        }
        std::ranges::sort(records, {}, [](const PeerRecord& record) { return record.peer.uuidString(); });
        co_return records;
    });
}

asio::awaitable<void> PacedPeerRecordStore::save(PeerRecord record) {
    return onStrand([self = shared_from_this(), record = std::move(record)]() mutable -> asio::awaitable<void> {
        auto saving = self->saveOnStrand(std::move(record));
        co_await std::move(saving);
    });
}

// Shared by save and write, both already on the strand. The two flags only ever gain: if the
// stored record was approved and the incoming one is not, the result is still approved.
asio::awaitable<void> PacedPeerRecordStore::saveOnStrand(PeerRecord record) {
    auto stored = co_await store_->record(record.peer);
    const auto kept = [&](const PeerRecord& earlier) {
        record.approvedByPerson = record.approvedByPerson || earlier.approvedByPerson;
        record.pictureLasted = record.pictureLasted || earlier.pictureLasted;
    };
    if (stored) {
        kept(*stored);
    }
    if (const auto* earlier = held(record.peer)) {
        kept(*earlier);
    }
    // Tested after the merge, so a flag earned earlier counts here. A record that fails the test
    // stays in memory and is not written.
    if (!record.isPersonsComputer()) {
        hold(std::move(record));
        co_return;
    }
    const WallClockDate now = clock_->wallTime();
    const auto lastSeen = stored ? stored->lastSeen : std::nullopt;
    // Keeps the stored date while it is less than seenAgainAfter away, so that a computer seen
    // repeatedly compares equal below and costs no write. The absolute value covers a clock that
    // was set back; a date far in the future is replaced by now.
    record.lastSeen = lastSeen && std::abs(now.secondsSince(*lastSeen)) < seenAgainAfter ? lastSeen : now;
    // An empty optional never equals a record, so a peer not yet stored always goes on to the
    // write.
    if (stored == record) {
        std::erase_if(heldForTheRun_, [&](const PeerRecord& r) { return r.peer == record.peer; });
        co_return;
    }
    // Only a new peer needs room, as overwriting a stored one leaves the count unchanged. Without
    // room the record is held for this run.
    if (!stored && !co_await makeRoomFor(record)) {
        hold(std::move(record));
        co_return;
    }
    // Must come before the save, which moves the record away while this comparison still reads its
    // peer.
    std::erase_if(heldForTheRun_, [&](const PeerRecord& r) { return r.peer == record.peer; });
    // Each call made apart from its co_await: GCC 12 mishandles temporaries inside one.
    auto saving = store_->save(std::move(record));
    co_await std::move(saving);
}

// Returns whether one more record fits, removing stored ones only on behalf of an approved
// newcomer.
asio::awaitable<bool> PacedPeerRecordStore::makeRoomFor(const PeerRecord& record) {
    auto records = co_await tidiedRecords();
    // A picture that lasted is cheap: it never pushes out a record an earlier run kept or an
    // approved one, so once the records are full the newest pictures of this run are not written.
    if (!record.approvedByPerson) {
        co_return records.size() < storedRecords;
    }
    while (records.size() >= storedRecords) {
        // The record seen longest ago that was never approved; when every one was, the approved
        // one seen longest ago.
        const auto seen = [](const PeerRecord& r) { return r.lastSeen.value_or(WallClockDate(-1e300)); };
        // With a bound of 3, take A approved and seen at 10, B unapproved at 50 and C unapproved
        // at 40: C goes, although A is older. The iterator stays at the end if all are approved,
        // which triggers the fallback below.
        auto oldest = records.end();
        for (auto it = records.begin(); it != records.end(); ++it) {
            if (!it->approvedByPerson && (oldest == records.end() || seen(*it) < seen(*oldest))) {
                oldest = it;
            }
        }
        if (oldest == records.end()) {
            oldest = std::ranges::min_element(records, {}, [&](const PeerRecord& r) { return seen(r).secondsSinceReference(); });
        }
        // Reached only when there are no records to remove, so no room can be made.
        if (oldest == records.end()) {
            co_return false;
        }
        auto removing = store_->removeRecord(oldest->peer);
        co_await std::move(removing);
        // The local list must shrink along with the store, since the loop counts this list and
        // does not read the store again.
        records.erase(oldest);
    }
    co_return true;
}

// Reads all stored records and returns those worth keeping, each with a date. Unapproved records
// expire by age, while approved ones are kept whatever their age.
asio::awaitable<std::vector<PeerRecord>> PacedPeerRecordStore::tidiedRecords() {
    auto records = co_await store_->allRecords();
    const WallClockDate now = clock_->wallTime();
    std::vector<PeerRecord> kept;
    kept.reserve(records.size());
    for (auto& record : records) {
        if (!record.lastSeen) {
            // Written before records were dated: its age counts from now.
            record.lastSeen = now;
            auto saving = store_->save(record);
            co_await std::move(saving);
        } else if (!record.approvedByPerson && now.secondsSince(*record.lastSeen) >= forgottenAfter) {
            auto removing = store_->removeRecord(record.peer);
            co_await std::move(removing);
            continue;
        }
        kept.push_back(std::move(record));
    }
    // Beyond the bound (records of an earlier version, which stored every computer): the ones seen
    // longest ago and never approved go.
    if (kept.size() > storedRecords) {
        // False sorts before true, so unapproved records come first, oldest leading. The date is
        // read unchecked because the loop above has given one to every kept record.
        std::ranges::stable_sort(kept, {}, [](const PeerRecord& r) {
            return std::pair(r.approvedByPerson, r.lastSeen->secondsSinceReference());
        });
        // Stops at the first approved record, so the result can exceed the bound: with a bound of
        // 3 and five records of which one is unapproved, four remain.
        while (kept.size() > storedRecords && !kept.front().approvedByPerson) {
            auto removing = store_->removeRecord(kept.front().peer);
            co_await std::move(removing);
            kept.erase(kept.begin());
        }
        std::ranges::sort(kept, {}, [](const PeerRecord& record) { return record.peer.uuidString(); });
    }
    co_return kept;
}

// Saving a peer again moves it to the back, so the front is the one saved longest ago. With room
// for 3, holding A again turns A, B, C into B, C, A, and holding D then drops B.
void PacedPeerRecordStore::hold(PeerRecord record) {
    std::erase_if(heldForTheRun_, [&](const PeerRecord& r) { return r.peer == record.peer; });
    if (heldForTheRun_.size() >= heldForTheRun) {
        heldForTheRun_.erase(heldForTheRun_.begin());
    }
    heldForTheRun_.push_back(std::move(record));
}

// The pointer leads into the list and is valid only until that list changes, so use or copy it
// before awaiting.
const PeerRecord* PacedPeerRecordStore::held(const InstallationID& peer) const {
    const auto found = std::ranges::find_if(heldForTheRun_, [&](const PeerRecord& r) { return r.peer == peer; });
    return found == heldForTheRun_.end() ? nullptr : &*found;
}

asio::awaitable<void> PacedPeerRecordStore::removeRecord(InstallationID peer) {
    return onStrand([self = shared_from_this(), peer]() -> asio::awaitable<void> {
        // Both places are cleared; otherwise a held copy would still be found after the removal.
        std::erase_if(self->heldForTheRun_, [&](const PeerRecord& r) { return r.peer == peer; });
        auto removing = self->store_->removeRecord(peer);
        co_await std::move(removing);
    });
}

asio::awaitable<std::optional<RememberedPeer>> PacedPeerRecordStore::lastComputer() {
    return onStrand([self = shared_from_this()]() -> asio::awaitable<std::optional<RememberedPeer>> {
        // A value still waiting for its turn is newer than the stored one, so it is answered
        // first.
        if (const auto* waiting = self->lastComputer_.kept({})) {
            co_return *waiting;
        }
        co_return co_await self->store_->lastComputer();
    });
}

asio::awaitable<void> PacedPeerRecordStore::rememberLastComputer(RememberedPeer peer) {
    return onStrand([self = shared_from_this(), peer = std::move(peer)]() mutable -> asio::awaitable<void> {
        if (self->writesAtOnce_) {
            auto writing = self->write(std::move(peer));
            co_await std::move(writing);
            co_return;
        }
        auto turn = self->lastComputer_.offer({}, std::move(peer), self->clock_->now());
        if (turn.now) {
            auto writing = self->write(std::move(*turn.now));
            co_await std::move(writing);
        } else if (turn.wakeAt) {
            // Finished timers are dropped here so that the list does not grow with each delayed
            // write.
            std::erase_if(self->due_, [](const Task<void>& task) { return task.isFinished(); });
            // The timer holds only a weak reference, so a pending write does not keep the store
            // alive.
            self->due_.push_back(self->spawn([weak = self->weak_from_this(), clock = self->clock_, at = *turn.wakeAt] {
                return afterSleep(weak, clock, at, [clock](PacedPeerRecordStore& store) -> asio::awaitable<void> {
                    // Asked again on waking, because a flush may have taken the value in the
                    // meantime.
                    if (auto peer = store.lastComputer_.due({}, clock->now())) {
                        auto writing = store.write(std::move(*peer));
                        co_await std::move(writing);
                    }
                });
            }));
        }
    });
}

asio::awaitable<void> PacedPeerRecordStore::writeHeld() {
    return onStrand([self = shared_from_this()]() -> asio::awaitable<void> {
        // Set before the first await: a peer remembered while a write below is suspended would
        // otherwise be held again after the flush had emptied the queue.
        self->writesAtOnce_ = true;
        auto held = self->lastComputer_.takeAll(self->clock_->now());
        for (auto& entry : held) {
            auto writing = self->write(std::move(entry.second));
            co_await std::move(writing);
        }
    });
}

asio::awaitable<void> PacedPeerRecordStore::write(RememberedPeer peer) {
    // A picture of a computer whose record is kept: it was seen today.
    if (auto record = co_await store_->record(peer.installationID); record && record->isPersonsComputer()) {
        // Goes through the usual merge and date rules, so a repeat within seenAgainAfter writes
        // nothing.
        auto saving = saveOnStrand(std::move(*record));
        co_await std::move(saving);
    }
    const auto stored = co_await store_->lastComputer();
    // Remembering the same computer unchanged costs a read but no write.
    if (stored == peer) {
        co_return;
    }
    auto remembering = store_->rememberLastComputer(std::move(peer));
    co_await std::move(remembering);
}

} // namespace ov
