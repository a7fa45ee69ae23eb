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

// In the session's namespace: the transport has an unrelated receiver interface of the same name in
// `ov`, and one program links both.
namespace ov::session {

class PictureStreamLease;

/// One video connection of a computer connection, as the session keeps it: the receiver's single
/// output, routing picture frames to whichever picture pipeline holds the stream's lease and
/// speed-test frames to the burst recorder of the running test, keeping the receiver's
/// frame-length and tile limits, and telling the session when a picture frame arrived while no
/// pipeline listened.
///
/// A speed test may raise the receiver's frame length for its bursts, never for pictures: a
/// picture frame longer than the limit the session stated (or a pipeline raised) is read and
/// dropped, and the raise ends when the test's recorder is removed. Speed-test frames of a test
/// not (yet) started are timed by one early recorder, which keeps at most what one report carries.
///
/// Every change is made under one lock; calls into the receiver, a pipeline or `pictureMissed` are
/// made after it is released, so none of them can deadlock by calling back.
class IncomingVideoStream final : public FrameReceiverOutput, public std::enable_shared_from_this<IncomingVideoStream> {
public:
    IncomingVideoStream(std::shared_ptr<FrameReceiver> receiver, std::shared_ptr<ClockService> clock,
                        std::function<void()> pictureMissed);

    std::uint8_t streamIndex() const noexcept { return streamIndex_; }
    std::optional<NetworkInterfaceID> interface() const noexcept { return interface_; }
    asio::any_io_executor deliveryQueue() const { return deliveryQueue_; }

    /// Empties every route and hands back the receiver for the caller to close.
    std::shared_ptr<FrameReceiver> close();
    /// The limit the session states; the receiver gets the larger of it and what pipelines raised.
    void limitFrames(std::uint32_t limit);
    /// A pipeline's raise of the picture limit; it never falls.
    void raiseFrameLimit(std::uint32_t limit);
    /// The frame length a running speed test needs for its bursts; it applies to speed-test frames
    /// only and ends with `stopRecordingBursts`.
    void raiseBurstLimit(std::uint32_t limit);

    /// Makes `recorder` the stream's burst recorder; it adopts an early recorder of its test.
    void recordBursts(std::shared_ptr<BurstArrivalRecorder> recorder);
    /// Removes `recorder` if it is the current one, and ends the burst limit with it.
    void stopRecordingBursts(const std::shared_ptr<BurstArrivalRecorder>& recorder);
    /// Attaches the stream to its receiver once; frames flow from then on.
    void attachIfNeeded();
    /// Admitted tile limits only grow; a size covered turned by 90 degrees is already admitted.
    void admitTiles(const wire::WireTileLimits& limits);

    /// A lease for one picture pipeline; the pipeline sees it as its own frame receiver.
    std::shared_ptr<FrameReceiver> lease();

    // FrameReceiverOutput, called on the receiver's delivery queue.
    FrameBodySink* frameReceiverBodySinkFor(FrameReceiver& receiver, const wire::FrameHeader& header) override;
    void frameReceiverDidFinish(FrameReceiver& receiver, const wire::FrameHeader& header) override;
    void frameReceiverDidAbandon(FrameReceiver& receiver, const wire::FrameHeader& header) override;
    void frameReceiverDidClose(FrameReceiver& receiver, const ConnectionClosureCause& cause) override;

private:
    friend class PictureStreamLease;

    struct PictureRoute {
        const PictureStreamLease* lease = nullptr;
        std::shared_ptr<FrameReceiver> leaseHandle;
        std::shared_ptr<FrameReceiverOutput> output;
    };
    struct Routes {
        std::shared_ptr<FrameReceiver> receiver;
        std::optional<PictureRoute> picture;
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

    void attachPicture(std::shared_ptr<FrameReceiverOutput> output, const PictureStreamLease& lease,
                       std::shared_ptr<FrameReceiver> leaseHandle);
    void releasePicture(const PictureStreamLease& lease);
    enum class LimitChange { stated, pipeline, burst };
    void applyFrameLimit(LimitChange change, std::uint32_t limit);
    std::optional<PictureRoute> pictureRoute();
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

/// The frame receiver through which one picture pipeline reads an `IncomingVideoStream`; the
/// identity of the lease tells one pipeline's attachment from the next.
class PictureStreamLease final : public FrameReceiver, public std::enable_shared_from_this<PictureStreamLease> {
public:
    explicit PictureStreamLease(std::shared_ptr<IncomingVideoStream> stream) : stream_(std::move(stream)) {}

    std::uint8_t streamIndex() const override { return stream_->streamIndex(); }
    std::optional<NetworkInterfaceID> interface() const override { return stream_->interface(); }
    asio::any_io_executor deliveryQueue() const override { return stream_->deliveryQueue(); }
    void attach(std::shared_ptr<FrameReceiverOutput> output) override;
    /// A pipeline can only raise the stream's limit.
    void limitFrameLength(std::uint32_t byteCount) override { stream_->raiseFrameLimit(byteCount); }
    void admitTiles(const wire::WireTileLimits& limits) override { stream_->admitTiles(limits); }
    void close() override { stream_->releasePicture(*this); }

private:
    std::shared_ptr<IncomingVideoStream> stream_;
};

} // namespace ov::session
