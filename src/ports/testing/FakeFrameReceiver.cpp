/*
 * Turns each thing the test feeds into a step, a function run later on the delivery queue with the
 * receiver and its live output. Steps fed before attach wait in pending_ and are posted in order
 * once an output arrives; later ones are posted directly. The closing step detaches the output,
 * which silences whatever is still queued behind it. The mutex guards the settings and attachment,
 * while the frame in progress belongs to the delivery queue alone and needs no lock.
 */
#include "ports/testing/FakeFrameReceiver.h"

#include <asio/post.hpp>

#include <algorithm>

namespace ov::testing {

FakeFrameReceiver::FakeFrameReceiver(asio::any_io_executor deliveryQueue, std::uint8_t streamIndex,
                                     std::optional<NetworkInterfaceID> interface)
    : queue_(std::move(deliveryQueue)), streamIndex_(streamIndex), interface_(std::move(interface)) {}

void FakeFrameReceiver::run(Step step) {
    // The step keeps the receiver alive through shared_from_this, so the receiver must be owned by
    // a shared_ptr.
    asio::post(queue_, [self = shared_from_this(), step = std::move(step)] {
        std::shared_ptr<FrameReceiverOutput> output;
        {
            const std::lock_guard lock(self->mutex_);
            // The output is looked up when the step runs, not when it is posted, so steps behind
            // the closing one find none and do nothing. The lock ends before the step is called
            // because the closing step takes the same non-recursive mutex.
            output = self->output_.lock();
        }
        if (output) {
            step(*self, *output);
        }
    });
}

void FakeFrameReceiver::enqueue(Step step) {
    std::unique_lock lock(mutex_);
    if (!isAttached_) {
        pending_.push_back(std::move(step));
        return;
    }
    lock.unlock();
    run(std::move(step));
}

void FakeFrameReceiver::attach(std::weak_ptr<FrameReceiverOutput> output) {
    std::vector<Step> pending;
    {
        const std::lock_guard lock(mutex_);
        isAttached_ = !output.expired();
        output_ = std::move(output);
        pending.swap(pending_);
        // A close made before the first attach already sits in pending_, so the closing step is
        // added only when nothing waits; otherwise the end would be told twice.
        if (pending.empty() && closure_) {
            pending.push_back(closing(*closure_)); // attached after the end: told at once
        }
    }
    for (auto& step : pending) {
        run(std::move(step));
    }
}

void FakeFrameReceiver::limitFrameLength(std::uint32_t byteCount) {
    const std::lock_guard lock(mutex_);
    frameLengthLimit_ = byteCount;
}

void FakeFrameReceiver::admitTiles(const wire::WireTileLimits& limits) {
    const std::lock_guard lock(mutex_);
    tileLimits_ = limits;
}

void FakeFrameReceiver::deliverFrame(const wire::FrameHeader& header, std::vector<std::vector<std::uint8_t>> sections,
                                     std::size_t chunkSize) {
    enqueue([header, sections = std::move(sections), chunkSize](FakeFrameReceiver& self, FrameReceiverOutput& output) {
        self.abandonFrameInProgress(output);
        const auto sink = output.frameReceiverBodySinkFor(self, header);
        // Without a sink the frame is skipped whole: no chunk is written and no end is reported.
        if (sink == nullptr) {
            return;
        }
        for (std::size_t section = 0; section < sections.size(); ++section) {
            const auto& bytes = sections[section];
            // Offsets restart at 0 in each section, and an empty section writes no chunk. With a
            // chunkSize of 4096, 10000 bytes go out at offsets 0, 4096 and 8192, the last chunk
            // being 1808 bytes long. chunkSize must be at least 1 for the offset to advance.
            for (std::size_t offset = 0; offset < bytes.size(); offset += chunkSize) {
                const auto length = std::min(chunkSize, bytes.size() - offset);
                sink->write(wire::FrameBodyChunk{static_cast<int>(section), offset,
                                                 std::span<const std::uint8_t>(bytes).subspan(offset, length)});
            }
        }
        output.frameReceiverDidEnd(self, header, FrameEnd::complete);
    });
}

void FakeFrameReceiver::beginFrame(const wire::FrameHeader& header, std::vector<std::uint8_t> firstBytes) {
    enqueue([header, firstBytes = std::move(firstBytes)](FakeFrameReceiver& self, FrameReceiverOutput& output) {
        self.abandonFrameInProgress(output);
        auto sink = output.frameReceiverBodySinkFor(self, header);
        if (sink == nullptr) {
            return;
        }
        sink->write(wire::FrameBodyChunk{0, 0, firstBytes});
        // Remembered only after a sink was given, so a refused frame is never reported as
        // abandoned later.
        self.inProgress_ = header;
        self.inProgressSink_ = std::move(sink);
    });
}

void FakeFrameReceiver::closeWith(ConnectionClosureCause cause) {
    {
        const std::lock_guard lock(mutex_);
        // The first cause wins; later closes change nothing.
        if (closed_) {
            return;
        }
        closed_ = true;
        closure_ = cause;
    }
    // Posted after every frame fed before it, so it is always the last callback.
    enqueue(closing(std::move(cause)));
}

FakeFrameReceiver::Step FakeFrameReceiver::closing(ConnectionClosureCause cause) {
    return [cause = std::move(cause)](FakeFrameReceiver& self, FrameReceiverOutput& output) {
        self.abandonFrameInProgress(output);
        output.frameReceiverDidClose(self, cause);
        const std::lock_guard lock(self.mutex_);
        self.output_.reset(); // nothing after the end
        self.isAttached_ = false;
    };
}

void FakeFrameReceiver::abandonFrameInProgress(FrameReceiverOutput& output) {
    // The header is taken out before the output is called, so a frame is ended as abandoned at
    // most once, and calling this with no frame open does nothing.
    if (auto header = std::exchange(inProgress_, std::nullopt); header && inProgressSink_ != nullptr) {
        output.frameReceiverDidEnd(*this, *header, FrameEnd::abandoned);
    }
    inProgressSink_ = nullptr;
}

std::optional<std::uint32_t> FakeFrameReceiver::frameLengthLimit() const {
    const std::lock_guard lock(mutex_);
    return frameLengthLimit_;
}

std::optional<wire::WireTileLimits> FakeFrameReceiver::tileLimits() const {
    const std::lock_guard lock(mutex_);
    return tileLimits_;
}

bool FakeFrameReceiver::isClosed() const {
    const std::lock_guard lock(mutex_);
    return closed_;
}

} // namespace ov::testing
