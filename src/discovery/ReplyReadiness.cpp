/*
 * Buffers replies under a lock and decides, in that same locked step, whether the owner must be
 * told; the announcement itself runs after the lock is let go. The owner answers one with `take`
 * and then `release`: releasing first would announce the same replies again.
 */
#include "discovery/ReplyReadiness.h"

namespace ov {

ReplyReadiness::ReplyReadiness(std::uint64_t number, Announce announce)
    : number_(number), announce_(std::move(announce)) {}

void ReplyReadiness::deliver(DNSServiceReply reply) {
    const bool due = state_.withLock([&](State& state) {
        if (state.isClosed || state.failure || state.failureTaken) {
            return false;
        }
        // The reply that finds 4096 waiting is dropped along with them, so the next batch holds no
        // replies, just the failure.
        if (state.waiting.size() >= waitingLimit) {
            state.waiting.clear();
            state.failure = DNSServiceOutcome::failed(overflowCode);
        } else {
            state.waiting.push_back(std::move(reply));
        }
        // The exchange returns the old value, so only a reply that finds the gate open announces.
        return !std::exchange(state.isHeld, true);
    });
    announceIf(due);
}

void ReplyReadiness::fail(DNSServiceOutcome outcome) {
    const bool due = state_.withLock([&](State& state) {
        if (state.isClosed || state.failure || state.failureTaken) {
            return false;
        }
        state.failure = std::move(outcome);
        return !std::exchange(state.isHeld, true);
    });
    announceIf(due);
}

ReplyReadiness::Batch ReplyReadiness::take() {
    return state_.withLock([](State& state) {
        Batch batch;
        batch.replies.assign(std::make_move_iterator(state.waiting.begin()),
                             std::make_move_iterator(state.waiting.end()));
        state.waiting.clear();
        if (state.failure) {
            batch.failure = std::exchange(state.failure, std::nullopt);
            // Taking empties `failure`, so this flag is what keeps later replies and failures out.
            state.failureTaken = true;
        }
        return batch;
    });
}

void ReplyReadiness::release() {
    const bool due = state_.withLock([](State& state) {
        if (!state.isHeld) {
            return false;
        }
        if (!state.isClosed && (!state.waiting.empty() || state.failure)) {
            return true; // stays held: what arrived meanwhile is announced now
        }
        state.isHeld = false;
        return false;
    });
    announceIf(due);
}

void ReplyReadiness::close() {
    state_.withLock([](State& state) {
        state.isClosed = true;
        state.waiting.clear();
        state.failure.reset();
    });
}

void ReplyReadiness::announceIf(bool due) {
    if (due && announce_) {
        announce_(number_);
    }
}

} // namespace ov
