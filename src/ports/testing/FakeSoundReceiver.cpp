/*
 * Feeds a sound output from a test by turning packets and the end into steps. A step made while no
 * output is set waits in pending_, and attach posts the waiting steps in the order they came.
 * Steps run on the delivery queue, where each looks up the output afresh. The mutex guards the
 * shared state but is released before the output is called.
 */
#include "ports/testing/FakeSoundReceiver.h"

#include <asio/post.hpp>

namespace ov::testing {

void FakeSoundReceiver::run(Step step) {
    // The step shares ownership of the receiver, so it must already be held by a shared_ptr when
    // this is called.
    asio::post(queue_, [self = shared_from_this(), step = std::move(step)] {
        std::shared_ptr<SoundReceiverOutput> output;
        {
            const std::lock_guard lock(self->mutex_);
            output = self->output_;
        }
        // The output is looked up when the step runs, not when it is posted, so a step that runs
        // after the end has cleared output_ does nothing.
        if (output) {
            step(*self, *output);
        }
    });
}

void FakeSoundReceiver::enqueue(Step step) {
    std::unique_lock lock(mutex_);
    if (!output_) {
        pending_.push_back(std::move(step));
        return;
    }
    lock.unlock();
    run(std::move(step));
}

void FakeSoundReceiver::attach(std::shared_ptr<SoundReceiverOutput> output) {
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

void FakeSoundReceiver::deliver(const wire::SoundPacketHeader& header, std::vector<std::uint8_t> payload) {
    enqueue([header, payload = std::move(payload)](FakeSoundReceiver& self, SoundReceiverOutput& output) {
        // The packet is given as the test wrote it, even when its payload disagrees with its header,
        // so that a pipeline's own checks can be seen at work.
        wire::SoundPacketHeader carrier = header;
        // The packet is first built from an encoded header marked silent, with no samples behind
        // it; the header and samples the test gave are then put in place.
        carrier.flags = carrier.flags | wire::SoundPacketFlags::silence();
        const auto body = carrier.encoded();
        wire::SoundPacket packet{std::span<const std::uint8_t>(body)};
        packet.header = header;
        packet.samples = payload;
        output.soundReceiverDidReceive(self, packet);
    });
}

void FakeSoundReceiver::end(ConnectionClosureCause cause) {
    {
        const std::lock_guard lock(mutex_);
        if (closed_) {
            return;
        }
        // Set before the end is queued, so a second end or close returns early, and isClosed can
        // be true while the output has yet to hear of it.
        closed_ = true;
    }
    enqueue([cause = std::move(cause)](FakeSoundReceiver& self, SoundReceiverOutput& output) {
        output.soundReceiverDidClose(self, cause);
        // Locked only after the output has been told, so that it can call isClosed or isAttached
        // from its callback without deadlock.
        const std::lock_guard lock(self.mutex_);
        self.output_ = nullptr;
    });
}

bool FakeSoundReceiver::isClosed() const {
    const std::lock_guard lock(mutex_);
    return closed_;
}

bool FakeSoundReceiver::isAttached() const {
    const std::lock_guard lock(mutex_);
    return output_ != nullptr;
}

} // namespace ov::testing
