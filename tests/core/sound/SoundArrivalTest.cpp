/*
 * Checks the rules that decide what happens to sound packets as they arrive, when an idle stream
 * stops, and where quiet sound may be cut. Most arrival tests are transcripts: one classifier
 * takes the packets in order, and each verdict depends on the sequence number, next frame and
 * pending fade that earlier packets left behind. Steps therefore cannot be reordered or removed
 * alone. Other tests read the classifier's state directly or pin the coding tokens and rates.
 */
#include "core/sound/SoundArrival.h"
#include "core/sound/SoundCoding.h"
#include "core/sound/SoundIdleRule.h"
#include "core/sound/SoundNearSilence.h"

#include <gtest/gtest.h>

#include <vector>

namespace ov::sound_arrival_test {
namespace {

using Verdict = SoundArrivalVerdict;

// Each packet holds 240 frames, so the next one in order starts 240 later. The frame positions in
// the transcripts build on this number.
SoundPacketFacts packet(std::uint32_t sequence, std::int64_t firstFrame, std::uint64_t generation = 1) {
    return {SoundStreamGeneration(generation), {sequence}, firstFrame, 240, false, false};
}
SoundPacketFacts silence(std::uint32_t sequence, std::int64_t firstFrame) {
    auto p = packet(sequence, firstFrame);
    p.isSilence = true;
    return p;
}
SoundPacketFacts discontinuous(std::uint32_t sequence, std::int64_t firstFrame) {
    auto p = packet(sequence, firstFrame);
    p.isDiscontinuous = true;
    return p;
}

// The earliest value is the first frame that can still be played; without one, no packet in these
// transcripts is late.
struct Step {
    SoundPacketFacts packet;
    std::optional<std::int64_t> earliest;
    Verdict verdict;
};

// One classifier serves the whole transcript, so a wrong verdict early on can also make later
// steps fail. The step index in the message helps to find the first one.
void runTranscript(const std::vector<Step>& steps) {
    SoundArrival arrival;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(arrival.classify(steps[i].packet, steps[i].earliest), steps[i].verdict) << "step " << i;
    }
}

TEST(SoundArrivalTest, InOrderGapsRepeatsAndGenerations) {
    // Packet 78 ends at frame 480 and 81 starts at 960, so the gap is 480 frames. Packet 81 ends
    // at 1200 but 83 starts at 1100, and the gap is held at 0 instead of going negative. The
    // generation is compared before the number, which is why 84 is stale although it is the one
    // expected.
    runTranscript({
        {packet(77, 0), std::nullopt, Verdict::newGeneration()},
        {packet(78, 240), std::nullopt, Verdict::play(false)},
        {packet(78, 240), std::nullopt, Verdict::stale()},
        {packet(81, 960), std::nullopt, Verdict::afterGap(480)},
        {packet(83, 1'100), std::nullopt, Verdict::afterGap(0)}, // overlaps the previous end
        {packet(90, 0, 0), std::nullopt, Verdict::stale()},      // older generation
        {packet(84, 1'340, 0), std::nullopt, Verdict::stale()},  // even with the expected number
        {packet(5, 0, 2), std::nullopt, Verdict::newGeneration()},
        {packet(6, 240, 2), std::nullopt, Verdict::play(false)},
    });
}

TEST(SoundArrivalTest, LatePacketMakesTheNextFadeInUnlessSilenceOrDiscontinuityIntervene) {
    // Packet 2 covers frames 240 to 479 while playback has reached 480, so it is late. It still
    // counts as received: packet 3 is no gap, but it fades in. Silence, or the new anchor at frame
    // 5000, uses up the pending fade, so the packets after them play without one.
    runTranscript({
        {packet(1, 0), std::nullopt, Verdict::newGeneration()},
        {packet(2, 240), 480, Verdict::late()},
        {packet(3, 480), 480, Verdict::play(true)},
        {packet(4, 720), 1'000, Verdict::late()},
        {silence(5, 960), std::nullopt, Verdict::silence()},
        {packet(6, 1'200), std::nullopt, Verdict::play(false)},
        {packet(7, 1'440), 2'000, Verdict::late()},
        {discontinuous(8, 5'000), std::nullopt, Verdict::anchor()},
        {packet(9, 5'240), std::nullopt, Verdict::play(false)},
    });
}

TEST(SoundArrivalTest, SequenceNumbersWrapAround) {
    // After 4294967295 comes 0 without a gap. Packet 0 ends at frame 720, so packet 5 at 1680
    // follows a gap of 960.
    runTranscript({
        {packet(4'294'967'294, 0), std::nullopt, Verdict::newGeneration()},
        {packet(4'294'967'295, 240), std::nullopt, Verdict::play(false)},
        {packet(0, 480), std::nullopt, Verdict::play(false)},
        {packet(5, 1'680), std::nullopt, Verdict::afterGap(960)},
        // Delayed packets from before the wrap are still older than the expected number 6.
        {packet(4'294'967'295, 240), std::nullopt, Verdict::stale()},
        {packet(4'294'967'290, 0), std::nullopt, Verdict::stale()},
        {packet(6, 1'920), std::nullopt, Verdict::play(false)},
    });
}

TEST(SoundArrivalTest, AJumpFartherThanAnyDelayIsAGapAndSequencingStartsAfresh) {
    // Serial-number order alone reads a forward jump of more than 2^31 as a packet from the past,
    // and so would every packet after it: the sound would stay silent.
    constexpr std::uint32_t halfRange = 0x8000'0000U;
    // Number 11 is expected and the next frame is 240, so the jump to frame 960 is a gap of 720.
    // The second jump adds three thousand million and wraps, but its frame is the expected 1440,
    // so its gap is 0. The packet after each jump plays normally, which shows that the expected
    // number moved along.
    runTranscript({
        {packet(10, 0), std::nullopt, Verdict::newGeneration()},
        {packet(11 + halfRange + 5, 960), std::nullopt, Verdict::afterGap(720)},
        {packet(12 + halfRange + 5, 1'200), std::nullopt, Verdict::play(false)},
        // Across the wrap as well.
        {packet(12 + halfRange + 5 + 3'000'000'000U, 1'440), std::nullopt, Verdict::afterGap(0)},
        {packet(13 + halfRange + 5 + 3'000'000'000U, 1'680), std::nullopt, Verdict::play(false)},
    });
    // A packet delayed by up to the stale window is still stale; one number more is a jump back.
    const std::uint32_t window = SoundArrival::staleWindow;
    // The first packet makes window + 101 the expected number. 101 is then exactly one window
    // behind and stale, while 100 is one farther and restarts the sequence, so 101 is accepted the
    // second time.
    runTranscript({
        {packet(window + 100, 0), std::nullopt, Verdict::newGeneration()},
        {packet(101, 240), std::nullopt, Verdict::stale()},
        {packet(100, 240), std::nullopt, Verdict::afterGap(0)},
        {packet(101, 480), std::nullopt, Verdict::play(false)},
    });
}

// An empty buffer is no fault while silence is being sent, so underruns count only after a packet
// with sound. A late packet carries sound too and turns counting back on.
TEST(SoundArrivalTest, UnderrunCountingFollowsSilence) {
    SoundArrival arrival;
    arrival.classify(silence(1, 0), std::nullopt);
    EXPECT_FALSE(arrival.countsUnderruns) << "a generation that begins with silence";
    arrival.classify(packet(2, 240), std::nullopt);
    EXPECT_TRUE(arrival.countsUnderruns);
    arrival.classify(silence(3, 480), std::nullopt);
    EXPECT_FALSE(arrival.countsUnderruns);
    arrival.classify(packet(4, 720), 1'000);
    EXPECT_TRUE(arrival.countsUnderruns) << "a late packet counts";
}

TEST(SoundArrivalTest, NextFrameSaturatesAndIgnoresNegativeCounts) {
    SoundArrival arrival;
    // Ten frames below the maximum, 240 more would overflow a signed integer, which is undefined
    // in C++. The position stops at the maximum instead.
    auto p = packet(1, std::numeric_limits<std::int64_t>::max() - 10);
    arrival.classify(p, std::nullopt);
    EXPECT_EQ(arrival.nextFrame, std::numeric_limits<std::int64_t>::max());
    auto negative = packet(2, 100);
    // A negative count is taken as zero, so the next frame is the packet's own first frame, 100,
    // and not 95.
    negative.frames = -5;
    arrival.classify(negative, std::nullopt);
    EXPECT_EQ(arrival.nextFrame, 100);
}

TEST(SoundCodingTest, TokensAndRates) {
    EXPECT_EQ(toToken(SoundCoding::pcm16), "pcm");
    EXPECT_EQ(fromToken<SoundCoding>("opus"), SoundCoding::opus);
    // The stored token is pcm; the enumerator's name is not accepted in its place.
    EXPECT_EQ(fromToken<SoundCoding>("pcm16"), std::nullopt);
    EXPECT_EQ(SoundCodingFacts::streamRate(SoundCoding::pcm16), BitRate(1'622'400));
    EXPECT_EQ(SoundCodingFacts::streamRate(SoundCoding::opus), BitRate(139'200));
}

// Both calls change the rule. soundArrived answers true only when it starts the stream, and
// stopDue only once, after which the deadline is cleared and the next sound starts again. A caller
// that drops a true answer will not get it a second time.
TEST(SoundIdleRuleTest, StartsOnSoundAndStopsOnceAfterFiveQuietSeconds) {
    SoundIdleRule rule;
    const MonotonicInstant t0(1'000'000'000);
    EXPECT_FALSE(rule.stopDue(t0));
    EXPECT_TRUE(rule.soundArrived(t0));
    EXPECT_FALSE(rule.soundArrived(t0));
    EXPECT_EQ(rule.stopsAt(), t0 + TimeSpan::seconds(std::int64_t{5}));
    EXPECT_FALSE(rule.stopDue(t0 + TimeSpan(4'999'999'999)));
    EXPECT_TRUE(rule.stopDue(t0 + TimeSpan::seconds(std::int64_t{5})));
    EXPECT_FALSE(rule.stopDue(t0 + TimeSpan::seconds(std::int64_t{6})));
    EXPECT_EQ(rule.stopsAt(), std::nullopt);
    EXPECT_TRUE(rule.soundArrived(t0 + TimeSpan::seconds(std::int64_t{7})));

    SoundIdleRule nearTheEnd;
    // Five seconds after this instant do not fit into 64 bits. A wrapped deadline would be
    // 4999999998, long past, and the stream would stop at once. The deadline is held at the
    // largest instant instead.
    const MonotonicInstant last(std::numeric_limits<std::uint64_t>::max() - 1);
    nearTheEnd.soundArrived(last);
    EXPECT_FALSE(nearTheEnd.stopDue(last));
    EXPECT_TRUE(nearTheEnd.stopDue(MonotonicInstant(std::numeric_limits<std::uint64_t>::max())));
}

// Writes each sample as 16 bits with the low byte first, so 27 becomes 1B 00 and -10 becomes F6
// FF. Going through the unsigned type keeps the shift free of sign bits.
std::vector<std::byte> samples(std::initializer_list<int> values) {
    std::vector<std::byte> bytes;
    for (int v : values) {
        const auto u = static_cast<std::uint16_t>(static_cast<std::int16_t>(v));
        bytes.push_back(static_cast<std::byte>(u & 0xFF));
        bytes.push_back(static_cast<std::byte>(u >> 8));
    }
    return bytes;
}

TEST(SoundNearSilenceTest, CutNeedsQuietSamplesAndAMatchingJoin) {
    struct Case {
        std::vector<std::byte> bytes;
        bool allowed;
        const char* why;
    };
    // Samples alternate between left and right. In the third row the peak of 64 is still allowed,
    // and first and last frame differ by 10 on the left and 16 on the right. The next row differs
    // by 17 on the left and is refused. In the last row the 40 has no partner, so the join is
    // checked against the whole frame before it.
    const Case cases[] = {
        {samples({0, 0}), false, "a single stereo frame"},
        {samples({0, 0, 0, 0, 0, 0}), true, "all zero"},
        {samples({10, -10, 64, -64, 20, 6}), true, "within peak, joins within 16"},
        {samples({10, -10, 0, 0, 27, -10}), false, "first and last differ by 17"},
        {samples({0, 0, 65, 0, 0, 0}), false, "a sample above the peak"},
        {samples({0, 0, 0, 0, 0, 0, 40}), true, "a trailing partial frame is not the last frame"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SoundNearSilence::allowsCut(c.bytes, SoundFormat::wire), c.allowed) << c.why;
    }
    // With zero channels there is no frame to compare, so the answer is no, even for silent
    // samples.
    EXPECT_FALSE(SoundNearSilence::allowsCut(samples({0, 0, 0}), SoundFormat{48'000, 0}));
}

} // namespace
} // namespace ov::sound_arrival_test
