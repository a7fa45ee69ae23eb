/*
 * Plays a connection's life for a test: sends pass one admission check, transport happenings
 * become events, and each way of closing ends in `closeWith`. The first closure cause is stored
 * under the mutex and wins; from then on sends throw and further happenings are dropped. Events,
 * observers and `processed` closures are handed on with the mutex released, so they may call back
 * into the connection.
 */
#include "ports/testing/FakePeerConnection.h"

#include <asio/post.hpp>

namespace ov::testing {

FakePeerConnection::FakePeerConnection(asio::any_io_executor queue, Facts facts)
    : queue_(std::move(queue)), facts_(std::move(facts)) {}

void FakePeerConnection::admitSend(const wire::ControlMessage& message) {
    std::unique_lock lock(mutex_);
    if (closure_) {
        throw ControlSendFailure(ControlSendFailure::Case::connectionClosed);
    }
    // The flag is consumed here, so one request fails one send. A send refused as closed throws
    // earlier and leaves it set.
    if (std::exchange(failNextEncoding_, false)) {
        throw ControlSendFailure(ControlSendFailure::Case::messageTooLarge);
    }
    // Encoded as the transport would, so that a message the wire refuses is refused here too.
    try {
        static_cast<void>(message.encoded());
    } catch (const wire::WireError& error) {
        throw ControlSendFailure::encoding(error);
    }
    // Counts only messages that passed every check; a refused one changes neither the count nor
    // reaches the observer.
    ++sent_;
    auto observer = sendObserver_;
    // `mutex_` is not recursive: an observer that calls `close` or `sentCount` would lock it again
    // if it were still held.
    lock.unlock();
    if (observer) {
        observer(message);
    }
}

void FakePeerConnection::send(const wire::ControlMessage& message) { admitSend(message); }

void FakePeerConnection::sendFinal(const wire::ControlMessage& message, Processed processed) {
    // Throws before `processed` is stored or posted, so a refused final message never runs its
    // closure.
    admitSend(message);
    {
        const std::lock_guard lock(mutex_);
        if (holdsFinalWrites_) {
            heldFinalWrites_.push_back(std::move(processed));
            return;
        }
    }
    // Posted rather than called, so `processed` runs on the channel's queue and not inside
    // `sendFinal`.
    asio::post(queue_, [processed = std::move(processed)]() mutable { processed(std::nullopt); });
}

void FakePeerConnection::holdFinalWrites() {
    const std::lock_guard lock(mutex_);
    holdsFinalWrites_ = true;
}

void FakePeerConnection::releaseFinalWrites(std::optional<ChannelFailure> failure) {
    std::vector<Processed> held;
    {
        const std::lock_guard lock(mutex_);
        holdsFinalWrites_ = false;
        // Clearing the flag and taking the list under one lock leaves no closure behind: a
        // concurrent final message is either in this list or posted directly.
        held = std::exchange(heldFinalWrites_, {});
    }
    for (auto& processed : held) {
        // Each held closure gets its own copy of the failure, in the order the messages were sent.
        // Final messages sent after the release report success again.
        asio::post(queue_, [processed = std::move(processed), failure]() mutable { processed(failure); });
    }
}

void FakePeerConnection::close(ConnectionCloseReason reason) {
    closeWith(ConnectionClosureCause::closedByThisDisplay(reason));
}

bool FakePeerConnection::closeWith(ConnectionClosureCause cause) {
    {
        const std::lock_guard lock(mutex_);
        if (closure_) {
            return false;
        }
        // Set before the event is pushed, so sends are already refused when a reader learns of the
        // closure.
        closure_ = cause;
    }
    events_.push(PeerConnectionEvent{PeerConnectionEvent::Closed{cause}});
    events_.close();
    didClose(cause);
    return true;
}

void FakePeerConnection::deliver(ReceivedControlMessage message) {
    if (!isClosed()) {
        events_.push(PeerConnectionEvent{PeerConnectionEvent::Received{std::move(message)}});
    }
}

void FakePeerConnection::skipUnknownMessage(std::uint16_t kind, std::uint32_t length) {
    if (!isClosed()) {
        events_.push(PeerConnectionEvent{PeerConnectionEvent::SkippedUnknownMessage{kind, length}});
    }
}

void FakePeerConnection::reportViability(bool isViable) {
    {
        const std::lock_guard lock(mutex_);
        // With the initial value true, the reports false, false, true push two events: the
        // repeated false is dropped.
        if (closure_ || viable_ == isViable) {
            return;
        }
        viable_ = isViable;
    }
    events_.push(PeerConnectionEvent{PeerConnectionEvent::ViabilityChanged{isViable}});
}

void FakePeerConnection::endChannel(bool deniesLocalNetwork, std::optional<ChannelFailure> failure) {
    closeWith(ConnectionClosureCause::ofChannelEnd(deniesLocalNetwork, failure));
}

void FakePeerConnection::breakWire(wire::WireError error) {
    closeWith(ConnectionClosureCause::protocolViolation(std::move(error)));
}

bool FakePeerConnection::isClosed() const {
    const std::lock_guard lock(mutex_);
    return closure_.has_value();
}

std::optional<ConnectionClosureCause> FakePeerConnection::closureCause() const {
    const std::lock_guard lock(mutex_);
    return closure_;
}

int FakePeerConnection::sentCount() const {
    const std::lock_guard lock(mutex_);
    return sent_;
}

} // namespace ov::testing
