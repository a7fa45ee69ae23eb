/*
 * Tests a display's sound flow through the whole pipeline, with fakes around it and virtual time,
 * and through its flow state alone. In the pipeline tests a packet enters at the receiver, is
 * decoded if it is Opus, gets a position on the output's timeline and appears in the player's
 * transcript as "write position+frames". The state tests check the effects the state returns; the
 * last two feed these into a model of an output, whose readings go back into the state millisecond
 * by millisecond. A packet is 960 frames at 48 kHz.
 */
#include "core/concurrency/StepExecutor.h"
#include "core/concurrency/VirtualClock.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "pipeline/sound/DisplaySoundPipeline.h"
#include "pipeline/testing/VirtualPipelineTimers.h"
#include "ports/testing/FakeSoundPlayer.h"
#include "ports/testing/FakeSoundReceiver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <mutex>

namespace ov::testing::display_sound_pipeline_test {
namespace {

using Lines = std::vector<std::string>;

class RecordingSoundOutput final : public DisplaySoundPipelineOutput {
public:
    void displaySoundPipelineDidReport(const DisplaySoundPipelineEvent& event) override {
        const std::lock_guard lock(mutex_);
        events_.push_back(event);
    }
    // Hands over the events since the last call and leaves the list empty, so an empty second
    // take() shows that nothing more was reported.
    std::vector<DisplaySoundPipelineEvent> take() {
        const std::lock_guard lock(mutex_);
        return std::exchange(events_, {});
    }

private:
    std::mutex mutex_;
    std::vector<DisplaySoundPipelineEvent> events_;
};

/// Decodes a payload's first byte into every sample of the frames asked; a first byte of 0xFF is damage.
class ScriptedSoundDecoder final : public SoundDecoder {
public:
    void prepare(const SoundFormat&) override {
        if (refusesPreparation) {
            throw SoundDecoderFailure{};
        }
    }
    bool decode(std::span<const std::uint8_t> payload, std::int64_t frames, std::span<std::uint8_t> destination) override {
        // Counted ahead of the damage check, so failed attempts count too. A packet that must not
        // reach the decoder at all is therefore visible in this number.
        ++decodes;
        if (payload.empty() || payload[0] == 0xFF) {
            return false;
        }
        // Four bytes a frame, for two channels of 16 bits. The destination needs room for frames *
        // 4 bytes, which is 3,840 for a whole packet.
        std::fill_n(destination.begin(), frames * 4, payload[0]);
        return true;
    }
    void reset() override { ++resets; }

    bool refusesPreparation = false;
    int decodes = 0;
    int resets = 0;
};

constexpr std::uint32_t packetFrames = 960; // 20 ms

wire::SoundPacketHeader soundHeader(std::uint32_t sequence, wire::WireSampleFormat format = wire::WireSampleFormat::signed16LittleEndian,
                                    std::uint32_t generation = 1) {
    wire::SoundPacketHeader header;
    header.format = format;
    header.channels = 2;
    header.sampleRate = 48'000;
    header.generation = generation;
    header.sequence = sequence;
    // Index and capture time follow from the sequence alone, so leaving out a number leaves a true
    // gap: packet 2 begins at frame 1,920 and was captured at 1.04 s. Widening to 64 bits happens
    // before the multiplication, which could overflow 32 bits.
    header.firstFrameIndex = std::uint64_t{sequence} * packetFrames;
    header.captureTime = 1'000'000'000 + std::uint64_t{sequence} * 20'000'000;
    header.frameCount = packetFrames;
    return header;
}

std::vector<std::uint8_t> loudSamples() {
    std::vector<std::uint8_t> bytes(packetFrames * 4);
    for (std::size_t index = 0; index < bytes.size(); index += 2) {
        // Sets only the high byte of each little-endian sample, which makes every seventh sample
        // 16,384 and the others 4,096.
        bytes[index + 1] = static_cast<std::uint8_t>(index % 7 == 0 ? 0x40 : 0x10); // far from silence
    }
    return bytes;
}

// The order of the members matters. Clock and timers are built on the step executor, and the
// pipeline, declared last, is released first, while the clock, timers and log it holds pointers to
// still exist. The raw pointers lead to objects the pipeline owns and are valid only while it
// lives.
struct SoundRig {
    StepExecutor step;
    VirtualClock clock{step, MonotonicInstant(1'000'000'000)};
    VirtualPipelineTimers timers{clock, step};
    RecordingLogSink log;
    std::shared_ptr<FakeSoundReceiver> receiver = std::make_shared<FakeSoundReceiver>(step.executor());
    /// Owned by the pipeline, as the decoder and the output.
    FakeSoundPlayer* player = nullptr;
    /// None without a decoder.
    ScriptedSoundDecoder* decoder = nullptr;
    RecordingSoundOutput* output = nullptr;
    std::shared_ptr<DisplaySoundPipeline> pipeline;

    explicit SoundRig(bool withDecoder = false) {
        std::unique_ptr<ScriptedSoundDecoder> madeDecoder;
        if (withDecoder) {
            madeDecoder = std::make_unique<ScriptedSoundDecoder>();
            // Taken before the move into the pipeline, after which the unique_ptr is empty; the
            // player and the output are handled the same way.
            decoder = madeDecoder.get();
        }
        auto madePlayer = std::make_unique<FakeSoundPlayer>();
        player = madePlayer.get();
        auto madeOutput = std::make_unique<RecordingSoundOutput>();
        output = madeOutput.get();
        pipeline = DisplaySoundPipeline::make(receiver, std::move(madePlayer), SoundPlayoutMargin(LinkKind::ethernet),
                                              std::move(madeDecoder), PipelineEnvironment{&clock, &timers, &log, nullptr},
                                              std::move(madeOutput));
    }
    void run() { step.runReady(); }
    // Throws away what starting leaves in the transcript, such as "prepare", so that the lines a
    // test expects begin with its first packet.
    void start() {
        pipeline->start();
        run();
        player->takeTranscript();
    }
    // Runs the ready work right after the hand-over, so the packet's effects can be checked as
    // soon as this returns.
    void deliver(const wire::SoundPacketHeader& header, std::vector<std::uint8_t> payload) {
        receiver->deliver(header, std::move(payload));
        run();
    }
};

/// The start gap of an Ethernet link's first packet: its margin, 60 ms.
constexpr std::int64_t startGapFrames = 2880;

TEST(DisplaySoundPipeline, TheFirstPacketStartsTheOutputAfterTheStartGapAndArmsTheClockLoop) {
    SoundRig rig;
    rig.deliver(soundHeader(0), loudSamples()); // before start: not attached yet, waits
    rig.pipeline->start();
    rig.run();
    // The packet is written before the output starts, so there is sound in the queue when it
    // begins. Its position is the 60 ms gap at 48 frames a millisecond: 2,880.
    EXPECT_EQ(rig.player->takeTranscript(), (Lines{"prepare", "write 2880+960", "start"}));
    EXPECT_EQ(rig.timers.deadline(0), rig.clock.now() + TimeSpan::milliseconds(250L));
    EXPECT_EQ(rig.player->readings(), 0U); // the output was not running: no reading needed

    rig.deliver(soundHeader(1), loudSamples());
    // Straight behind the first packet: 2,880 + 960 = 3,840.
    EXPECT_EQ(rig.player->takeTranscript(), (Lines{"write 3840+960"}));
    EXPECT_EQ(rig.player->written().size(), 2 * loudSamples().size());
}

TEST(DisplaySoundPipeline, StopsTheOutputFiveSecondsAfterTheLastSoundAndLetsTheClockLoopLapse) {
    SoundRig rig;
    rig.start();
    rig.deliver(soundHeader(0), loudSamples());
    rig.player->takeTranscript();
    // 19 rounds of the 250 ms loop pass with the output still going and the loop armed. The 20th,
    // at 5 s, stops the output and arms no further one.
    rig.timers.advance(TimeSpan::milliseconds(4'750L));
    EXPECT_EQ(rig.player->takeTranscript(), Lines{});
    EXPECT_EQ(rig.timers.armedCount(), 1U);
    rig.timers.advance(TimeSpan::milliseconds(250L));
    EXPECT_EQ(rig.player->takeTranscript(), (Lines{"stop"}));
    EXPECT_EQ(rig.timers.armedCount(), 0U);

    // The next sound starts the output again, after a start gap of the margin as it has decayed since.
    const TimeSpan margin = rig.pipeline->playoutMargin().margin;
    EXPECT_LT(margin, TimeSpan::milliseconds(60L));
    // The new gap is counted from 3,840, where the first packet ended. Without the stop, packet 1
    // would have been written right there.
    rig.deliver(soundHeader(1), loudSamples());
    EXPECT_EQ(rig.player->takeTranscript(),
              (Lines{"write " + std::to_string(3840 + SoundFormat::wire.frames(margin)) + "+960", "start"}));
}

TEST(DisplaySoundPipeline, AShortSixteenBitPacketIsDroppedAndTheNextPlaysAfterAGap) {
    SoundRig rig;
    rig.start();
    rig.deliver(soundHeader(0), loudSamples());
    auto shortPayload = loudSamples();
    // Leaves 3,836 bytes where the header promises 3,840. The packet is dropped whole, not padded
    // or played in part.
    shortPayload.erase(shortPayload.end() - 4, shortPayload.end()); // one frame missing
    rig.deliver(soundHeader(1), shortPayload);
    rig.deliver(soundHeader(2), loudSamples());
    // Not written at its place after the gap (4800) but anchored anew after a start gap.
    EXPECT_EQ(rig.player->takeTranscript(),
              (Lines{"write 2880+960", "start", "write " + std::to_string(3840 + startGapFrames) + "+960"}));
}

TEST(DisplaySoundPipeline, ADecodeFailureResetsTheDecoderAndMarksTheNextGoodPacketDiscontinuous) {
    SoundRig rig(/*withDecoder=*/true);
    rig.start();
    rig.deliver(soundHeader(0, wire::WireSampleFormat::opus), {0x21, 0x01});
    // The first byte makes the scripted decoder fail. Packet 2 is then placed after a fresh start
    // gap, at 3,840 + 2,880 = 6,720, as it is after a dropped packet.
    rig.deliver(soundHeader(1, wire::WireSampleFormat::opus), {0xFF, 0x01});
    rig.deliver(soundHeader(2, wire::WireSampleFormat::opus), {0x22, 0x01});
    EXPECT_EQ(rig.player->takeTranscript(),
              (Lines{"write 2880+960", "start", "write " + std::to_string(3840 + startGapFrames) + "+960"}));
    EXPECT_EQ(rig.decoder->resets, 2); // before the first packet of the stream, after the failure
    const auto written = rig.player->written();
    // Only the two good packets reached the player: 2 × 3,840 = 7,680 bytes, beginning with the
    // fill of packet 0 and ending with that of packet 2.
    ASSERT_EQ(written.size(), 2U * packetFrames * 4);
    EXPECT_EQ(written.front(), 0x21);
    EXPECT_EQ(written.back(), 0x22);
    EXPECT_EQ(rig.pipeline->closeStatisticsWindow().decodeFailures, 1);
    // Closing a window starts the next one at zero. Without a decoder the figure is absent rather
    // than zero, as the plain rig shows.
    EXPECT_EQ(rig.pipeline->closeStatisticsWindow().decodeFailures, 0);

    SoundRig plain;
    EXPECT_FALSE(plain.pipeline->closeStatisticsWindow().decodeFailures.has_value());
}

TEST(DisplaySoundPipeline, ASilentOpusPacketIsNotDecodedAndTheNextOneResetsTheDecoderFirst) {
    SoundRig rig(/*withDecoder=*/true);
    rig.start();
    rig.deliver(soundHeader(0, wire::WireSampleFormat::opus), {0x21});
    auto silent = soundHeader(1, wire::WireSampleFormat::opus);
    silent.flags = wire::SoundPacketFlags::silence();
    // The payload is empty, which the scripted decoder would report as damage; the silence flag
    // keeps the packet away from it.
    rig.deliver(silent, {});
    rig.deliver(soundHeader(2, wire::WireSampleFormat::opus), {0x22});
    EXPECT_EQ(rig.decoder->decodes, 2);
    EXPECT_EQ(rig.decoder->resets, 2);
    // Silence keeps its 20 ms on the timeline, so packet 2 lands at 2,880 + 2 × 960 = 4,800 with
    // no new start gap, unlike the packet after a failed decode.
    EXPECT_EQ(rig.player->takeTranscript(), (Lines{"write 2880+960", "start", "silence", "write 4800+960"}));
}

TEST(DisplaySoundPipeline, PacketsOfAnotherFormatOrWhilePausedAreDropped) {
    SoundRig rig;
    rig.start();
    auto mono = soundHeader(0);
    mono.channels = 1;
    // The length is right for one channel of 16-bit samples, so it is the channel count that gets
    // the packet dropped.
    rig.deliver(mono, std::vector<std::uint8_t>(packetFrames * 2, 0x30));
    rig.pipeline->pause(true);
    rig.deliver(soundHeader(1), loudSamples());
    // Pausing before anything has played leaves the player alone. Packet 2 below then gets the
    // first position, 2,880, which shows that neither dropped packet moved the timeline.
    EXPECT_EQ(rig.player->takeTranscript(), Lines{});
    rig.pipeline->pause(false);
    rig.deliver(soundHeader(2), loudSamples());
    EXPECT_EQ(rig.player->takeTranscript(), (Lines{"write 2880+960", "start"}));

    // This time the output runs, so pausing empties its queue, stops it and cancels the clock
    // loop.
    rig.pipeline->pause(true);
    rig.run();
    EXPECT_EQ(rig.player->takeTranscript(), (Lines{"flush", "stop"}));
    EXPECT_EQ(rig.timers.armedCount(), 0U);
}

// The four rigs end in different ways: the peer closes the stream, stop() comes before start(),
// the output fails to start, and the decoder refuses the format. A stop asked for by the caller
// reports no event; the other three report one each.
TEST(DisplaySoundPipeline, EndsOnceWhateverEndsItAndClosesThePlayerOnce) {
    SoundRig closed;
    closed.start();
    closed.receiver->end(ConnectionClosureCause::endedByPeer());
    closed.run();
    EXPECT_EQ(closed.output->take(),
              (std::vector{DisplaySoundPipelineEvent::streamEnded(ConnectionClosureCause::endedByPeer())}));
    // The flow has ended already, so this adds neither a second "close" nor another event.
    closed.pipeline->stop();
    closed.run();
    EXPECT_EQ(closed.player->takeTranscript(), (Lines{"close"}));
    EXPECT_TRUE(closed.output->take().empty());

    SoundRig stopped; // stop before start
    stopped.pipeline->stop();
    // A start after the stop has no effect: "prepare" never appears in the transcript.
    stopped.pipeline->start();
    stopped.run();
    EXPECT_EQ(stopped.player->transcript(), (Lines{"close"}));
    EXPECT_TRUE(stopped.receiver->isClosed());
    EXPECT_TRUE(stopped.output->take().empty());

    SoundRig failing;
    // The failure shows only when the first packet starts the output, after that packet was
    // written; starting the pipeline still succeeds.
    failing.player->failStart(SoundPlayerFailure::outputFailed(-10875));
    failing.start();
    failing.deliver(soundHeader(0), loudSamples());
    EXPECT_EQ(failing.player->takeTranscript(), (Lines{"write 2880+960", "start", "close"}));
    EXPECT_EQ(failing.output->take(),
              (std::vector{DisplaySoundPipelineEvent::playerFailed(SoundPlayerFailure::outputFailed(-10875))}));
    EXPECT_EQ(failing.timers.armedCount(), 0U);

    SoundRig unprepared(/*withDecoder=*/true);
    unprepared.decoder->refusesPreparation = true;
    unprepared.start();
    EXPECT_EQ(unprepared.output->take(),
              (std::vector{DisplaySoundPipelineEvent::playerFailed(SoundPlayerFailure::unsupportedFormat())}));
    // The decoder is prepared before the pipeline attaches to the receiver, so after a refusal no
    // packet can come in.
    EXPECT_FALSE(unprepared.receiver->isAttached());
}

TEST(DisplaySoundPipeline, APlayerReconfigurationIsReportedAndAFailureEndsTheFlow) {
    SoundRig rig;
    rig.start();
    rig.player->report(SoundPlayerEvent{SoundPlayerEvent::Case::reconfigured, std::nullopt});
    rig.run();
    EXPECT_EQ(rig.output->take(), (std::vector{DisplaySoundPipelineEvent::playerReconfigured()}));
    // A reconfiguration is reported and the flow goes on, whereas this failure is reported and
    // moves the phase to ended.
    rig.player->report(SoundPlayerEvent{SoundPlayerEvent::Case::failed, SoundPlayerFailure::outputFailed(-50)});
    rig.run();
    EXPECT_EQ(rig.output->take(),
              (std::vector{DisplaySoundPipelineEvent::playerFailed(SoundPlayerFailure::outputFailed(-50))}));
    EXPECT_EQ(rig.pipeline->phase(), DisplaySoundFlowState::Phase::ended);
}

// The flow state on its own, where a script needs fields no packet can reach.
DisplaySoundArrival arrivalOf(std::uint32_t sequence, bool allowsCut) {
    // Uses the same timing as soundHeader: sequence 3 begins at frame 2,880 and was captured at
    // 1.06 s. The caller decides whether the packet may be left out to shorten the queue.
    DisplaySoundArrival arrival;
    arrival.facts.generation = SoundStreamGeneration(1);
    arrival.facts.sequence = SoundSequenceNumber{sequence};
    arrival.facts.firstFrame = std::int64_t{sequence} * packetFrames;
    arrival.facts.frames = packetFrames;
    arrival.capture = MonotonicInstant(1'000'000'000 + std::uint64_t{sequence} * 20'000'000);
    arrival.allowsCut = allowsCut;
    return arrival;
}

TEST(DisplaySoundFlowState, CutsOnlyTheFirstOfTwoQuietPacketsWhileTheAnchorRunsAhead) {
    const MonotonicInstant at(5'000'000'000);
    DisplaySoundFlowState state(SoundPlayoutMargin(LinkKind::ethernet), at);
    // Set by hand, as no pipeline starts the state here; until it is running, arriving packets
    // have no effect.
    state.phase = DisplaySoundFlowState::Phase::running;
    EXPECT_EQ(state.packetArrived(arrivalOf(0, true), std::nullopt, at).write, startGapFrames);
    state.anchor->target = TimeSpan::milliseconds(100L);
    state.latestTarget = TimeSpan::milliseconds(60L); // 40 ms too much queued: one 20 ms packet can go

    const DisplaySoundEffects cut = state.packetArrived(arrivalOf(1, true), std::nullopt, at);
    EXPECT_FALSE(cut.write.has_value());
    EXPECT_TRUE(state.cutBefore);
    // This packet may be cut as well, but it follows a cut and is kept, so the two neighbours do
    // not both go missing. Keeping it clears cutBefore.
    const DisplaySoundEffects kept = state.packetArrived(arrivalOf(2, true), std::nullopt, at);
    ASSERT_TRUE(kept.write.has_value());
    EXPECT_FALSE(state.cutBefore);
    // The anchor moved back by the cut packet, so the third plays straight after the first.
    EXPECT_EQ(*kept.write, startGapFrames + packetFrames);

    // With cutBefore false again, it is allowsCut that keeps this packet. It goes to 2,880 + 2 ×
    // 960 = 4,800.
    const DisplaySoundEffects loud = state.packetArrived(arrivalOf(3, false), std::nullopt, at);
    EXPECT_EQ(loud.write, startGapFrames + 2 * packetFrames);
}

TEST(DisplaySoundFlowState, IgnoresPacketsBeforeItRunsAndPausesOnlyOnce) {
    const MonotonicInstant at(5'000'000'000);
    DisplaySoundFlowState state(SoundPlayoutMargin(LinkKind::wifi), at);
    // The ignored packet leaves no trace: the same sequence number starts the output as soon as
    // the state runs.
    EXPECT_EQ(state.packetArrived(arrivalOf(0, false), std::nullopt, at), DisplaySoundEffects{});
    state.phase = DisplaySoundFlowState::Phase::running;
    EXPECT_TRUE(state.packetArrived(arrivalOf(0, false), std::nullopt, at).startsOutput);
    const DisplaySoundEffects paused = state.pause(true);
    EXPECT_TRUE(paused.flushes);
    EXPECT_TRUE(paused.stopsOutput);
    EXPECT_EQ(paused.clockLoop, TimerRequest::cancel());
    EXPECT_EQ(state.pause(true), DisplaySoundEffects{});
    // Resuming returns no effects of its own; the output starts again when a packet arrives.
    EXPECT_EQ(state.pause(false), DisplaySoundEffects{});
    // Only the first end() returns a value. After it, pausing changes nothing either.
    ASSERT_TRUE(state.end(std::nullopt).has_value());
    EXPECT_FALSE(state.end(std::nullopt).has_value());
    EXPECT_EQ(state.pause(true), DisplaySoundEffects{});
}

TEST(DisplaySoundFlowState, AClockOffsetThatAppearsDropsTheArrivalMappingAndOneThatOnlyChangesDoesNot) {
    const MonotonicInstant at(5'000'000'000);
    DisplaySoundFlowState state(SoundPlayoutMargin(LinkKind::ethernet), at);
    state.phase = DisplaySoundFlowState::Phase::running;
    state.packetArrived(arrivalOf(0, false), std::nullopt, at);
    // Without a clock offset the state has only arrival times to place packets by, and it takes
    // the mapping from the first packet.
    ASSERT_TRUE(state.arrivalMapping.has_value());
    state.latestTarget = TimeSpan::milliseconds(50L);
    // Going from no offset to a first one changes how packets are placed, so the mapping learned
    // from arrivals goes, and with it the target computed last.
    state.clockOffsetChanged(ClockOffsetEstimate{TimeSpan::milliseconds(3L), TimeSpan::milliseconds(1L)});
    EXPECT_FALSE(state.arrivalMapping.has_value());
    EXPECT_FALSE(state.latestTarget.has_value());
    // Set again so that its survival can be seen: moving from 3 ms to 4 ms only adjusts an offset
    // already in use.
    state.latestTarget = TimeSpan::milliseconds(50L);
    EXPECT_EQ(state.clockOffsetChanged(ClockOffsetEstimate{TimeSpan::milliseconds(4L), TimeSpan::milliseconds(1L)}),
              DisplaySoundEffects{});
    EXPECT_TRUE(state.latestTarget.has_value());
}

TEST(DisplaySoundFlowState, APacketEarlierThanTheArrivalMappingPredictsRenewsIt) {
    const MonotonicInstant at(5'000'000'000);
    DisplaySoundFlowState state(SoundPlayoutMargin(LinkKind::ethernet), at);
    state.phase = DisplaySoundFlowState::Phase::running;
    state.packetArrived(arrivalOf(0, false), std::nullopt, at);
    const auto first = *state.arrivalMapping;
    // The mapping from packet 0 foretells packet 1 at 20 ms and packet 2 at 40 ms. The first comes
    // at 25 ms and leaves the mapping alone; the second comes at 30 ms and replaces it with one
    // made from its own capture and arrival.
    state.packetArrived(arrivalOf(1, false), std::nullopt, at + TimeSpan::milliseconds(25L)); // 5 ms late
    EXPECT_EQ(*state.arrivalMapping, first);
    state.packetArrived(arrivalOf(2, false), std::nullopt, at + TimeSpan::milliseconds(30L)); // 10 ms early
    EXPECT_EQ(*state.arrivalMapping,
              SoundClockMapping::arrival(arrivalOf(2, false).capture, at + TimeSpan::milliseconds(30L)));
}

/// A sound output as the flow state sees it through its readings: the frames written, an output
/// that runs from `runsFrom` on (however much earlier it was started: a suspended sink, a device
/// still opening) and then takes 48 frames a millisecond times `speed` from where its start left
/// the timeline, 40 ms of them handed to its server ahead of the render point; a trim skips frames
/// there and an insert holds them back.
struct ScriptedOutput {
    // 40 ms at 48 frames a millisecond, the same span as the latency below.
    static constexpr std::int64_t handedFrames = 1'920;
    static constexpr TimeSpan latency = TimeSpan::milliseconds(40L);

    std::optional<MonotonicInstant> runsFrom;
    double speed = 1.0;
    bool started = false;
    std::int64_t startPosition = 0;
    std::int64_t rendered = 0; // frames taken before the current speed held
    MonotonicInstant speedSince;
    std::int64_t skipped = 0;
    std::int64_t writeEnd = 0;
    std::optional<std::int64_t> soundFrom;
    std::int64_t trimmedFrames = 0;
    std::vector<std::uint32_t> written;

    // Being started is not yet running: between the start and runsFrom the output takes no frames,
    // and its readings carry no render point.
    bool runs(MonotonicInstant now) const { return started && runsFrom && now >= *runsFrom; }
    std::int64_t renderPosition(MonotonicInstant now) const {
        // Needs runsFrom to hold a value. Time counts from the later of the start of the run and
        // the last change of speed. 10 ms into a first run at speed 1 the position is 0 + 1,920 +
        // 0 + 0 + 480 = 2,400.
        const MonotonicInstant since = std::max(*runsFrom, speedSince);
        return startPosition + handedFrames + rendered + skipped +
               std::llround((now - since).seconds() * 48'000 * speed);
    }
    void changeSpeed(double to, MonotonicInstant now) {
        // Banks the frames taken so far, so the position does not jump when the speed changes. It
        // has to come first, since renderPosition still needs the old speed and the old
        // speedSince.
        rendered = renderPosition(now) - startPosition - handedFrames - skipped;
        speedSince = now;
        speed = to;
    }
    SoundPlayerReading reading(MonotonicInstant now) const {
        SoundPlayerReading reading;
        // Counts queued sound without the gap ahead of it: with sound from 2,880 to 3,840 and the
        // render position at 1,920, 960 frames are queued and not 1,920. Once the output has run
        // past the last write the difference is negative and reads as 0.
        const std::int64_t from = runs(now) ? std::max(renderPosition(now), soundFrom.value_or(0)) : soundFrom.value_or(0);
        reading.queuedFrames = soundFrom ? std::max<std::int64_t>(0, writeEnd - from) : 0;
        if (runs(now)) {
            reading.render = SoundRenderPoint{now, renderPosition(now), latency};
        }
        return reading;
    }
    void perform(const DisplaySoundEffects& effects, std::uint32_t sequence) {
        // Comes before a start, which sets the skipped frames back to zero. A trim moves the
        // render position forward and an insert moves it back, but only trims add to
        // trimmedFrames.
        if (effects.correction && effects.correction->adjustment) {
            const SoundTimelineAdjustment& adjustment = *effects.correction->adjustment;
            const bool trims = adjustment.kind == SoundTimelineAdjustment::Kind::trim;
            skipped += trims ? adjustment.frames : -adjustment.frames;
            trimmedFrames += trims ? adjustment.frames : 0;
        }
        if (effects.startsOutput) {
            started = true;
            // Read before the write below moves writeEnd, so the start gap lies ahead of the
            // output. A first start begins at 0 and its packet ends at 3,840; with the write done
            // first, the output would begin at 3,840, behind the packet it should play.
            startPosition = writeEnd;
            rendered = skipped = 0;
        }
        if (effects.write) {
            // Keeps the first position ever written, also across a stop and a new start.
            soundFrom = soundFrom.value_or(*effects.write);
            writeEnd = std::max(writeEnd, *effects.write + packetFrames);
            written.push_back(sequence);
        }
        if (effects.stopsOutput) {
            started = false;
            // An output that is started again stays silent until the script sets a new instant for
            // it.
            runsFrom.reset();
        }
    }
};

/// Plays a script millisecond by millisecond: each packet at its arrival instant (with a reading
/// when the flow asks for one) and a clock tick every 250 ms while the output runs.
struct FlowScript {
    DisplaySoundFlowState state;
    ScriptedOutput output;
    MonotonicInstant now;
    std::optional<MonotonicInstant> nextTick;

    FlowScript(std::optional<ClockOffsetEstimate> offset, MonotonicInstant from)
        : state(SoundPlayoutMargin(LinkKind::ethernet), from), now(from) {
        state.phase = DisplaySoundFlowState::Phase::running;
        // Given before the first packet, so the whole script runs with one way of placing packets;
        // no offset means placement by arrival.
        state.clockOffsetChanged(offset);
    }
    DisplaySoundEffects packet(std::uint32_t sequence) {
        const DisplaySoundArrival arrival = arrivalOf(sequence, false);
        const auto reading = state.needsReading(arrival.facts) ? std::optional(output.reading(now)) : std::nullopt;
        const DisplaySoundEffects effects = state.packetArrived(arrival, reading, now);
        output.perform(effects, sequence);
        follow(effects.clockLoop);
        return effects;
    }
    void follow(const TimerRequest& request) {
        // A default request leaves the pending tick as it is. Anything else but a cancel sets the
        // next tick one interval from now, replacing a pending one.
        if (request == TimerRequest::cancel()) {
            nextTick.reset();
        } else if (request != TimerRequest{}) {
            nextTick = now + DisplaySoundFlowState::clockLoopInterval;
        }
    }
    /// Runs until `until`, with packet `sequence` arriving at `arrivals(sequence)` for each of
    /// `first` to `last`.
    void run(MonotonicInstant until, std::uint32_t first, std::uint32_t last,
             const std::function<MonotonicInstant(std::uint32_t)>& arrivals) {
        std::uint32_t next = first;
        // Ends with the time 1 ms past the limit, so a second run goes on from there without
        // repeating a millisecond. Several packets can fall due in one step, as in a burst, and
        // they go before a tick due in the same step.
        for (; now <= until; now = now + TimeSpan::milliseconds(1L)) {
            while (next <= last && arrivals(next) <= now) {
                packet(next++);
            }
            if (nextTick && *nextTick <= now) {
                // Cleared before the tick, so the loop lapses unless the tick's own effects arm it
                // again.
                nextTick.reset();
                const DisplaySoundEffects effects = state.clockTick(output.reading(now), now);
                // The sequence number matters only for effects that write a packet; it is recorded
                // nowhere else.
                output.perform(effects, 0);
                follow(effects.clockLoop);
            }
        }
    }
};

MonotonicInstant captureOf(std::uint32_t sequence) { return arrivalOf(sequence, false).capture; }

// An output that runs 300 ms after it was started (a suspended sink resuming, a device opening):
// everything sent meanwhile waited in the queue and is played, all of it and once; only silence
// ahead of the first frames is trimmed. The wait is no start-up of the output either: the next
// start after the idle stop leaves its whole margin as the gap before its first frames.
TEST(DisplaySoundFlowState, AnOutputThatRunsLateDelaysTheSoundInsteadOfTrimmingIt) {
    const struct {
        const char* name;
        std::optional<ClockOffsetEstimate> offset;
    } cases[] = {
        {"placed by arrival", std::nullopt},
        {"with the computer's clock", ClockOffsetEstimate{TimeSpan::zero, TimeSpan::milliseconds(1L)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto arrival = [](std::uint32_t sequence) { return captureOf(sequence) + TimeSpan::milliseconds(5L); };
        FlowScript script(c.offset, arrival(0));
        script.output.runsFrom = arrival(0) + TimeSpan::milliseconds(300L);
        constexpr std::uint32_t lastLoud = 99; // 2 s of sound
        // The 6 s after the last packet leave room for the stop after 5 s without sound.
        script.run(arrival(lastLoud) + TimeSpan::seconds(6L), 0, lastLoud, arrival);
        EXPECT_FALSE(script.output.started) << "the output never stopped for idleness";
        EXPECT_EQ(script.output.written.size(), std::size_t{lastLoud + 1}) << "packets were dropped";
        // The 2,880 frames of silence ahead of the first packet may be trimmed; a larger sum would
        // mean that sound was lost.
        EXPECT_LE(script.output.trimmedFrames, startGapFrames) << "sound was trimmed, not only the gap before it";

        const std::int64_t end = script.output.writeEnd;
        // The stop cleared this instant, and now the output runs the moment it is started. The
        // script stands at 8.986 s, close to the 9 s at which packet 400 was captured.
        script.output.runsFrom = script.now;
        const DisplaySoundEffects again = script.packet(400);
        ASSERT_TRUE(again.startsOutput);
        ASSERT_TRUE(again.write.has_value());
        EXPECT_EQ(*again.write - end, DisplaySoundFlowState::format.frames(script.state.margin.margin))
            << "the wait for the output was taken for its start-up";
    }
}

// Packets that waited before the stream could start (a slow start of the display's side) arrive
// in a burst: the first is placed as if on time and the others, which come ever earlier than it
// foretold, behind it. They are played, not trimmed as a backlog. A queue that grows later (an
// output 2 % slow, with no clock of the computer's to correct it) is still trimmed.
TEST(DisplaySoundFlowState, FirstPacketsThatCameLateArePlayedAndOnlyALaterBacklogIsTrimmed) {
    // The delay shrinks from 200 ms for packet 0 to 10 ms for packet 10, which is captured at 200
    // ms and arrives at 210 ms counted from the first capture. From packet 11 on it stays at 10
    // ms.
    const auto arrival = [](std::uint32_t sequence) {
        const MonotonicInstant first = captureOf(0) + TimeSpan::milliseconds(200L);
        return sequence <= 10 ? first + TimeSpan::milliseconds(std::int64_t{sequence})
                              : captureOf(sequence) + TimeSpan::milliseconds(10L);
    };
    FlowScript script(std::nullopt, arrival(0));
    script.output.runsFrom = arrival(0);
    script.output.speedSince = arrival(0);
    constexpr std::uint32_t lastLoud = 499; // 10 s of sound
    script.run(arrival(150), 0, lastLoud, arrival);
    // Packets 0 to 150, including the one that arrives exactly at the limit of the run.
    EXPECT_EQ(script.output.written.size(), std::size_t{151});
    EXPECT_LE(script.output.trimmedFrames, startGapFrames) << "the late first packets were trimmed";

    // At this speed the output falls 20 ms behind in each second. Over the 349 packets left, about
    // 7 s, that would grow to about 140 ms or 6,700 frames if nothing were trimmed.
    script.output.changeSpeed(0.98, script.now);
    script.run(arrival(lastLoud), 151, lastLoud, arrival);
    EXPECT_EQ(script.output.written.size(), std::size_t{lastLoud + 1});
    EXPECT_GT(script.output.trimmedFrames, startGapFrames) << "the backlog of a slow output was never trimmed";
}

} // namespace
} // namespace ov::testing::display_sound_pipeline_test
