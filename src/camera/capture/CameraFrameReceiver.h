#pragma once

#include "core/concurrency/ClockService.h"
#include "core/concurrency/LockedValue.h"
#include "ports/camera/CameraSource.h"

#include <asio/any_io_executor.hpp>

#include <cstdint>
#include <memory>
#include <optional>

namespace ov::camera {

/// One picture as the capture hands it to the receiver: none when the buffer held no picture.
struct CameraSample {
    std::shared_ptr<PixelBuffer> picture;
    /// The capture's time stamp on the uptime clock in nanoseconds, when it has one.
    std::optional<std::int64_t> presentation;
};

/// Sits between the capture and the camera port's output: numbers each picture of the running
/// request, stamps its capture instant, skips the frames that still carry the old size after the
/// raster changed, and forwards the source's events, all on the one queue the port user gave, so
/// that it sees frames and events in one order.
///
/// Promises: `open` and `end` take effect in the order they were called though part of `open` runs
/// later on the queue (a ticket makes a superseded `open` do nothing); frame numbers start at 1 and
/// run on across requests; a capture instant is never in the future and never negative; once the
/// source is gone, frames and events are dropped silently.
class CameraFrameReceiver final : public std::enable_shared_from_this<CameraFrameReceiver> {
public:
    /// How many frames of the old size may still be skipped after the raster changed.
    static constexpr std::int64_t lateSampleLimit = 8;

    CameraFrameReceiver(asio::any_io_executor queue, std::shared_ptr<CameraSourceOutput> output,
                        std::weak_ptr<CameraSource> source, std::shared_ptr<ClockService> clock);

    const asio::any_io_executor& queue() const noexcept { return queue_; }

    /// Makes the request the running one and reports `started` for it, on the queue.
    void open(const CameraCaptureRequest& request);
    /// Stops delivering frames at once.
    void end();
    /// Forwards the event on the queue.
    void report(const CameraSourceEvent& event);
    /// One sample, called on the queue.
    void captureOutput(CameraSample sample);

private:
    struct Delivery {
        std::optional<CameraCaptureRequest> running;
        std::uint64_t sequence = 0;
        std::uint64_t ticket = 0;
        std::optional<PixelSize> delivered;
        std::int64_t lateSamples = 0;
    };

    asio::any_io_executor queue_;
    std::shared_ptr<CameraSourceOutput> output_;
    std::weak_ptr<CameraSource> source_;
    std::shared_ptr<ClockService> clock_;
    LockedValue<Delivery> delivery_{Delivery{}};
};

} // namespace ov::camera
