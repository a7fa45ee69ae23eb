/*
 * Turns received sound packets into writes on a player, while a locked flow state decides where
 * and when they play. A packet is screened, decoded if it is Opus, and described to the state,
 * which answers effects that are carried out on the player once the state lock is released.
 * Commands such as pausing and stopping are posted to the receiver's delivery queue, whereas
 * picture latency, link jitter and statistics reach the locked state straight from the caller's
 * thread. Receiver closures, player reports and timer ticks feed the same state. The player must
 * be prepared before the receiver is attached, and the first ending closes it.
 */
#include "pipeline/sound/DisplaySoundPipeline.h"

#include "core/sound/SoundNearSilence.h"
#include "core/time/Saturating.h"

#include <asio/post.hpp>

#include <algorithm>
#include <limits>

namespace ov {

/// Answers the receiver and the player on the pipeline's behalf, holding it weakly.
class DisplaySoundPipeline::Relay final : public SoundReceiverOutput, public SoundPlayerOutput {
public:
    explicit Relay(std::weak_ptr<DisplaySoundPipeline> pipeline) : pipeline_(std::move(pipeline)) {}

    void soundReceiverDidReceive(SoundReceiver&, const wire::SoundPacket& packet) override {
        // The temporary shared pointer keeps the pipeline alive for the length of the call; once
        // the pipeline is gone, packets are dropped here.
        if (const auto pipeline = pipeline_.lock()) {
            pipeline->received(packet);
        }
    }
    void soundReceiverDidClose(SoundReceiver&, const ConnectionClosureCause& cause) override {
        if (const auto pipeline = pipeline_.lock()) {
            pipeline->end(DisplaySoundPipelineEvent::streamEnded(cause));
        }
    }
    void soundPlayerDidReport(SoundPlayer&, const SoundPlayerEvent& event) override {
        if (const auto pipeline = pipeline_.lock()) {
            pipeline->playerDidReport(event);
        }
    }

private:
    // The pipeline owns this relay and hands it to the receiver and the player, so a shared
    // pointer back could form a cycle that keeps them all alive.
    std::weak_ptr<DisplaySoundPipeline> pipeline_;
};

namespace {

constexpr SoundFormat wireFormat = DisplaySoundFlowState::format;

// Checks the channel count and rate but not the sample encoding, which is chosen later from
// `header.format`.
bool isWireFormat(const wire::SoundPacketHeader& header) noexcept {
    return header.channels == wireFormat.channels && header.sampleRate == static_cast<std::uint32_t>(wireFormat.sampleRate);
}

// Widens before multiplying, so a large 32-bit frame count does not wrap where size_t is 64 bits.
// At 4 bytes a frame, for example, 480 frames would need 1920 bytes.
std::size_t bytesOf(std::uint32_t frames) noexcept {
    return static_cast<std::size_t>(frames) * static_cast<std::size_t>(wireFormat.bytesPerFrame());
}

} // namespace

// The buffer is sized once for the largest accepted packet and reused for each decode, so decoded
// samples stay valid only until the next one.
SoundPacketDecoding::SoundPacketDecoding(std::unique_ptr<SoundDecoder> soundDecoder)
    : decoder(std::move(soundDecoder)),
      samples(static_cast<std::size_t>(largestFrames * wireFormat.bytesPerFrame()), 0) {}

std::shared_ptr<DisplaySoundPipeline> DisplaySoundPipeline::make(std::shared_ptr<SoundReceiver> receiver,
                                                                 std::unique_ptr<SoundPlayer> player,
                                                                 SoundPlayoutMargin margin,
                                                                 std::unique_ptr<SoundDecoder> decoder,
                                                                 PipelineEnvironment environment,
                                                                 std::unique_ptr<DisplaySoundPipelineOutput> output) {
    auto pipeline = std::make_shared<DisplaySoundPipeline>(Private{}, std::move(receiver), std::move(player),
                                                           std::move(margin), std::move(decoder), environment,
                                                           std::move(output));
    // The relay and timer need `weak_from_this`, which yields nothing until a shared pointer owns
    // the object, so they cannot be made in the constructor.
    pipeline->makeTimer();
    return pipeline;
}

DisplaySoundPipeline::DisplaySoundPipeline(Private, std::shared_ptr<SoundReceiver> receiver,
                                           std::unique_ptr<SoundPlayer> player, SoundPlayoutMargin margin,
                                           std::unique_ptr<SoundDecoder> decoder, PipelineEnvironment environment,
                                           std::unique_ptr<DisplaySoundPipelineOutput> output)
    : queue_(receiver->deliveryQueue()), receiver_(std::move(receiver)), player_(std::move(player)),
      environment_(environment), output_(std::move(output)),
      state_(DisplaySoundFlowState(std::move(margin), environment.clock->now())) {
    // Without a decoder both pointers stay null: Opus packets are then dropped uncounted, and
    // damaged PCM packets are not counted either.
    if (decoder) {
        decoding_ = std::make_unique<LockedValue<SoundPacketDecoding>>(SoundPacketDecoding(std::move(decoder)));
        // The count has its own lock, so closing a statistics window need not wait for the
        // decoding lock, which is held through decoding and playback.
        decodeFailures_ = std::make_unique<LockedValue<std::int64_t>>(0);
    }
}

DisplaySoundPipeline::~DisplaySoundPipeline() = default;

void DisplaySoundPipeline::makeTimer() {
    relay_ = std::make_shared<Relay>(weak_from_this());
    clockLoop_ = environment_.timers->makeTimer(queue_, [weak = weak_from_this()] {
        if (const auto pipeline = weak.lock()) {
            pipeline->clockLoopDue();
        }
    });
}

// MARK: queued operations

void DisplaySoundPipeline::start() {
    asio::post(queue_, [self = shared_from_this()] { self->prepare(); });
}

void DisplaySoundPipeline::prepare() {
    // A stop queued ahead of this step has already ended the state, and a repeated start finds it
    // past waiting; neither may prepare the player.
    if (state_.withLock([](const DisplaySoundFlowState& state) { return state.phase; }) !=
        DisplaySoundFlowState::Phase::waiting) {
        return;
    }
    if (decoding_) {
        try {
            decoding_->withLock([](SoundPacketDecoding& decoding) { decoding.decoder->prepare(wireFormat); });
        } catch (const SoundDecoderFailure&) {
            end(DisplaySoundPipelineEvent::playerFailed(SoundPlayerFailure::unsupportedFormat()));
            return;
        }
    }
    try {
        player_->prepare(wireFormat, queue_, relay_);
    } catch (const SoundPlayerFailure& failure) {
        end(DisplaySoundPipelineEvent::playerFailed(failure));
        return;
    }
    // The phase is tested again under the lock, so an ending that came during preparation is not
    // overwritten with running.
    state_.withLock([](DisplaySoundFlowState& state) {
        if (state.phase == DisplaySoundFlowState::Phase::waiting) {
            state.phase = DisplaySoundFlowState::Phase::running;
        }
    });
    // Attached last, so that packets meet a prepared player and a running phase; `received` drops
    // those that come in any other phase.
    receiver_->attach(relay_);
}

void DisplaySoundPipeline::stop() {
    asio::post(queue_, [self = shared_from_this()] {
        // Ending comes before closing the receiver: a closure reported afterwards finds the state
        // already ended, so a requested stop is not also announced as a lost stream.
        self->end(std::nullopt);
        self->receiver_->close();
    });
}

void DisplaySoundPipeline::end(std::optional<DisplaySoundPipelineEvent> event) {
    const auto effects =
        state_.withLock([&](DisplaySoundFlowState& state) { return state.end(std::move(event)); });
    // The state answers effects for the first ending alone, so later calls neither close the
    // player again nor report a second event.
    if (!effects) {
        return;
    }
    player_->close();
    perform(*effects, {}, 0);
}

void DisplaySoundPipeline::pause(bool paused) {
    asio::post(queue_, [self = shared_from_this(), paused] {
        const auto effects = self->state_.withLock([&](DisplaySoundFlowState& state) { return state.pause(paused); });
        self->perform(effects, {}, 0);
    });
}

void DisplaySoundPipeline::setVolume(const SoundVolume& volume) {
    asio::post(queue_, [self = shared_from_this(), volume] { self->player_->setVolume(volume); });
}

void DisplaySoundPipeline::updateClockOffset(const std::optional<ClockOffsetEstimate>& estimate) {
    asio::post(queue_, [self = shared_from_this(), estimate] {
        const auto effects =
            self->state_.withLock([&](DisplaySoundFlowState& state) { return state.clockOffsetChanged(estimate); });
        self->perform(effects, {}, 0);
    });
}

// MARK: caller's thread

void DisplaySoundPipeline::updatePictureLatency(std::optional<TimeSpan> latency) {
    // Stores the value without performing effects, so the player is not touched from the caller's
    // thread.
    state_.withLock([&](DisplaySoundFlowState& state) { state.pictureLatency = latency; });
}

void DisplaySoundPipeline::updateLinkJitter(std::optional<TimeSpan> roundTripVariance) {
    const auto linkMargin = SoundPlayoutMargin::linkMargin(roundTripVariance);
    state_.withLock([&](DisplaySoundFlowState& state) { state.linkMargin = linkMargin; });
}

SoundPlayoutMargin DisplaySoundPipeline::playoutMargin() const {
    return state_.withLock([](const DisplaySoundFlowState& state) { return state.margin; });
}

double DisplaySoundPipeline::driftLoopShare() const {
    return state_.withLock([](const DisplaySoundFlowState& state) { return state.drift.ownShare; });
}

DisplaySoundStatistics DisplaySoundPipeline::closeStatisticsWindow() {
    const MonotonicInstant at = environment_.clock->now();
    DisplaySoundStatistics statistics = state_.withLock([&](DisplaySoundFlowState& state) {
        return state.window.close(at, state.pictureLatency, state.reportedLatency);
    });
    if (decodeFailures_) {
        // Reading and zeroing happen under one lock, so no failure is lost or counted twice: after
        // three failures one window reports 3 and the next starts from 0.
        statistics.decodeFailures = decodeFailures_->withLock([](std::int64_t& count) { return std::exchange(count, 0); });
    }
    return statistics;
}

DisplaySoundFlowState::Phase DisplaySoundPipeline::phase() const {
    return state_.withLock([](const DisplaySoundFlowState& state) { return state.phase; });
}

// MARK: packets

void DisplaySoundPipeline::received(const wire::SoundPacket& packet) {
    const wire::SoundPacketHeader& header = packet.header;
    const bool playing = state_.withLock([](const DisplaySoundFlowState& state) {
        return state.phase == DisplaySoundFlowState::Phase::running && !state.isPaused;
    });
    if (!playing || !isWireFormat(header)) {
        if (decoding_) {
            // The decoder does not see this packet, so its history no longer matches the stream
            // and must be cleared before the next sound.
            decoding_->withLock([](SoundPacketDecoding& decoding) { decoding.resetsBeforeSound = true; });
        }
        return;
    }
    if (header.format == wire::WireSampleFormat::opus) {
        if (!decoding_) {
            return;
        }
        // The decoding lock is held through `play` because the samples passed on lie in the shared
        // buffer. The state lock is taken inside it, so code holding the state lock must not wait
        // for this one.
        const bool decoded =
            decoding_->withLock([&](SoundPacketDecoding& decoding) { return decode(decoding, packet); });
        if (!decoded) {
            decodeFailures_->withLock([](std::int64_t& count) { count = addingSaturating(count, std::int64_t{1}); });
        }
        return;
    }
    const bool silent = header.flags.contains(wire::SoundPacketFlags::silence());
    if (!silent && packet.samples.size() < bytesOf(header.frameCount)) {
        // A short payload is damage: it is dropped, and what plays next follows a gap.
        pcmMarksDiscontinuity_ = true;
        if (decodeFailures_) {
            decodeFailures_->withLock([](std::int64_t& count) { count = addingSaturating(count, std::int64_t{1}); });
        }
        return;
    }
    wire::SoundPacketFlags flags = header.flags;
    // A silent packet leaves the mark in place, so the gap is flagged on the next packet that
    // carries samples.
    if (!silent && std::exchange(pcmMarksDiscontinuity_, false)) {
        flags = flags | wire::SoundPacketFlags::discontinuity();
    }
    // Bytes beyond the declared frame count are cut off, and silence passes an empty span so that
    // `perform` writes nothing.
    play(header, flags, silent ? std::span<const std::uint8_t>{} : packet.samples.first(bytesOf(header.frameCount)));
}

bool DisplaySoundPipeline::decode(SoundPacketDecoding& decoding, const wire::SoundPacket& packet) {
    const wire::SoundPacketHeader& header = packet.header;
    // Decoder history is valid only within one unbroken stream, so the first packet, a changed
    // generation (3 to 4, say) or a flagged gap asks for a reset.
    if (!decoding.generation || *decoding.generation != header.generation ||
        header.flags.contains(wire::SoundPacketFlags::discontinuity())) {
        decoding.resetsBeforeSound = true;
    }
    decoding.generation = header.generation;
    if (header.flags.contains(wire::SoundPacketFlags::silence())) {
        // Silence bypasses the decoder, so the next sound must start from fresh history.
        decoding.resetsBeforeSound = true;
        play(header, header.flags, packet.samples);
        return true;
    }
    if (std::exchange(decoding.resetsBeforeSound, false)) {
        decoding.decoder->reset();
    }
    const auto frames = static_cast<std::int64_t>(header.frameCount);
    // The frame limit is tested first because the buffer holds no more than `largestFrames`; a
    // larger packet counts as a failure without reaching the decoder.
    if (frames <= SoundPacketDecoding::largestFrames &&
        decoding.decoder->decode(packet.samples, frames, std::span<std::uint8_t>(decoding.samples))) {
        wire::SoundPacketFlags flags = header.flags;
        // If packet 11 fails and packet 12 decodes, packet 12 is played as discontinuous, which
        // tells the flow state that sound is missing before it.
        if (std::exchange(decoding.marksDiscontinuity, false)) {
            flags = flags | wire::SoundPacketFlags::discontinuity();
        }
        const std::size_t length = std::min(bytesOf(header.frameCount), decoding.samples.size());
        play(header, flags, std::span<const std::uint8_t>(decoding.samples).first(length));
        return true;
    }
    // A failed decode may leave partial history behind, so it is cleared now rather than carried
    // into the next packet.
    decoding.decoder->reset();
    decoding.marksDiscontinuity = true;
    return false;
}

void DisplaySoundPipeline::play(const wire::SoundPacketHeader& header, wire::SoundPacketFlags flags,
                                std::span<const std::uint8_t> samples) {
    constexpr auto largestFrame = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    DisplaySoundArrival arrival;
    arrival.facts.generation = SoundStreamGeneration(header.generation);
    arrival.facts.sequence = SoundSequenceNumber{header.sequence};
    // Clamped before the signed conversion: an index of 2^63 becomes 2^63 - 1 instead of turning
    // negative.
    arrival.facts.firstFrame = static_cast<std::int64_t>(std::min(header.firstFrameIndex, largestFrame));
    arrival.facts.frames = static_cast<int>(header.frameCount);
    arrival.facts.isSilence = flags.contains(wire::SoundPacketFlags::silence());
    arrival.facts.isDiscontinuous = flags.contains(wire::SoundPacketFlags::discontinuity());
    arrival.capture = MonotonicInstant(header.captureTime);
    arrival.reportedLatency = TimeSpan::microseconds(static_cast<std::int64_t>(header.reportedLatency));
    arrival.allowsCut = SoundNearSilence::allowsCut(std::as_bytes(samples), wireFormat);

    const bool needsReading =
        state_.withLock([&](const DisplaySoundFlowState& state) { return state.needsReading(arrival.facts); });
    std::optional<SoundPlayerReading> reading;
    // The player is queried outside the state lock, and only for packets whose handling would use
    // the answer.
    if (needsReading) {
        reading = player_->reading();
    }
    // The clock is read after the player has answered, so time spent on the reading is included in
    // `now`.
    const MonotonicInstant now = environment_.clock->now();
    const DisplaySoundEffects effects =
        state_.withLock([&](DisplaySoundFlowState& state) { return state.packetArrived(arrival, reading, now); });
    perform(effects, samples, static_cast<std::int64_t>(header.frameCount));
}

// Call this without the state lock, since a failed start goes on to `end`, which takes it.
// Flushing precedes writing so the new samples are not discarded, and writing precedes starting so
// the output has them queued.
void DisplaySoundPipeline::perform(const DisplaySoundEffects& effects, std::span<const std::uint8_t> samples,
                                   std::int64_t frames) {
    if (effects.flushes) {
        player_->flush();
    }
    if (effects.correction) {
        player_->apply(*effects.correction);
    }
    // Steps that carry no packet pass an empty span, as PCM silence does, and then nothing is
    // written even if a position is given.
    if (effects.write && !samples.empty()) {
        player_->write(samples, frames, *effects.write);
    }
    if (effects.marksSilence) {
        player_->markSilence();
    }
    if (effects.startsOutput) {
        try {
            player_->startOutput();
        } catch (const SoundPlayerFailure& failure) {
            end(DisplaySoundPipelineEvent::playerFailed(failure));
            // The nested ending has already performed its own effects, so the rest of this step is
            // abandoned; its timer request would otherwise be applied on top of the ending's.
            return;
        }
    }
    if (effects.stopsOutput) {
        player_->stopOutput();
    }
    effects.clockLoop.apply(clockLoop_.get());
    // Reported last, when the player and timer already reflect the step.
    if (effects.event && output_) {
        output_->displaySoundPipelineDidReport(*effects.event);
    }
}

void DisplaySoundPipeline::clockLoopDue() {
    const SoundPlayerReading reading = player_->reading();
    const MonotonicInstant now = environment_.clock->now();
    const DisplaySoundEffects effects =
        state_.withLock([&](DisplaySoundFlowState& state) { return state.clockTick(reading, now); });
    perform(effects, {}, 0);
}

void DisplaySoundPipeline::playerDidReport(const SoundPlayerEvent& event) {
    if (event.which == SoundPlayerEvent::Case::reconfigured) {
        const auto effects = state_.withLock([](DisplaySoundFlowState& state) { return state.playerReconfigured(); });
        perform(effects, {}, 0);
        return;
    }
    // Every report other than a reconfiguration ends playout; one that carries no failure is
    // reported as an unsupported format.
    end(DisplaySoundPipelineEvent::playerFailed(event.failure.value_or(SoundPlayerFailure::unsupportedFormat())));
}

} // namespace ov
