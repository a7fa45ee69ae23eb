/*
 * Carries camera frames from one source through one encoder to the listeners' senders. Queued
 * entry points and relay callbacks change the shared flow state in short locked steps; what a step
 * returns decides the calls made on the source, encoder or senders after the lock is released. A
 * captured frame passes through didCapture, encode, finish and send, and finish may hand back a
 * frame that waited, which goes round again. Admitting a frame adds one to encodes and its answer
 * takes one away, and that count holds further frames back.
 */
#include "pipeline/camera/DisplayCameraPipeline.h"

#include <asio/post.hpp>
#include <asio/strand.hpp>

namespace ov {

/// Answers the source, the encoder and the senders on the pipeline's behalf, holding it weakly.
class DisplayCameraPipeline::Relay final : public CameraSourceOutput, public FrameEncoderOutput, public CameraSenderOutput {
public:
    explicit Relay(std::weak_ptr<DisplayCameraPipeline> pipeline) : pipeline_(std::move(pipeline)) {}

    void cameraSourceDidCapture(CameraSource&, CapturedFrame frame) override {
        // The locked pointer keeps the pipeline alive until the call returns; once the pipeline is
        // gone, the frame is simply released here.
        if (const auto pipeline = pipeline_.lock()) {
            pipeline->didCapture(std::move(frame));
        }
    }
    void cameraSourceDidReport(CameraSource&, const CameraSourceEvent& event) override {
        if (const auto pipeline = pipeline_.lock()) {
            pipeline->didReport(event);
        }
    }
    void frameEncoderDidAnswer(FrameEncoder&, EncodeAnswer answer) override {
        if (const auto pipeline = pipeline_.lock()) {
            pipeline->encoderDidAnswer(std::move(answer));
        }
    }
    void frameEncoderDidFail(FrameEncoder&, const FrameEncoderFailure& failure) override {
        if (const auto pipeline = pipeline_.lock()) {
            pipeline->encoderDidFail(failure);
        }
    }
    void cameraSenderDidComplete(CameraSender& sender, const FrameSendCompletion& completion) override {
        if (const auto pipeline = pipeline_.lock()) {
            pipeline->senderDidComplete(sender, completion);
        }
    }
    void cameraSenderDidClose(CameraSender& sender, const ConnectionClosureCause& cause) override {
        if (const auto pipeline = pipeline_.lock()) {
            pipeline->senderDidClose(sender, cause);
        }
    }

private:
    // Weak because the pipeline owns this relay and also the source and encoder that are given it;
    // a strong pointer would close an ownership cycle.
    std::weak_ptr<DisplayCameraPipeline> pipeline_;
};

std::shared_ptr<DisplayCameraPipeline> DisplayCameraPipeline::make(const asio::any_io_executor& executor,
                                                                   std::shared_ptr<CameraSource> source,
                                                                   std::shared_ptr<FrameEncoder> encoder,
                                                                   PipelineEnvironment environment,
                                                                   std::unique_ptr<DisplayCameraPipelineOutput> output) {
    auto pipeline = std::make_shared<DisplayCameraPipeline>(Private{}, executor, std::move(source), std::move(encoder),
                                                            environment, std::move(output));
    // The relay needs a weak pointer to the pipeline, which exists only once make_shared has
    // returned, so it cannot be built in the constructor. Nothing may be queued before this line,
    // as attach and prepare hand relay_ on.
    pipeline->relay_ = std::make_shared<Relay>(pipeline);
    return pipeline;
}

DisplayCameraPipeline::DisplayCameraPipeline(Private, const asio::any_io_executor& executor,
                                             std::shared_ptr<CameraSource> source,
                                             std::shared_ptr<FrameEncoder> encoder, PipelineEnvironment environment,
                                             std::unique_ptr<DisplayCameraPipelineOutput> output)
    : queue_(asio::make_strand(executor)), source_(std::move(source)), encoder_(std::move(encoder)),
      environment_(environment), output_(std::move(output)), state_(DisplayCameraFlowState(environment.clock->now())) {}

DisplayCameraPipeline::~DisplayCameraPipeline() = default;

void DisplayCameraPipeline::report(DisplayCameraPipelineEvent event) {
    if (output_) {
        output_->displayCameraPipelineDidReport(event);
    }
}

// MARK: queued operations

void DisplayCameraPipeline::add(std::shared_ptr<CameraSender> sender, InstallationID from, PixelSize capturing) {
    asio::post(queue_, [self = shared_from_this(), sender = std::move(sender), from, capturing]() mutable {
        // Openness is tested when the queued step runs, not when add is called, so a close queued
        // earlier wins and the late sender is closed instead of joining the listeners.
        if (!self->state_.withLock([](const DisplayCameraFlowState& state) { return state.isOpen; })) {
            sender->close();
            return;
        }
        // Taken before the move below, which leaves the local pointer empty.
        CameraSender& added = *sender;
        const auto replaced = self->state_.withLock(
            [&](DisplayCameraFlowState& state) { return state.add(std::move(sender), from, capturing); });
        if (replaced) {
            replaced->close();
        }
        // The relay is attached before capture may start, so the sender can report its completions
        // and its closure by the time frames are offered to it.
        added.attach(self->relay_, self->queue_);
        self->startCaptureIfNeeded(true);
    });
}

void DisplayCameraPipeline::capture(PixelSize raster) {
    asio::post(queue_, [self = shared_from_this(), raster] {
        // The raster is stored even when no capture starts now; a later add or restartCapture
        // finds it in the state. Passing false keeps a change of raster from asking for a retry of
        // a failed capture.
        self->state_.withLock([&](DisplayCameraFlowState& state) { state.raster = raster; });
        self->startCaptureIfNeeded(false);
    });
}

void DisplayCameraPipeline::requestPicture(InstallationID from) {
    asio::post(queue_, [self = shared_from_this(), from] {
        // Only marks the need in the state; no encode starts here, so the request takes effect
        // with a later frame.
        self->state_.withLock([&](DisplayCameraFlowState& state) { state.requirePicture(from); });
    });
}

void DisplayCameraPipeline::limitRate(std::optional<BitRate> cap) {
    asio::post(queue_, [self = shared_from_this(), cap] {
        const auto rate = self->state_.withLock([&](DisplayCameraFlowState& state) -> std::optional<BitRate> {
            state.rateCap = cap;
            // Without a running session the cap is only remembered, and prepareEncoder applies it
            // when the next session is set up.
            if (!state.isRunning() || !state.session) {
                return std::nullopt;
            }
            const BitRate average = state.session->averageBitRate();
            // The lower of cap and session average wins: with an average of 4 Mbit/s, a cap of 3
            // gives 3, a cap of 6 gives 4, and removing the cap returns the encoder to 4.
            return cap && *cap < average ? *cap : average;
        });
        if (rate) {
            self->encoder_->changeAverageBitRate(*rate);
        }
    });
}

void DisplayCameraPipeline::pauseCapture() {
    asio::post(queue_, [self = shared_from_this()] {
        // Source and encoder are touched only if a capture was running, so pausing twice stops
        // them once.
        if (self->state_.withLock([](DisplayCameraFlowState& state) { return state.stopCapture(); })) {
            self->stopSourceAndEncoder();
        }
    });
}

void DisplayCameraPipeline::restartCapture() {
    asio::post(queue_, [self = shared_from_this()] { self->startCaptureIfNeeded(true); });
}

void DisplayCameraPipeline::close() {
    asio::post(queue_, [self = shared_from_this()] {
        // The senders are moved out of the state in one step and closed after the lock is
        // released, since closing one may lead back to senderDidClose, which takes the same lock.
        auto closing = self->state_.withLock([](DisplayCameraFlowState& state) { return state.close(); });
        if (closing.wasCapturing) {
            self->stopSourceAndEncoder();
        }
        for (const auto& sender : closing.senders) {
            sender->close();
        }
    });
}

// MARK: any thread

bool DisplayCameraPipeline::awaitsCapture() const {
    return state_.withLock([](const DisplayCameraFlowState& state) { return state.awaitsCapture(); });
}

DisplayCameraStatistics DisplayCameraPipeline::closeStatisticsWindow() {
    const MonotonicInstant at = environment_.clock->now();
    return state_.withLock([&](DisplayCameraFlowState& state) {
        return state.window.close(at, static_cast<std::int64_t>(state.listeners.size()));
    });
}

// MARK: capture and encoding

void DisplayCameraPipeline::stopSourceAndEncoder() {
    source_->stop();
    encoder_->invalidate();
}

void DisplayCameraPipeline::startCaptureIfNeeded(bool retryingFailure) {
    // The state alone decides whether a capture is due and for which request; an empty result
    // means there is nothing to start.
    const auto start =
        state_.withLock([&](DisplayCameraFlowState& state) { return state.startIfNeeded(retryingFailure); });
    if (!start) {
        return;
    }
    if (start->replacesSession) {
        // Work of the session being replaced is discarded before the encoder is prepared for the
        // new one.
        encoder_->invalidate();
    }
    // The encoder is made ready before the source starts, so the first captured frame finds a
    // prepared encoder. On failure prepareEncoder has already recorded and reported it, and the
    // source is not started.
    if (!prepareEncoder(CameraProfile::sending(start->request.raster), start->replacesSession)) {
        return;
    }
    const bool prepares = state_.withLock([](DisplayCameraFlowState& state) {
        // The exchange returns the old flag and sets it in one step, so the source is prepared on
        // the first start and later starts skip it.
        return !std::exchange(state.isSourcePrepared, true);
    });
    if (prepares) {
        source_->prepare(queue_, relay_);
    }
    source_->start(start->request);
}

// Sets the encoder up for a profile, then takes over its frame limit and any rate cap. Pass
// stoppingSource as true when the source may already be running, so that a failure here also stops
// it; returns false once the failure has been reported.
bool DisplayCameraPipeline::prepareEncoder(const CameraProfile& profile, bool stoppingSource) {
    try {
        encoder_->prepare(profile.compressionTarget(), queue_, relay_);
    } catch (const FrameEncoderFailure& failure) {
        state_.withLock([](DisplayCameraFlowState& state) { state.failCapture(); });
        if (stoppingSource) {
            source_->stop();
        }
        report({DisplayCameraPipelineEvent::EncoderFailed{failure}});
        return false;
    }
    // At least one, because didCapture admits a frame only while encodes is below the limit: with
    // a limit of 0 the test 0 < 0 would fail for good and no frame would be encoded.
    const std::int64_t inFlight = std::max<std::int64_t>(encoder_->encodesInFlight(), 1);
    const auto rate = state_.withLock([&](DisplayCameraFlowState& state) -> std::optional<BitRate> {
        state.encodeLimit = inFlight;
        const BitRate average = profile.averageBitRate();
        // Only a cap below the profile's average needs a further call; otherwise the encoder stays
        // at the target it was just prepared with.
        if (state.rateCap && *state.rateCap < average) {
            return state.rateCap;
        }
        return std::nullopt;
    });
    if (rate) {
        encoder_->changeAverageBitRate(*rate);
    }
    return true;
}

void DisplayCameraPipeline::didCapture(CapturedFrame frame) {
    const bool encodesNow = state_.withLock([&](DisplayCameraFlowState& state) {
        // Frames of a stopped or replaced capture can still arrive from the queue; the generation
        // tells them apart, and they are neither counted nor encoded.
        if (!state.isRunning() || frame.generation != state.capture.request.generation) {
            return false;
        }
        state.window.record(DisplayCameraWindow::Event::captured);
        if (state.encodes < state.encodeLimit) {
            // The slot is reserved under the same lock as the test. With a limit of 2 and one
            // encode running, this frame makes it 2 and the next one has to wait. The frame is
            // moved from only on the waiting path, so it is still whole for encode.
            ++state.encodes;
            return true;
        }
        state.pending = std::move(frame); // an older pending frame is dropped
        return false;
    });
    if (encodesNow) {
        encode(std::move(frame));
    }
}

// GCC 12 at -O2, with this file in a unity batch, takes the vector of the frame's changed areas
// inside `next` for maybe-uninitialized where the optional is assigned after its reset: a false alarm
// (the optional is disengaged there, and engaging it constructs the vector anew).
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// Encodes a frame whose slot is already counted in encodes. An encoder that answers at once is
// served by the loop, so a run of waiting frames does not deepen the call stack.
void DisplayCameraPipeline::encode(CapturedFrame frame) {
    std::optional<CapturedFrame> next = std::move(frame);
    while (next) {
        CapturedFrame current = std::move(*next);
        next.reset();
        const auto delivered = current.raster();
        const auto newProfile = state_.withLock([&](DisplayCameraFlowState& state) -> std::optional<CameraProfile> {
            // The source may deliver another raster than the session was set up for: a session for
            // 1280x720 that receives 1920x1080 gets a new profile here. A frame without a raster
            // leaves the session as it is.
            if (!delivered || !state.session || *delivered == state.session->sourceRaster) {
                return std::nullopt;
            }
            state.session = CameraProfile::delivered(*delivered);
            // Invalidating the encoder below gives up the older encodes, so only the current frame
            // still counts. The new session must open with a stand-alone frame, and none is in
            // flight yet.
            state.encodes = 1;
            state.sessionOpensAlone = true;
            state.isStandAloneInFlight = false;
            return state.session;
        });
        if (newProfile) {
            encoder_->invalidate();
            // The source is running at this point, hence true: a failure stops it, and the current
            // frame is released unsent.
            if (!prepareEncoder(*newProfile, true)) {
                return;
            }
        }
        const MonotonicInstant now = environment_.clock->now();
        // Built after any change of session, so the request sees the new session and its need for
        // a stand-alone opening.
        const EncodeRequest request =
            state_.withLock([&](DisplayCameraFlowState& state) { return state.encodeRequest(current, now); });
        EncodeOutcome outcome = encoder_->encode(current, request);
        current = CapturedFrame{}; // the captured picture's lease goes as soon as encoding returns
        // The answer comes later through the relay to encoderDidAnswer, and the slot stays taken
        // until then.
        if (outcome.isInProgress()) {
            return;
        }
        next = finish(std::get<EncodeAnswer>(std::move(outcome.value)));
    }
}
#pragma GCC diagnostic pop

void DisplayCameraPipeline::encoderDidAnswer(EncodeAnswer answer) {
    if (auto next = finish(std::move(answer))) {
        encode(std::move(*next));
    }
}

// Settles one answer: frees its slot, offers an encoded frame to the listeners, and returns the
// waiting frame if it may be encoded now. The caller must encode what is returned, because its
// slot is already taken.
std::optional<CapturedFrame> DisplayCameraPipeline::finish(EncodeAnswer answer) {
    if (std::holds_alternative<EncodeAnswer::Dropped>(answer.value)) {
        state_.withLock([](DisplayCameraFlowState& state) {
            // Held at zero in case an answer arrives after the count was reset. A dropped frame is
            // not recorded against the stand-alone limit, and clearing the flag ends its claim to
            // be the one in flight.
            state.encodes = std::max<std::int64_t>(state.encodes - 1, 0);
            state.isStandAloneInFlight = false;
        });
    } else {
        const OutboundFrame& frame = std::get<OutboundFrame>(answer.value);
        const MonotonicInstant now = environment_.clock->now();
        const auto listeners = state_.withLock([&](DisplayCameraFlowState& state) -> std::size_t {
            state.encodes = std::max<std::int64_t>(state.encodes - 1, 0);
            // The state's generation is narrowed to 32 bits to match the header, so the comparison
            // still holds if the counter grows past that range.
            if (frame.header.captureGeneration != static_cast<std::uint32_t>(state.generation.value())) {
                return 0; // an older generation's frame goes to nobody
            }
            const bool standsAlone = frame.header.standsAlone();
            state.window.record(standsAlone ? DisplayCameraWindow::Event::encodedStandAlone
                                            : DisplayCameraWindow::Event::encodedDependent);
            if (standsAlone) {
                // The limit is charged when a stand-alone frame has really been encoded, not when
                // it is requested.
                state.limit.record(now);
                state.sessionOpensAlone = false;
                state.isStandAloneInFlight = false;
            }
            return state.listeners.size();
        });
        for (std::size_t index = 0; index < listeners; ++index) {
            // The lock is taken anew for each listener because send has to run without it. An
            // empty result means this listener gets nothing now, for instance while its earlier
            // frame is still in flight.
            const auto sender =
                state_.withLock([&](DisplayCameraFlowState& state) { return state.offer(frame, index); });
            if (sender) {
                send(*sender, frame);
            }
        }
    }
    return state_.withLock([](DisplayCameraFlowState& state) -> std::optional<CapturedFrame> {
        // With a limit of 1, the answer lowers encodes from 1 to 0, the waiting frame is taken and
        // encodes returns to 1. While no capture runs, a waiting frame is not handed out.
        if (state.pending && state.isRunning() && state.encodes < state.encodeLimit) {
            ++state.encodes;
            return std::exchange(state.pending, std::nullopt);
        }
        return std::nullopt;
    });
}

void DisplayCameraPipeline::send(CameraSender& sender, const OutboundFrame& frame) {
    // Each send holds its own lease over the shared encoded bytes; the frame's lease lives until the
    // last of them is released.
    auto lease = std::make_shared<FrameLease>(nullptr, frame.lease->firstSection(), frame.lease->secondSection(),
                                              [keep = frame.lease] {});
    sender.send(OutboundFrame{frame.header, std::move(lease)});
}

// MARK: reports

void DisplayCameraPipeline::senderDidComplete(CameraSender& sender, const FrameSendCompletion& completion) {
    const auto failure = completion.outcome.failure();
    if (failure == FrameSendFailure::malformed) {
        // The exchange lets only the first malformed refusal through while the flag stays set, so
        // a stream of refused frames does not flood the hub.
        const bool first = state_.withLock(
            [](DisplayCameraFlowState& state) { return !std::exchange(state.hasReportedRefusal, true); });
        if (first) {
            report({DisplayCameraPipelineEvent::SendRefused{}});
        }
    }
    // Runs after failures too, since the listener's frame in flight has ended either way and its
    // waiting frame may be due.
    auto next = state_.withLock([&](DisplayCameraFlowState& state) { return state.completed(sender, !failure); });
    if (next) {
        send(*next->first, next->second);
    }
}

void DisplayCameraPipeline::senderDidClose(CameraSender& sender, const ConnectionClosureCause& cause) {
    const auto removal = state_.withLock([&](DisplayCameraFlowState& state) { return state.remove(sender); });
    // A sender the state no longer lists, such as one replaced in add, closes without a report.
    if (!removal) {
        return;
    }
    // The capture ends with its last listener; the second test keeps source and encoder untouched
    // if none was running.
    if (removal->wasLast && state_.withLock([](DisplayCameraFlowState& state) { return state.stopCapture(); })) {
        stopSourceAndEncoder();
    }
    report({DisplayCameraPipelineEvent::ListenerClosed{removal->computer, &sender, cause}});
}

void DisplayCameraPipeline::didReport(const CameraSourceEvent& event) {
    if (const auto* started = std::get_if<CameraSourceEvent::Started>(&event.value)) {
        const bool current = state_.withLock([&](const DisplayCameraFlowState& state) {
            // A late start report from a replaced capture carries another request and is ignored.
            return state.isRunning() && state.capture.request == started->request;
        });
        if (current) {
            report({DisplayCameraPipelineEvent::CaptureStarted{started->request}});
        }
        return;
    }
    if (const auto* failed = std::get_if<CameraSourceEvent::Failed>(&event.value)) {
        if (state_.withLock([](DisplayCameraFlowState& state) { return state.failCapture(); })) {
            // Both are stopped before the report, so the hub hears of the failure after the
            // pipeline has let go of the capture.
            stopSourceAndEncoder();
            report({DisplayCameraPipelineEvent::CaptureFailed{failed->failure}});
        }
    }
}

void DisplayCameraPipeline::encoderDidFail(const FrameEncoderFailure& failure) {
    if (state_.withLock([](DisplayCameraFlowState& state) { return state.failCapture(); })) {
        stopSourceAndEncoder();
        report({DisplayCameraPipelineEvent::EncoderFailed{failure}});
    }
}

} // namespace ov
