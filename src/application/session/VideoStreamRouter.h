#pragma once

#include "application/handshake/BurstArrivalRecorder.h"
#include "core/concurrency/ClockService.h"
#include "core/concurrency/LockedValue.h"
#include "ports/frame/FramePath.h"
#include "wire/media/WireTileGrid.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace ov::session {

/// One video connection of a computer connection, as the session keeps it: the receiver's single
/// output, routing picture frames to the picture pipeline attached to it and speed-test frames to
/// the burst recorder of the running test, keeping the receiver's frame-length and tile limits,
/// and telling the session when a picture frame arrived while no pipeline listened.
///
/// The picture pipeline reads the stream through the router itself, as its frame receiver:
/// `attach` makes a pipeline's output the picture route (held weakly, as the receiver holds the
/// router: the session owns both the router and the pipeline), `close` ends that route, and
/// `limitFrameLength` can only raise the picture limit. Pipelines attach and close on the
/// receiver's delivery queue, in the order the session started and stopped them, so a pipeline's
/// `close` always ends its own route: a successor attaches only after its predecessor closed.
///
/// A speed test may raise the receiver's frame length for its bursts, never for pictures: a
/// picture frame longer than the limit the session stated (or a pipeline raised) is read and
/// dropped, and the raise ends when the test's recorder is removed. Speed-test frames of a test
/// not (yet) started are timed by one early recorder, which keeps at most what one report carries.
///
/// Promises: one lock per frame event and per change, under which the picture route is locked once;
/// calls into the receiver, a pipeline or
/// `pictureMissed` are made after it is released, so none of them can deadlock by calling back.
/// A frame event allocates nothing here; only a speed test's first burst makes its early recorder.
class VideoStreamRouter final : public FrameReceiverOutput,
                                public FrameReceiver,
                                public std::enable_shared_from_this<VideoStreamRouter> {
public:
    VideoStreamRouter(std::shared_ptr<FrameReceiver> receiver, std::shared_ptr<ClockService> clock,
                      std::function<void()> pictureMissed);

    /// Empties every route and hands back the receiver for the caller to close.
    std::shared_ptr<FrameReceiver> closeRoutes();
    /// The limit the session states; the receiver gets the larger of it and what pipelines raised.
    void limitFrames(std::uint32_t limit);
    /// The frame length a running speed test needs for its bursts; it applies to speed-test frames
    /// only and ends with `stopRecordingBursts`.
    void raiseBurstLimit(std::uint32_t limit);

    /// Makes `recorder` the stream's burst recorder; it adopts an early recorder of its test.
    void recordBursts(std::shared_ptr<BurstArrivalRecorder> recorder);
    /// Removes `recorder` if it is the current one, and ends the burst limit with it.
    void stopRecordingBursts(const std::shared_ptr<BurstArrivalRecorder>& recorder);
    /// Attaches the router to its receiver once; frames flow from then on.
    void attachIfNeeded();

    // FrameReceiver, as the picture pipeline reads the stream.
    std::uint8_t streamIndex() const override { return streamIndex_; }
    std::optional<NetworkInterfaceID> interface() const override { return interface_; }
    asio::any_io_executor deliveryQueue() const override { return deliveryQueue_; }
    /// Makes `output` the picture route, attaching the router to its receiver if it is not yet.
    void attach(std::weak_ptr<FrameReceiverOutput> output) override;
    /// A pipeline's raise of the picture limit; it never falls.
    void limitFrameLength(std::uint32_t byteCount) override;
    /// Admitted tile limits only grow; a size covered turned by 90 degrees is already admitted.
    void admitTiles(const wire::WireTileLimits& limits) override;
    /// Ends the picture route; the receiver reads on for speed tests and a later pipeline.
    void close() override;

    // FrameReceiverOutput, called on the receiver's delivery queue.
    std::shared_ptr<FrameBodySink> frameReceiverBodySinkFor(FrameReceiver& receiver,
                                                            const wire::FrameHeader& header) override;
    void frameReceiverDidEnd(FrameReceiver& receiver, const wire::FrameHeader& header, FrameEnd end) override;
    void frameReceiverDidClose(FrameReceiver& receiver, const ConnectionClosureCause& cause) override;

private:
    struct Routes {
        std::shared_ptr<FrameReceiver> receiver;
        std::weak_ptr<FrameReceiverOutput> picture;
        bool isAttached = false;
        bool missedPicture = false;
        std::shared_ptr<BurstArrivalRecorder> bursts;
        std::shared_ptr<BurstArrivalRecorder> earlyBursts;
        std::uint32_t statedLimit = 0;
        std::uint32_t pipelineLimit = 0;
        std::uint32_t burstLimit = 0;
        std::uint32_t frameLimit = 0;
        std::optional<wire::WireTileLimits> tileLimits;
    };

    enum class LimitChange { stated, pipeline, burst };
    void applyFrameLimit(LimitChange change, std::uint32_t limit);
    /// What a frame's end reaches: the recorder of its test, or the picture route.
    struct FrameEndRoute {
        std::shared_ptr<BurstArrivalRecorder> recorder;
        std::shared_ptr<FrameReceiverOutput> picture;
    };
    FrameEndRoute frameEndOf(const wire::FrameHeader& header);
    /// The recorder of `test`: the running one, else the early one; with `making`, a new early one.
    static std::shared_ptr<BurstArrivalRecorder> recorderFor(Routes& routes, std::uint32_t test, bool making,
                                                             const ClockService& clock);

    const std::uint8_t streamIndex_;
    const std::optional<NetworkInterfaceID> interface_;
    const asio::any_io_executor deliveryQueue_;
    const std::shared_ptr<ClockService> clock_;
    const std::function<void()> pictureMissed_;
    LockedValue<Routes> routes_;
};

} // namespace ov::session
