/*
 * Plays a clipboard connection for tests, recording what the display sends and passing on what the
 * test delivers. The deliver calls and the end become steps that wait in pending_ until attach
 * supplies an output, then are posted to queue_, where each looks up the output again as it runs.
 * mutex_ guards the shared state and is not recursive, so end, run and the output's callbacks are
 * entered without it. The first end sets closure_; from then on sends and deliveries are dropped,
 * and the closing step releases the output.
 */
#include "ports/testing/FakeClipboardChannel.h"

#include "wire/text/WireError.h"

#include <asio/post.hpp>

namespace ov::testing {

std::optional<std::int64_t> FakeClipboardChannel::unacknowledgedBytes() const {
    const std::lock_guard lock(mutex_);
    return unacknowledged_;
}

void FakeClipboardChannel::setUnacknowledgedBytes(std::optional<std::int64_t> bytes) {
    const std::lock_guard lock(mutex_);
    unacknowledged_ = bytes;
}

// Swaps the waiting steps out under the lock and posts them in the order they were kept, so
// messages delivered before attach come first and an end that was waiting comes last.
void FakeClipboardChannel::attach(std::shared_ptr<ClipboardChannelOutput> output) {
    std::vector<Step> pending;
    {
        const std::lock_guard lock(mutex_);
        output_ = std::move(output);
        pending.swap(pending_);
    }
    for (auto& step : pending) {
        run(std::move(step));
    }
}

// Encodes the message just to learn whether the wire accepts it; the encoded bytes are thrown away
// and the message itself is recorded.
void FakeClipboardChannel::send(const wire::ClipboardMessage& message) {
    if (isClosed()) {
        return;
    }
    try {
        static_cast<void>(message.encoded());
    } catch (const wire::WireError&) {
        end(ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::protocolViolation));
        return;
    }
    // The closure is checked again because the lock was free during encoding, and an end in that
    // gap must keep the message out of sentMessages_.
    const std::lock_guard lock(mutex_);
    if (!closure_) {
        sentMessages_.push_back(message);
    }
}

void FakeClipboardChannel::sendData(std::span<const std::uint8_t> bytes, std::move_only_function<void()> processed) {
    std::optional<std::pair<bool, ChannelFailure>> failure;
    {
        const std::lock_guard lock(mutex_);
        if (closure_) {
            return; // dropped; `processed` never runs
        }
        // Taking the planned failure out makes it apply to a single write. The bytes of that write
        // are not added to sentData_.
        failure = std::exchange(failNextWrite_, std::nullopt);
        if (!failure) {
            sentData_.emplace_back(bytes.begin(), bytes.end());
        }
    }
    // The connection has processed the bytes (written or failed) before the channel's end is told.
    asio::post(queue_, std::move(processed));
    if (failure) {
        end(ConnectionClosureCause::ofChannelEnd(failure->first, failure->second));
    }
}

void FakeClipboardChannel::deliver(wire::DecodedClipboardMessage message) {
    enqueue([message = std::move(message)](FakeClipboardChannel& self, ClipboardChannelOutput& output) {
        output.clipboardChannelDidReceiveMessage(self, message);
    });
}

// The step owns the bytes, so they last until it runs on the queue, after this call has returned.
void FakeClipboardChannel::deliverData(wire::ClipboardDataHeader header, std::vector<std::uint8_t> bytes) {
    enqueue([header, bytes = std::move(bytes)](FakeClipboardChannel& self, ClipboardChannelOutput& output) {
        output.clipboardChannelDidReceiveData(self, wire::ClipboardData{header, bytes});
    });
}

// A second call before the next write replaces the first failure.
void FakeClipboardChannel::failNextWrite(bool deniesLocalNetwork, ChannelFailure failure) {
    const std::lock_guard lock(mutex_);
    failNextWrite_.emplace(deniesLocalNetwork, std::move(failure));
}

void FakeClipboardChannel::end(ConnectionClosureCause cause) {
    {
        const std::lock_guard lock(mutex_);
        if (closure_) {
            return;
        }
        // Set before the closing step is queued, so a deliver that takes the lock after this adds
        // nothing behind the end. A later end returns above, which keeps the first cause.
        closure_ = cause;
    }
    Step closing = [cause = std::move(cause)](FakeClipboardChannel& self, ClipboardChannelOutput& output) {
        output.clipboardChannelDidClose(self, cause);
        // As the transport does, the channel lets its output go once it has told the end, so an
        // output that holds the channel makes no cycle with it.
        const std::lock_guard lock(self.mutex_);
        self.output_ = nullptr;
    };
    // Without an output the closing step joins pending_ behind the earlier deliveries, and attach
    // replays it last.
    std::unique_lock lock(mutex_);
    if (!output_) {
        pending_.push_back(std::move(closing));
        return;
    }
    lock.unlock();
    run(std::move(closing));
}

void FakeClipboardChannel::enqueue(Step step) {
    {
        const std::lock_guard lock(mutex_);
        if (closure_) {
            return; // nothing arrives after the end
        }
        if (!output_) {
            pending_.push_back(std::move(step));
            return;
        }
    }
    run(std::move(step));
}

// Needs the channel to be owned by a shared_ptr, because shared_from_this keeps it alive until the
// posted step has run.
void FakeClipboardChannel::run(Step step) {
    asio::post(queue_, [self = shared_from_this(), step = std::move(step)] {
        std::shared_ptr<ClipboardChannelOutput> output;
        {
            const std::lock_guard lock(self->mutex_);
            // The local copy keeps the output alive while the closing step clears output_. The
            // lock ends before the step runs, as that step takes mutex_ itself. A step that runs
            // after the closing one finds no output and does nothing.
            output = self->output_;
        }
        if (output) {
            step(*self, *output);
        }
    });
}

std::vector<wire::ClipboardMessage> FakeClipboardChannel::sentMessages() const {
    const std::lock_guard lock(mutex_);
    return sentMessages_;
}

std::vector<std::vector<std::uint8_t>> FakeClipboardChannel::sentData() const {
    const std::lock_guard lock(mutex_);
    return sentData_;
}

bool FakeClipboardChannel::isClosed() const {
    const std::lock_guard lock(mutex_);
    return closure_.has_value();
}

} // namespace ov::testing
