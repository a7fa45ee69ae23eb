/*
 * Models a bounded send queue that drains only when the test calls write. Packets enter through
 * send, and when the queue is full the oldest gives way and the gap is marked on the packet now at
 * the front. The end needs both a closure and an output; attach and end each call reportEnd, so
 * whichever comes second triggers the single report.
 */
#include "ports/testing/FakeMicrophoneSender.h"

#include <asio/post.hpp>

namespace ov::testing {

FakeMicrophoneSender::FakeMicrophoneSender(asio::any_io_executor deliveryQueue, std::int64_t maximumWaiting)
    : queue_(std::move(deliveryQueue)), maximumWaiting_(maximumWaiting) {}

void FakeMicrophoneSender::attach(std::shared_ptr<MicrophoneSenderOutput> output) {
    {
        const std::lock_guard lock(mutex_);
        output_ = std::move(output);
    }
    reportEnd();
}

MicrophoneSendOutcome FakeMicrophoneSender::send(const OutboundSoundPacket& packet) {
    const std::lock_guard lock(mutex_);
    // Closure is tested first, so even a malformed packet is answered with connectionClosed after
    // the end.
    if (closure_) {
        return MicrophoneSendOutcome::connectionClosed;
    }
    if (!isWellFormed(packet)) {
        return MicrophoneSendOutcome::malformed;
    }
    auto outcome = MicrophoneSendOutcome::queued;
    if (static_cast<std::int64_t>(waiting_.size()) >= maximumWaiting_) {
        waiting_.pop_front();
        // With a maximum of 2 and packets 1 and 2 waiting, sending 3 drops 1, marks 2 and leaves 2
        // and 3.
        if (!waiting_.empty()) {
            auto& oldest = waiting_.front().header;
            oldest.flags = oldest.flags | wire::SoundPacketFlags::discontinuity();
        }
        outcome = MicrophoneSendOutcome::droppedOldest;
    }
    waiting_.push_back({packet.header, {packet.samples.begin(), packet.samples.end()}});
    // With a maximum of 1 the drop empties the queue, so the new packet itself must carry the
    // mark.
    if (outcome == MicrophoneSendOutcome::droppedOldest && waiting_.size() == 1) {
        auto& only = waiting_.front().header;
        only.flags = only.flags | wire::SoundPacketFlags::discontinuity();
    }
    return outcome;
}

std::vector<FakeMicrophoneSender::Waiting> FakeMicrophoneSender::write(std::size_t count) {
    const std::lock_guard lock(mutex_);
    std::vector<Waiting> written;
    // count wraps around when it is 0 at the test, which does no harm since the loop ends and
    // count is not read again.
    while (count-- > 0 && !waiting_.empty()) {
        written.push_back(std::move(waiting_.front()));
        waiting_.pop_front();
    }
    return written;
}

std::vector<FakeMicrophoneSender::Waiting> FakeMicrophoneSender::waiting() const {
    const std::lock_guard lock(mutex_);
    return {waiting_.begin(), waiting_.end()};
}

void FakeMicrophoneSender::end(ConnectionClosureCause cause) {
    {
        const std::lock_guard lock(mutex_);
        if (closure_) {
            return;
        }
        closure_ = std::move(cause);
        // Unwritten packets are discarded, so a write after the end returns nothing.
        waiting_.clear();
    }
    reportEnd();
}

void FakeMicrophoneSender::reportEnd() {
    std::shared_ptr<MicrophoneSenderOutput> output;
    ConnectionClosureCause cause;
    {
        const std::lock_guard lock(mutex_);
        if (!closure_ || !output_ || endReported_) {
            return;
        }
        endReported_ = true;
        // Handing the reference to the posted handler leaves the sender holding no output after
        // the report. The handler also keeps the sender alive, which requires it to be owned by a
        // shared_ptr.
        output = std::exchange(output_, nullptr);
        cause = *closure_;
    }
    asio::post(queue_, [self = shared_from_this(), output = std::move(output), cause = std::move(cause)] {
        output->microphoneSenderDidClose(*self, cause);
    });
}

} // namespace ov::testing
