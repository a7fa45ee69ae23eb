#pragma once

#include "core/concurrency/AsyncQueue.h"
#include "core/concurrency/LockedValue.h"

#include <algorithm>
#include <atomic>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ov {

/// What a consumer receives from a `Broadcast` when it attaches.
struct BroadcastReplay {
    enum class Kind { pendingUntilFirstConsumer, nothing, latest };

    Kind kind = Kind::nothing;
    std::int64_t limit = 0;  // only for pendingUntilFirstConsumer

    /// Values published before the first consumer are held (the newest `limit`, none for a limit of
    /// 0 or less) and handed to the first consumer only.
    static constexpr BroadcastReplay pendingUntilFirstConsumer(std::int64_t limit) noexcept {
        return {Kind::pendingUntilFirstConsumer, limit};
    }
    /// A new consumer receives only what is published after it attached.
    static constexpr BroadcastReplay nothing() noexcept { return {Kind::nothing, 0}; }
    /// A new consumer first receives the latest published value, if there is one.
    static constexpr BroadcastReplay latest() noexcept { return {Kind::latest, 0}; }

    constexpr bool operator==(const BroadcastReplay&) const noexcept = default;
};

/// Fans published values out to any number of asynchronous consumers, each with its own stream
/// (an `AsyncQueue`), and replays to a late consumer what its `Replay` policy says. A reference
/// type: copies share one broadcast. Usable from any thread.
///
/// Promises: publishing never blocks on a consumer (each stream buffers by the broadcast's
/// `StreamBuffering`); values reach each stream in publication order; with `latest`, a stream that
/// attaches while a value is being published gets it exactly once. A stream whose consumer drops it
/// leaves at once and its `onTermination` runs once. After `finish()` nothing new is delivered and
/// every stream ends once its buffered values are taken. Owners call `finish()` when they stop;
/// dropping the last copy does not end the streams.
template <class Value>
class Broadcast {
public:
    using Replay = BroadcastReplay;
    using Stream = AsyncQueue<Value>;

    Broadcast(Replay replay, StreamBuffering buffering) : core_(std::make_shared<Core>(replay, buffering)) {}

    /// Replay policy `latest`, with `latest` already recorded.
    static Broadcast withLatest(Value latest, StreamBuffering buffering) {
        Broadcast broadcast(Replay::latest(), buffering);
        broadcast.core_->state.withLock([&](State& state) { state.latest.emplace(std::move(latest)); });
        return broadcast;
    }

    Replay replay() const noexcept { return core_->replay; }
    StreamBuffering buffering() const noexcept { return core_->buffering; }

    /// The last published value, whatever the replay policy.
    std::optional<Value> latest() const {
        return core_->state.withLock([](const State& state) { return state.latest; });
    }

    std::size_t consumerCount() const {
        return core_->consumers.withLock([](const Consumers& consumers) { return consumers.size(); });
    }

    /// Attaches a consumer: a new stream with its replay. `onTermination` runs once when the stream
    /// ends for any reason, even after the broadcast is gone.
    Stream makeStream(std::move_only_function<void()> onTermination = {}) {
        Stream stream(core_->buffering);
        auto feeder = stream.feeder();
        const std::uint64_t id = core_->nextConsumerID.fetch_add(1, std::memory_order_relaxed);
        feeder.onTermination([weak = std::weak_ptr<Core>(core_), id, onTermination = std::move(onTermination)]() mutable {
            if (auto core = weak.lock()) {
                core->consumers.withLock([id](Consumers& consumers) { consumers.erase(id); });
            }
            if (onTermination) {
                onTermination();
            }
        });
        const bool entered = core_->state.withLock([&](State& state) {
            switch (core_->replay.kind) {
            case Replay::Kind::pendingUntilFirstConsumer:
                if (!state.hasHadConsumer) {
                    for (auto& value : state.pending) {
                        feeder.push(std::move(value));
                    }
                    state.pending.clear();
                }
                break;
            case Replay::Kind::latest:
                if (state.latest) {
                    feeder.push(*state.latest);
                }
                break;
            case Replay::Kind::nothing:
                break;
            }
            state.hasHadConsumer = true;
            if (state.isFinished) {
                return false;
            }
            core_->consumers.withLock([&](Consumers& consumers) { consumers.emplace(id, feeder); });
            return true;
        });
        if (!entered) {
            feeder.close();
        }
        return stream;
    }

    /// Records `value` as the latest and sends it to every stream.
    void publish(Value value) {
        core_->state.withLock([&](State& state) {
            if (!state.isFinished) {
                recordAndSend(state, std::move(value));
            }
        });
    }

    /// Sends `value` to the streams attached now without recording it.
    void announce(Value value) {
        core_->state.withLock([&](State& state) {
            if (state.isFinished) {
                return;
            }
            state.isAnnounced = true;
            send(value);
        });
    }

    /// Publishes unless `value` equals the latest one (and nothing was announced since); returns
    /// whether it published.
    bool publishIfChanged(Value value)
        requires std::equality_comparable<Value>
    {
        return core_->state.withLock([&](State& state) {
            if (state.isFinished) {
                return false;
            }
            if (!state.isAnnounced && state.latest && *state.latest == value) {
                return false;
            }
            recordAndSend(state, std::move(value));
            return true;
        });
    }

    void forgetLatest() {
        core_->state.withLock([](State& state) { state.latest.reset(); });
    }

    /// Ends every stream; later publishing, announcing and attaching deliver nothing new.
    void finish() {
        std::vector<typename Stream::Feeder> taken;
        core_->state.withLock([&](State& state) {
            state.isFinished = true;
            core_->consumers.withLock([&](Consumers& consumers) {
                taken.reserve(consumers.size());
                for (auto& entry : consumers) {
                    taken.push_back(std::move(entry.second));
                }
                consumers.clear();
            });
        });
        for (const auto& feeder : taken) {
            feeder.close();
        }
    }

private:
    struct State {
        std::optional<Value> latest;
        std::deque<Value> pending;
        bool hasHadConsumer = false;
        bool isAnnounced = false;
        bool isFinished = false;
    };
    using Consumers = std::unordered_map<std::uint64_t, typename Stream::Feeder>;

    struct Core {
        Core(Replay replay, StreamBuffering buffering)
            : replay(replay), buffering(buffering), state(State{}), consumers(Consumers{}) {}
        const Replay replay;
        const StreamBuffering buffering;
        LockedValue<State> state;          // always taken before `consumers`
        LockedValue<Consumers> consumers;  // the termination handler takes only this one
        std::atomic<std::uint64_t> nextConsumerID{0};
    };

    // Called under the state lock.
    void recordAndSend(State& state, Value value) {
        state.isAnnounced = false;
        if (core_->replay.kind == Replay::Kind::pendingUntilFirstConsumer && !state.hasHadConsumer) {
            state.pending.push_back(value);
            const auto limit = static_cast<std::size_t>(std::max<std::int64_t>(core_->replay.limit, 0));
            if (state.pending.size() > limit) {
                state.pending.pop_front();
            }
        }
        send(value);
        state.latest.emplace(std::move(value));
    }

    // Called under the state lock; the consumers lock is released before the values are handed over.
    void send(const Value& value) {
        auto feeders = core_->consumers.withLock([](const Consumers& consumers) {
            std::vector<typename Stream::Feeder> copy;
            copy.reserve(consumers.size());
            for (const auto& entry : consumers) {
                copy.push_back(entry.second);
            }
            return copy;
        });
        for (const auto& feeder : feeders) {
            feeder.push(value);
        }
    }

    std::shared_ptr<Core> core_;
};

} // namespace ov
