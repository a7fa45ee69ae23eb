/*
 * Turns capture samples into numbered, time-stamped frames for the output and passes the source's
 * events on to it. One locked record holds the state that callers and the queue share: opening and
 * ending change it, and each sample is accepted or dropped under its lock. The output is called
 * only after that lock is released. Posted tasks keep the receiver alive through a shared pointer,
 * so it must itself be owned by one.
 */
#include "camera/capture/CameraFrameReceiver.h"

#include "core/camera/CameraProfile.h"

#include <asio/post.hpp>

#include <algorithm>

namespace ov::camera {

CameraFrameReceiver::CameraFrameReceiver(asio::any_io_executor queue, std::shared_ptr<CameraSourceOutput> output,
                                         std::weak_ptr<CameraSource> source, std::shared_ptr<ClockService> clock)
    : queue_(std::move(queue)), output_(std::move(output)), source_(std::move(source)), clock_(std::move(clock)) {}

void CameraFrameReceiver::open(const CameraCaptureRequest& request) {
    // Taken in the caller's thread, so call order decides: if open takes ticket 1 and end then
    // moves it to 2, the posted task finds 2 != 1 and leaves everything stopped.
    const std::uint64_t ticket = delivery_.withLock([](Delivery& d) { return ++d.ticket; });
    asio::post(queue_, [self = shared_from_this(), request, ticket] {
        const bool current = self->delivery_.withLock([&](Delivery& d) {
            if (d.ticket != ticket) {
                return false;
            }
            // Skipping is armed only when one running request replaces another and the last
            // delivered size differs from the new raster; after end, nothing is running and the
            // count is 0.
            d.lateSamples = (!d.running || (d.delivered && *d.delivered == request.raster)) ? 0 : lateSampleLimit;
            d.running = request;
            return true;
        });
        if (!current) {
            return;
        }
        if (auto source = self->source_.lock()) {
            self->output_->cameraSourceDidReport(*source, CameraSourceEvent{CameraSourceEvent::Started{request}});
        }
    });
}

void CameraFrameReceiver::end() {
    delivery_.withLock([](Delivery& d) {
        ++d.ticket;
        d.running.reset();
    });
}

void CameraFrameReceiver::report(const CameraSourceEvent& event) {
    asio::post(queue_, [self = shared_from_this(), event] {
        if (auto source = self->source_.lock()) {
            self->output_->cameraSourceDidReport(*source, event);
        }
    });
}

void CameraFrameReceiver::captureOutput(CameraSample sample) {
    // The strong reference keeps the source alive until the output call below returns.
    auto source = source_.lock();
    if (!source || !sample.picture) {
        return;
    }
    const PixelSize size = sample.picture->size();
    struct Taken {
        CaptureGeneration generation;
        std::uint64_t sequence = 0;
    };
    const auto taken = delivery_.withLock([&](Delivery& d) -> std::optional<Taken> {
        if (!d.running) {
            return std::nullopt;
        }
        // With the limit at 8, a ninth frame of the old size is delivered; a different size ends
        // the skipping sooner.
        if (d.lateSamples > 0 && d.delivered && *d.delivered == size) {
            --d.lateSamples;
            return std::nullopt;
        }
        if (d.sequence == UINT64_MAX) {
            return std::nullopt; // numbers never wrap
        }
        d.lateSamples = 0;
        d.delivered = size;
        // Dropped samples never get here, so they leave no gaps in the numbering.
        ++d.sequence;
        return Taken{d.running->generation, d.sequence};
    });
    if (!taken) {
        return;
    }
    const std::uint64_t now = clock_->now().nanoseconds();
    std::uint64_t captured = now;
    // A stamp ahead of the clock is taken as now; a missing or negative one as well.
    if (sample.presentation && *sample.presentation >= 0) {
        captured = std::min(static_cast<std::uint64_t>(*sample.presentation), now);
    }
    CapturedFrame frame;
    frame.lease = std::make_shared<FrameLease>(std::move(sample.picture));
    frame.sequence = FrameSequenceNumber(taken->sequence);
    frame.generation = taken->generation;
    frame.captured = MonotonicInstant(captured);
    frame.colourTags = CameraProfile::colourTags;
    frame.carriesColourSpace = false;
    output_->cameraSourceDidCapture(*source, std::move(frame));
}

} // namespace ov::camera
