/*
 * Replaces a real connection with stored calls that the test releases by hand. Sends pile up with
 * their completions, a receive waits for a delivery, and state reports go to the routed handlers.
 * The mutex guards only the sends and completions; the receive and the handlers have no lock, so
 * they must not be used from two threads at once.
 */
#include "FakeByteChannel.h"

namespace ov::testing {

// Drops the waiting receive without calling it. Send completions stay queued, and a settle can
// still run them.
void FakeByteChannel::cancel() {
    ++cancels;
    handlers = ChannelHandlers{};
    pendingReceive_ = nullptr;
}

void FakeByteChannel::send(ChannelBytes bytes, Processed processed) {
    const std::lock_guard lock(mutex_);
    sends_.push_back(std::move(bytes));
    completions_.push_back(std::move(processed));
}

void FakeByteChannel::sendParts(std::vector<ChannelBytes> parts, Processed processed) {
    // Joined first, so the parts count as one send.
    ChannelBytes joined;
    for (const auto& part : parts) {
        joined.insert(joined.end(), part.begin(), part.end());
    }
    send(std::move(joined), std::move(processed));
}

void FakeByteChannel::receiveUpTo(std::size_t count, ReceiveHandler handler) {
    if (cancels > 0) {
        return;
    }
    ++receivesAsked;
    pendingLength_ = count;
    // receiveOwed overwrites this after the call returns, so the reset must happen here, before
    // that.
    pendingOwed_ = 1;
    pendingReceive_ = std::move(handler);
}

bool FakeByteChannel::deliver(ChannelReceived<ReceivedBytes> received) {
    if (!pendingReceive_) {
        return false;
    }
    // Cleared before the call, because the handler may ask for the next receive, which a later
    // reset would erase.
    auto handler = std::exchange(pendingReceive_, nullptr);
    handler(std::move(received));
    return true;
}

bool FakeByteChannel::deliverBytes(std::span<const std::uint8_t> bytes, bool isFinal) {
    return deliver({ReceivedBytes(bytes.begin(), bytes.end()), isFinal, std::nullopt});
}

bool FakeByteChannel::deliverEnd(std::optional<ChannelFailure> failure) {
    return deliver({std::nullopt, true, std::move(failure)});
}

void FakeByteChannel::reportState(const ChannelState& state) {
    if (handlers.state) {
        handlers.state(state);
    }
}

void FakeByteChannel::reportViability(bool viable) {
    if (handlers.viability) {
        handlers.viability(viable);
    }
}

void FakeByteChannel::settleSends(std::optional<ChannelFailure> failure) {
    // Swapped out under the lock and run outside it: a completion that sends again would otherwise
    // lock the same mutex twice.
    std::deque<Processed> completions;
    {
        const std::lock_guard lock(mutex_);
        completions.swap(completions_);
    }
    for (auto& completion : completions) {
        if (completion) {
            completion(failure);
        }
    }
}

std::vector<std::uint8_t> FakeByteChannel::sentBytes() const {
    const std::lock_guard lock(mutex_);
    std::vector<std::uint8_t> all;
    for (const auto& bytes : sends_) {
        all.insert(all.end(), bytes.begin(), bytes.end());
    }
    return all;
}

std::vector<ChannelBytes> FakeByteChannel::sends() const {
    const std::lock_guard lock(mutex_);
    return sends_;
}

} // namespace ov::testing
