#include "pipeline/microphone/DisplayMicrophonePipeline.h"

#include <asio/post.hpp>
#include <asio/strand.hpp>

namespace ov {

/// Answers the source and the senders on the pipeline's behalf, holding it weakly.
class DisplayMicrophonePipeline::Relay final : public MicrophoneSourceOutput, public MicrophoneSenderOutput {
public:
    explicit Relay(std::weak_ptr<DisplayMicrophonePipeline> pipeline) : pipeline_(std::move(pipeline)) {}

    void microphoneSourceDidDrain(MicrophoneSource&, const SoundChunk& chunk) override {
        if (const auto pipeline = pipeline_.lock()) {
            pipeline->didDrain(chunk);
        }
    }
    void microphoneSourceDidFail(MicrophoneSource&, const MicrophoneSourceFailure& failure) override {
        if (const auto pipeline = pipeline_.lock()) {
            pipeline->didFail(failure);
        }
    }
    void microphoneSenderDidClose(MicrophoneSender& sender, const ConnectionClosureCause&) override {
        if (const auto pipeline = pipeline_.lock()) {
            pipeline->senderDidClose(sender);
        }
    }

private:
    std::weak_ptr<DisplayMicrophonePipeline> pipeline_;
};

std::shared_ptr<DisplayMicrophonePipeline> DisplayMicrophonePipeline::make(
    const asio::any_io_executor& executor, std::unique_ptr<MicrophoneSource> source, std::unique_ptr<SoundEncoder> encoder,
    PipelineEnvironment environment, std::unique_ptr<DisplayMicrophonePipelineOutput> output) {
    auto pipeline = std::make_shared<DisplayMicrophonePipeline>(Private{}, executor, std::move(source),
                                                                std::move(encoder), environment, std::move(output));
    pipeline->makeTimer();
    return pipeline;
}

DisplayMicrophonePipeline::DisplayMicrophonePipeline(Private, const asio::any_io_executor& executor,
                                                     std::unique_ptr<MicrophoneSource> source,
                                                     std::unique_ptr<SoundEncoder> encoder,
                                                     PipelineEnvironment environment,
                                                     std::unique_ptr<DisplayMicrophonePipelineOutput> output)
    : queue_(asio::make_strand(executor)), source_(std::move(source)), encoder_(std::move(encoder)),
      environment_(environment), output_(std::move(output)),
      state_(DisplayMicrophoneFlowState(environment.clock->now())),
      storage_(SoundPacketStorage(1, static_cast<std::size_t>(DisplayMicrophoneFlowState::bytesPerPacket))) {
    fanOut_.reserve(8);
}

DisplayMicrophonePipeline::~DisplayMicrophonePipeline() = default;

void DisplayMicrophonePipeline::makeTimer() {
    relay_ = std::make_shared<Relay>(weak_from_this());
    drainTimer_ = environment_.timers->makeTimer(queue_, [weak = weak_from_this()] {
        if (const auto pipeline = weak.lock()) {
            pipeline->drainDue();
        }
    });
}

void DisplayMicrophonePipeline::report(const DisplayMicrophonePipelineEvent& event) {
    if (output_) {
        output_->displayMicrophonePipelineDidReport(event);
    }
}

// MARK: queued operations

void DisplayMicrophonePipeline::add(std::shared_ptr<MicrophoneSender> sender, bool away) {
    asio::post(queue_, [self = shared_from_this(), sender = std::move(sender), away]() mutable {
        const bool open = self->state_.withLock([](const DisplayMicrophoneFlowState& state) { return state.isOpen; });
        if (!open) {
            sender->close();
            return;
        }
        MicrophoneSender& added = *sender;
        const bool starts = self->state_.withLock(
            [&](DisplayMicrophoneFlowState& state) { return state.add(std::move(sender), away); });
        added.attach(self->relay_);
        if (starts) {
            self->startCapture();
        }
    });
}

void DisplayMicrophonePipeline::setAway(std::shared_ptr<MicrophoneSender> sender, bool away) {
    asio::post(queue_, [self = shared_from_this(), sender = std::move(sender), away] {
        const bool changes =
            self->state_.withLock([&](DisplayMicrophoneFlowState& state) { return state.setAway(*sender, away); });
        if (!changes) {
            return;
        }
        if (away) {
            self->stopCapture();
        } else {
            self->startCapture();
        }
    });
}

void DisplayMicrophonePipeline::restartCapture() {
    asio::post(queue_, [self = shared_from_this()] {
        if (self->awaitsCapture()) {
            self->startCapture();
        }
    });
}

void DisplayMicrophonePipeline::close() {
    asio::post(queue_, [self = shared_from_this()] {
        std::vector<std::shared_ptr<MicrophoneSender>> senders;
        const bool wasCapturing = self->state_.withLock([&](DisplayMicrophoneFlowState& state) {
            senders = std::move(state.listeners);
            senders.insert(senders.end(), state.awayListeners.begin(), state.awayListeners.end());
            state.listeners.clear();
            state.awayListeners.clear();
            const bool capturing = state.capture.has_value();
            state.capture.reset();
            state.isOpen = false;
            return capturing;
        });
        TimerRequest::cancel().apply(self->drainTimer_.get());
        if (wasCapturing) {
            self->source_->stop();
        }
        for (const auto& sender : senders) {
            sender->close();
        }
    });
}

// MARK: any thread

bool DisplayMicrophonePipeline::awaitsCapture() const {
    return state_.withLock([](const DisplayMicrophoneFlowState& state) { return state.awaitsCapture(); });
}

DisplayMicrophoneStatistics DisplayMicrophonePipeline::closeStatisticsWindow() {
    const MonotonicInstant at = environment_.clock->now();
    return state_.withLock([&](DisplayMicrophoneFlowState& state) {
        return state.window.close(at, static_cast<std::int64_t>(state.listeners.size()));
    });
}

// MARK: capture

void DisplayMicrophonePipeline::startCapture() {
    try {
        encoder_->prepare(DisplayMicrophoneFlowState::format);
    } catch (const SoundEncoderFailure& failure) {
        report(DisplayMicrophonePipelineEvent::encoderFailed(failure));
        return;
    }
    try {
        source_->prepare(queue_, relay_);
    } catch (const MicrophoneSourceFailure& failure) {
        report(DisplayMicrophonePipelineEvent::captureFailed(failure));
        return;
    }
    state_.withLock([&](DisplayMicrophoneFlowState& state) { state.captureStarted(source_->inputLatency()); });
    TimerRequest::schedule(drainInterval).apply(drainTimer_.get());
    report(DisplayMicrophonePipelineEvent::captureStarted());
}

bool DisplayMicrophonePipeline::stopCapture() {
    const bool was = state_.withLock([](DisplayMicrophoneFlowState& state) {
        const bool capturing = state.capture.has_value();
        state.capture.reset();
        return capturing;
    });
    if (was) {
        TimerRequest::cancel().apply(drainTimer_.get());
        source_->stop();
    }
    return was;
}

void DisplayMicrophonePipeline::drainDue() {
    const auto capturing = [this] {
        return state_.withLock([](const DisplayMicrophoneFlowState& state) { return state.capture.has_value(); });
    };
    while (capturing()) {
        if (source_->drain(DisplayMicrophoneFlowState::framesPerPacket) < 1) {
            break;
        }
    }
    if (capturing()) {
        TimerRequest::schedule(drainInterval).apply(drainTimer_.get());
    }
}

void DisplayMicrophonePipeline::didDrain(const SoundChunk& chunk) {
    const auto header = state_.withLock([&](DisplayMicrophoneFlowState& state) {
        return state.packet(chunk.frames, chunk.firstFrameTime, chunk.overruns, fanOut_);
    });
    if (!header) {
        return;
    }
    constexpr std::int64_t bytesPerFrame = DisplayMicrophoneFlowState::format.bytesPerFrame();
    std::int64_t dropped = 0;
    bool refused = false;
    storage_.withLock([&](SoundPacketStorage& storage) {
        const std::int64_t written =
            storage.fill(0, [&](std::span<std::uint8_t> slot) { return encoder_->encode(chunk, slot).value_or(0); });
        const std::int64_t frames = std::min(std::max<std::int64_t>(written, 0) / bytesPerFrame,
                                             DisplayMicrophoneFlowState::framesPerPacket);
        if (frames <= 0) {
            return;
        }
        wire::SoundPacketHeader sent = *header;
        sent.frameCount = static_cast<std::uint32_t>(frames);
        storage.lend(0, static_cast<std::size_t>(frames * bytesPerFrame), [&](std::span<const std::uint8_t> samples) {
            for (const auto& sender : fanOut_) {
                switch (sender->send(OutboundSoundPacket{sent, samples})) {
                case MicrophoneSendOutcome::droppedOldest: ++dropped; break;
                case MicrophoneSendOutcome::malformed: refused = true; break;
                case MicrophoneSendOutcome::queued:
                case MicrophoneSendOutcome::connectionClosed: break;
                }
            }
        });
    });
    fanOut_.clear();
    const TimeSpan captureToSend = environment_.clock->now() - chunk.firstFrameTime;
    const bool reportsRefusal = state_.withLock([&](DisplayMicrophoneFlowState& state) {
        state.window.recordPacket(captureToSend, dropped);
        if (refused && !state.hasReportedRefusal) {
            state.hasReportedRefusal = true;
            return true;
        }
        return false;
    });
    if (reportsRefusal) {
        report(DisplayMicrophonePipelineEvent::sendRefused());
    }
}

void DisplayMicrophonePipeline::didFail(const MicrophoneSourceFailure& failure) {
    const bool was = state_.withLock([](DisplayMicrophoneFlowState& state) {
        const bool capturing = state.capture.has_value();
        state.capture.reset();
        return capturing;
    });
    if (!was) {
        return;
    }
    TimerRequest::cancel().apply(drainTimer_.get());
    source_->stop();
    report(DisplayMicrophonePipelineEvent::captureFailed(failure));
}

void DisplayMicrophonePipeline::senderDidClose(MicrophoneSender& sender) {
    // The sender reports on its own queue; the change is made on the pipeline's.
    asio::post(queue_, [self = shared_from_this(), closed = &sender] {
        const bool stops =
            self->state_.withLock([&](DisplayMicrophoneFlowState& state) { return state.remove(*closed); });
        if (stops) {
            self->stopCapture();
        }
    });
}

} // namespace ov
