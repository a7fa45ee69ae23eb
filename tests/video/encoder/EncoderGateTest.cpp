/*
 * Follows frames through the encoder gate: admission hands out a token, submission ties the token
 * to a session serial, and claiming takes the pending record out once, after which a success,
 * failure or drop is recorded. An epoch has to be begun before frames are admitted, and install
 * makes its serial the live session. The failure budget outlasts a recreated session, so a first
 * run of failures asks for a new session and a second one ends the work. Instants are passed in,
 * so no test has to wait.
 */
#include "video/encoder/EncoderGate.h"

#include "video/surface/DisplaySurface.h"

#include <gtest/gtest.h>

#include <limits>

namespace ov::video::encoder_gate_test {
namespace {

// Converts to nanoseconds, so 1100 becomes 1,100,000,000. Arguments must not be negative, since
// the cast to unsigned would wrap them.
MonotonicInstant gateInstant(std::int64_t milliseconds) {
    return MonotonicInstant(static_cast<std::uint64_t>(milliseconds) * 1000000u);
}

// The default raster equals that of the surface in PreparedGate; with another size its frames
// would be refused as a size mismatch.
CompressionSettings gateSettings(PixelSize raster = {320, 240}) {
    return CompressionSettings::make(CompressedCodec::h264, raster, BitRate::megabitsPerSecond(2), FrameRate{30}, true,
                                     ColourTags::desktop, false);
}

CapturedFrame gateFrame(std::uint64_t sequence) {
    CapturedFrame frame;
    frame.sequence = FrameSequenceNumber(sequence);
    frame.generation = CaptureGeneration(2);
    return frame;
}

// A gate with its first epoch begun and the session installed. A test that begins another epoch
// and goes on submitting must store the new serial here, because submitted() marks frames with it.
struct PreparedGate {
    EncoderGate gate;
    std::shared_ptr<DisplaySurface> surface = DisplaySurface::make(SurfacePixelFormat::nv12VideoRange, 320, 240).surface;
    std::uint64_t serial = 0;

    PreparedGate() {
        serial = gate.beginEpoch(gateSettings(), DeliveryTarget{});
        gate.install(serial);
    }
    /// Admits a frame and submits it to the live session; answers its claimed pending record.
    PendingFrame submitted(std::uint64_t sequence, std::int64_t atMs = 0) {
        // Admission has to succeed here, as std::get throws on a refusal. Marking comes before
        // claiming because a claimed record is no longer pending, and the serial could not be
        // attached to it afterwards.
        const auto admission = gate.admit(gateFrame(sequence), {}, surface.get(), gateInstant(atMs));
        const auto token = std::get<EncodeAdmission::Accepted>(admission.value).token;
        gate.markSubmitted(token, serial);
        return *gate.claim(token);
    }
    std::optional<GateFailureOutcome> fail(std::uint64_t sequence, bool hung = false) {
        return gate.recordFailure(submitted(sequence), {EncoderFailureKind::outputRejected, -1}, hung, gateInstant(0));
    }
};

// An empty outcome, which the gate gives for a failure it does not count, reads as false here and
// in ends().
bool recreates(const std::optional<GateFailureOutcome>& outcome) {
    return outcome && std::holds_alternative<EncoderFailureAction::RecreateSession>(outcome->action.value);
}
bool ends(const std::optional<GateFailureOutcome>& outcome) {
    return outcome && std::holds_alternative<EncoderFailureAction::EndSession>(outcome->action.value);
}

TEST(EncoderGateTest, AdmissionRefusesInOrderAndHandsOutTokensFromOne) {
    EncoderGate gate;
    auto nv12 = DisplaySurface::make(SurfacePixelFormat::nv12VideoRange, 320, 240).surface;
    auto small = DisplaySurface::make(SurfacePixelFormat::nv12VideoRange, 160, 120).surface;
    auto bgra = DisplaySurface::make(SurfacePixelFormat::bgra, 320, 240).surface;
    using Case = EncodeDropReason::Case;
    // An accepted frame becomes an empty optional, which equals no Case, so an unexpected
    // acceptance fails the comparison instead of throwing.
    const auto refusal = [&](const PixelBuffer* surface) {
        const auto admission = gate.admit(gateFrame(1), {}, surface, gateInstant(0));
        return admission.isAccepted() ? std::optional<Case>{} : std::get<EncodeDropReason>(admission.value).which;
    };
    EXPECT_EQ(refusal(nv12.get()), Case::notPrepared);
    gate.beginEpoch(gateSettings(), DeliveryTarget{});
    EXPECT_EQ(refusal(nullptr), Case::surfaceUnavailable);
    // The two surfaces have one flaw each: the small one has the right format and the bgra one the
    // right size, so the expected reason is unambiguous.
    EXPECT_EQ(refusal(small.get()), Case::sizeMismatch);
    EXPECT_EQ(refusal(bgra.get()), Case::unsupportedPixelFormat);

    const auto first = gate.admit(gateFrame(5), {}, nv12.get(), gateInstant(0));
    ASSERT_TRUE(first.isAccepted());
    // Token 1 also shows that the four refusals before it used up no tokens.
    EXPECT_EQ(std::get<EncodeAdmission::Accepted>(first.value).token, 1u);
    // Jumps to the largest 64-bit value so that the following admission overflows the counter.
    // After the wrap 0 is not handed out and 1 is taken, which leaves 2.
    gate.setNextToken(std::numeric_limits<std::uint64_t>::max());
    const auto last = gate.admit(gateFrame(6), {}, nv12.get(), gateInstant(0));
    const auto wrapped = gate.admit(gateFrame(7), {}, nv12.get(), gateInstant(0));
    EXPECT_EQ(std::get<EncodeAdmission::Accepted>(last.value).token, std::numeric_limits<std::uint64_t>::max());
    // Token 1 is still pending from the first admission: the wrap skips it and loses no frame.
    EXPECT_EQ(std::get<EncodeAdmission::Accepted>(wrapped.value).token, 2u);
    EXPECT_EQ(gate.claim(1)->sequence, FrameSequenceNumber(5));
    EXPECT_EQ(gate.claim(2)->sequence, FrameSequenceNumber(7));
}

TEST(EncoderGateTest, ASuccessEndsTheRunAndThirtyFailuresRecreateOnceThenSpendTheBudget) {
    PreparedGate prepared;
    for (std::uint64_t i = 0; i < 29; ++i) {
        EXPECT_FALSE(recreates(prepared.fail(i)));
    }
    prepared.gate.recordSuccess(prepared.submitted(100));
    EXPECT_EQ(prepared.gate.budget().consecutiveFailures(), 0);
    // An early recreation would show although this loop checks nothing: the session would be
    // abandoned and the failure after the loop would give no outcome.
    for (std::uint64_t i = 0; i < 29; ++i) {
        prepared.fail(i);
    }
    EXPECT_TRUE(recreates(prepared.fail(30)));
    // Serial 0 means that no session is live. The epoch stays prepared, so frames are still
    // admitted, and the next failure can be submitted under the old serial.
    EXPECT_EQ(prepared.gate.currentSerial(), 0u);
    // Failures of the abandoned session no longer count.
    EXPECT_FALSE(prepared.fail(31).has_value());

    // Installing within the same epoch starts the run of failures afresh but keeps the recreation
    // already spent, so thirty more failures end the session instead of recreating it.
    prepared.gate.install(prepared.serial);
    for (std::uint64_t i = 0; i < 29; ++i) {
        EXPECT_FALSE(ends(prepared.fail(i)));
    }
    EXPECT_TRUE(ends(prepared.fail(60)));
    EXPECT_TRUE(prepared.gate.isSpent());
    EXPECT_FALSE(prepared.gate.liveConfiguration().has_value());
    const auto refused = prepared.gate.admit(gateFrame(61), {}, prepared.surface.get(), gateInstant(0));
    EXPECT_EQ(std::get<EncodeDropReason>(refused.value).which, EncodeDropReason::Case::notPrepared);

    // Only a new session clears the spent budget.
    prepared.serial = prepared.gate.beginEpoch(gateSettings(), DeliveryTarget{});
    prepared.gate.install(prepared.serial);
    EXPECT_FALSE(prepared.gate.isSpent());
    EXPECT_EQ(prepared.gate.budget().sessionRecreations(), 0);
}

TEST(EncoderGateTest, AHungSessionIsRecreatedAtOnceAndSpendsTheBudgetTheSecondTime) {
    PreparedGate prepared;
    // A hung session does not wait for a run of thirty; one failure is enough.
    EXPECT_TRUE(recreates(prepared.fail(1, true)));
    prepared.gate.install(prepared.serial);
    EXPECT_TRUE(ends(prepared.fail(2, true)));
}

TEST(EncoderGateTest, RateControlSkipsCountWithoutTheFailureLog) {
    PreparedGate prepared;
    std::optional<GateFailureOutcome> outcome;
    for (std::uint64_t i = 0; i < 30; ++i) {
        // A skipped frame gives an outcome without a log entry, yet it lengthens the same kind of
        // run, and the thirtieth in a row asks for a new session.
        outcome = prepared.gate.recordDroppedFrame(prepared.submitted(i));
        ASSERT_TRUE(outcome);
        EXPECT_FALSE(outcome->log.has_value());
    }
    EXPECT_TRUE(recreates(outcome));
}

TEST(EncoderGateTest, OverdueFramesAreClaimedOnceAndOneCheckCoversAllPending) {
    PreparedGate prepared;
    auto& gate = prepared.gate;
    gate.admit(gateFrame(1), {}, prepared.surface.get(), gateInstant(100));
    gate.admit(gateFrame(2), {}, prepared.surface.get(), gateInstant(400));
    // The check is set for the oldest frame: admitted at 100 ms, due 1000 ms later. Time counts
    // from admission, as neither frame was marked submitted. While a check is armed, a second call
    // gives nothing, so the caller schedules one timer.
    EXPECT_EQ(gate.armOverdueCheck(), gateInstant(1100));
    EXPECT_FALSE(gate.armOverdueCheck().has_value());

    // Frame 1 has waited exactly 1000 ms, which already counts as overdue; frame 2 has waited 700
    // ms and stays pending. The claim also disarms the check, so the next one can be set for 400 +
    // 1000 = 1400.
    const auto overdue = gate.claimOverdue(gateInstant(1100));
    ASSERT_EQ(overdue.size(), 1u);
    EXPECT_EQ(overdue[0].sequence, FrameSequenceNumber(1));
    // The output that arrives later for the answered frame finds nothing to answer.
    EXPECT_FALSE(gate.claim(1).has_value());
    EXPECT_EQ(gate.armOverdueCheck(), gateInstant(1400));
    gate.claimOverdue(gateInstant(1400));
    EXPECT_FALSE(gate.armOverdueCheck().has_value());
}

TEST(EncoderGateTest, AnswersOfEarlierPreparationsDropAndAfterInvalidateAreSuppressed) {
    PreparedGate prepared;
    auto& gate = prepared.gate;
    const auto before = prepared.submitted(1);
    EXPECT_EQ(gate.verdict(before), DeliveryVerdict::deliver);
    // The record was claimed before the epoch changed, yet its verdict changes with the gate. It
    // therefore has to be asked for at delivery and not remembered from the claim.
    gate.beginEpoch(gateSettings(), DeliveryTarget{});
    EXPECT_EQ(gate.verdict(before), DeliveryVerdict::deliverAsDrop);
    gate.invalidate();
    EXPECT_EQ(gate.verdict(before), DeliveryVerdict::suppress);
    EXPECT_FALSE(gate.liveConfiguration().has_value());
}

TEST(EncoderGateTest, RetuningNeedsALivePreparationAndTheSameSession) {
    EncoderGate gate;
    EXPECT_FALSE(gate.canRetune(gateSettings()));
    gate.beginEpoch(gateSettings(), DeliveryTarget{});
    // Going from 2 to 3 Mbit/s keeps the session, while another raster needs a new one and cannot
    // be retuned.
    EXPECT_TRUE(gate.canRetune(*gateSettings().replacingAverageBitRate(BitRate::megabitsPerSecond(3))));
    EXPECT_FALSE(gate.canRetune(gateSettings({640, 480})));
}

TEST(EncoderGateTest, ClaimAllTakesOnlyTheFramesOfOneSession) {
    PreparedGate prepared;
    auto& gate = prepared.gate;
    const auto a = gate.admit(gateFrame(1), {}, prepared.surface.get(), gateInstant(0));
    gate.admit(gateFrame(2), {}, prepared.surface.get(), gateInstant(0));
    // Only the first frame is tied to the session. The second is admitted but not submitted, so
    // claiming the session's frames must leave it pending.
    gate.markSubmitted(std::get<EncodeAdmission::Accepted>(a.value).token, prepared.serial);
    const auto claimed = gate.claimAll(prepared.serial);
    ASSERT_EQ(claimed.size(), 1u);
    EXPECT_EQ(claimed[0].sequence, FrameSequenceNumber(1));
    EXPECT_EQ(gate.pendingCount(), 1u);
}

} // namespace
} // namespace ov::video::encoder_gate_test
