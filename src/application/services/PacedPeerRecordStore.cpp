#include "application/services/PacedPeerRecordStore.h"

#include "core/concurrency/AfterSleep.h"
#include "core/concurrency/ClockService.h"

#include <system_error>
#include <utility>

namespace ov {

std::shared_ptr<PacedPeerRecordStore> PacedPeerRecordStore::make(const asio::any_io_executor& executor,
                                                                 std::shared_ptr<PeerRecordStore> store,
                                                                 std::shared_ptr<ClockService> clock) {
    return std::shared_ptr<PacedPeerRecordStore>(new PacedPeerRecordStore(executor, std::move(store), std::move(clock)));
}

PacedPeerRecordStore::PacedPeerRecordStore(const asio::any_io_executor& executor, std::shared_ptr<PeerRecordStore> store,
                                           std::shared_ptr<ClockService> clock)
    : Actor(executor), store_(std::move(store)), clock_(std::move(clock)) {}

asio::awaitable<std::optional<PeerRecord>> PacedPeerRecordStore::record(InstallationID peer) {
    return store_->record(peer);
}

asio::awaitable<std::vector<PeerRecord>> PacedPeerRecordStore::allRecords() { return store_->allRecords(); }

asio::awaitable<void> PacedPeerRecordStore::save(PeerRecord record) {
    auto stored = co_await store_->record(record.peer);
    if (stored == record) {
        co_return;
    }
    // Each call made apart from its co_await: GCC 12 mishandles temporaries inside one.
    auto saving = store_->save(std::move(record));
    co_await std::move(saving);
}

asio::awaitable<void> PacedPeerRecordStore::removeRecord(InstallationID peer) { return store_->removeRecord(peer); }

asio::awaitable<std::optional<RememberedPeer>> PacedPeerRecordStore::lastComputer() {
    return onStrand([self = shared_from_this()]() -> asio::awaitable<std::optional<RememberedPeer>> {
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
            std::erase_if(self->due_, [](const Task<void>& task) { return task.isFinished(); });
            self->due_.push_back(self->spawn([weak = self->weak_from_this(), clock = self->clock_, at = *turn.wakeAt] {
                return afterSleep(weak, clock, at, [clock](PacedPeerRecordStore& store) -> asio::awaitable<void> {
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
        self->writesAtOnce_ = true;
        auto held = self->lastComputer_.takeAll(self->clock_->now());
        for (auto& entry : held) {
            auto writing = self->write(std::move(entry.second));
            co_await std::move(writing);
        }
    });
}

asio::awaitable<void> PacedPeerRecordStore::write(RememberedPeer peer) {
    const auto stored = co_await store_->lastComputer();
    if (stored == peer) {
        co_return;
    }
    auto remembering = store_->rememberLastComputer(std::move(peer));
    co_await std::move(remembering);
}

} // namespace ov
