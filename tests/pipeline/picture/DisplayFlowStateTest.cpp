/*
 * Drives the display pipeline's state directly, without queue or timers, and checks what each step
 * answers and leaves behind. A flow is configured with a generation, accepts frames, ends or
 * refuses them and learns what was presented; the outcome shows in the returned plan or ending, in
 * the tally and recovery fields, and in the effects object that the caller passes in. Time is an
 * argument of the steps, so each test stays at one fixed instant.
 */
#include "pipeline/picture/DisplayFlowState.h"
#include "pipeline/support/PictureRig.h"

#include <gtest/gtest.h>

namespace ov::testing::display_flow_state_test {
namespace {

// Members are initialised in the order of their declaration, and the initialiser of the state
// reads both the executor and the instant, so those two must stay above it. The state starts with
// one fake receiver and one fake assembler, and without tiles.
struct FlowCase {
    StepExecutor step;
    MonotonicInstant at{5'000'000'000};
    DisplayFlowState state{DisplayStages{std::make_shared<FakeFrameReceiver>(step.executor(), 0),
                                         std::make_shared<FakeFrameAssembler>()},
                           std::nullopt, at};
    DisplayFlowEffects effects;

    // Clears the effects first, so that what a test reads afterwards comes from this refusal alone
    // and not from an earlier step.
    void refuse(FrameRefusal refusal, std::uint32_t generation) {
        effects.clear();
        state.frameRefused(refusal, generation, at, effects);
    }
};

TEST(DisplayFlowState, AReAnnouncementChangesNothingAndANewGenerationAbandonsTheFrameInProgress) {
    FlowCase flow;
    const auto first = flow.state.configure(PictureScript::rawProfile(), CaptureGeneration(1), flow.at);
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(first->prepares && first->attaches && !first->abandonsFrame);
    EXPECT_EQ(first->pictureCheck, TimerRequest::schedule(TimeSpan::seconds(1L)));

    // A frame is left in progress on purpose: the repeated announcement must keep it, and the next
    // generation must abandon and count it.
    flow.state.frameAccepted(PictureScript::raw(1), flow.at);
    const auto same = flow.state.configure(PictureScript::rawProfile(), CaptureGeneration(1), flow.at);
    EXPECT_TRUE(!same->prepares && !same->attaches && !same->abandonsFrame);
    EXPECT_EQ(same->pictureCheck, TimerRequest::unchanged());
    EXPECT_TRUE(flow.state.current.has_value());

    // A new generation prepares again but does not attach again, because the ports were attached
    // by the first configuration.
    const auto next = flow.state.configure(PictureScript::rawProfile(), CaptureGeneration(2), flow.at);
    EXPECT_TRUE(next->prepares && !next->attaches && next->abandonsFrame);
    EXPECT_EQ(flow.state.tally.abandoned, 1);

    // After a halt, configuring yields no plan at all, which differs from the plan with nothing to
    // do that a re-announcement gets.
    flow.state.halt();
    EXPECT_FALSE(flow.state.configure(PictureScript::rawProfile(), CaptureGeneration(3), flow.at).has_value());
}

TEST(DisplayFlowState, RemembersOnlyRefusedGenerationsAheadOfTheAnnouncementAcrossThe32BitWrap) {
    struct Case {
        std::uint64_t configured;
        std::uint32_t refused;
        bool remembered;
    };
    // A refused frame carries 32 bits of its generation, so it is compared with the low 32 bits of
    // the configured one. From 0xFFFFFFFF, generation 1 is two steps ahead (0, then 1) and is
    // remembered; 0x100000003 has the low bits 3, so 4 is one ahead. From 9, generation 2 is seven
    // behind and is not taken for a wrap.
    const std::vector<Case> cases{
        {6, 7, true}, {6, 6, false}, {6, 5, false}, {0xFFFF'FFFF, 1, true}, {0x1'0000'0003, 4, true}, {9, 2, false},
    };
    for (const auto& c : cases) {
        FlowCase flow;
        flow.state.configure(PictureScript::rawProfile(), CaptureGeneration(c.configured), flow.at);
        flow.refuse(FrameRefusal::doesNotMatchAnnouncement, c.refused);
        EXPECT_EQ(flow.state.refusedAheadOfAnnouncement.has_value(), c.remembered) << c.configured << " " << c.refused;
        // Remembering a generation raises no event by itself; a picture can only be asked for
        // usefully once that generation is configured.
        EXPECT_FALSE(flow.effects.event.has_value());
    }
}

TEST(DisplayFlowState, LogsEachRefusalKindOncePerConfiguration) {
    FlowCase flow;
    flow.state.configure(PictureScript::rawProfile(), CaptureGeneration(1), flow.at);
    flow.refuse(FrameRefusal::staleGeneration, 1);
    EXPECT_TRUE(flow.effects.log.has_value());
    flow.refuse(FrameRefusal::staleGeneration, 1);
    EXPECT_FALSE(flow.effects.log.has_value());
    // A new generation makes the same kind of refusal loggable again, while the tally runs on: all
    // three refusals count, including the one that was not logged.
    flow.state.configure(PictureScript::rawProfile(), CaptureGeneration(2), flow.at);
    flow.refuse(FrameRefusal::staleGeneration, 1);
    ASSERT_TRUE(flow.effects.log.has_value());
    EXPECT_EQ(flow.effects.log->message, "Assembler refused a frame: it belongs to an earlier generation of the stream");
    EXPECT_EQ(flow.state.tally.refused, 3);
}

TEST(DisplayFlowState, AFrameEndingWithAnotherSequenceIsAbandonedWithoutCountingIt) {
    FlowCase flow;
    flow.state.configure(PictureScript::rawProfile(), CaptureGeneration(1), flow.at);
    flow.state.frameAccepted(PictureScript::raw(4), flow.at);
    // Frame 4 is being received when frame 5 reports its end. The two cannot be matched, so even a
    // complete ending gives up the frame in progress, and the tally stays at zero.
    const FrameEnding ending = flow.state.endFrame(PictureScript::raw(5), FrameEnd::complete, flow.at);
    EXPECT_TRUE(std::holds_alternative<FrameEnding::Abandon>(ending.value));
    EXPECT_FALSE(flow.state.current.has_value());
    EXPECT_EQ(flow.state.tally.total(), 0);
}

TEST(DisplayFlowState, OnlyTheCompleteFrameBeingReceivedIsAssembledAndOnlyAnAbandonedOneIsCounted) {
    enum class Before { none, receiving, halted };
    struct Case {
        const char* name;
        Before before;
        FrameEnd end;
        std::size_t expected; // the alternative of `FrameEnding`
        std::int64_t abandoned;
    };
    // These must follow the order of the alternatives in the variant, because the test compares
    // them with its index.
    constexpr std::size_t assemble = 0;
    constexpr std::size_t abandon = 1;
    constexpr std::size_t ignore = 2;
    const std::vector<Case> cases{
        {"complete, being received", Before::receiving, FrameEnd::complete, assemble, 0},
        {"abandoned, being received", Before::receiving, FrameEnd::abandoned, abandon, 1},
        {"abandoned, none received", Before::none, FrameEnd::abandoned, abandon, 0},
        {"complete, none received", Before::none, FrameEnd::complete, abandon, 0},
        {"abandoned after a halt", Before::halted, FrameEnd::abandoned, ignore, 0},
        {"complete after a halt", Before::halted, FrameEnd::complete, ignore, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FlowCase flow;
        flow.state.configure(PictureScript::rawProfile(), CaptureGeneration(1), flow.at);
        if (c.before != Before::none) {
            flow.state.frameAccepted(PictureScript::raw(4), flow.at);
        }
        if (c.before == Before::halted) {
            flow.state.halt();
        }
        // The same sequence number is used for the accepted frame and its ending, so only the
        // earlier phase and the kind of ending decide the outcome.
        const FrameEnding ending = flow.state.endFrame(PictureScript::raw(4), c.end, flow.at);
        EXPECT_EQ(ending.value.index(), c.expected);
        EXPECT_FALSE(flow.state.current.has_value());
        EXPECT_EQ(flow.state.tally.abandoned, c.abandoned);
        // The total equals the abandoned count, which shows that no other counter moved.
        EXPECT_EQ(flow.state.tally.total(), c.abandoned);
    }
}

TEST(DisplayFlowState, AnAdmittedFrameTheAssemblerRefusesLeavesTheStateAsTheRefusalAloneWould) {
    // The header's one lock records the frame as accepted before the assembler answers; a refusal
    // must leave what a refused frame that was never recorded leaves: the frame still being
    // received, the stand-alone wait and its grace, and the overlay pairing not accepted.
    struct Case {
        const char* name;
        bool standsAlone;
        bool awaitingStandAlone;
        bool receivingEarlierFrame;
        FrameRefusal refusal;
    };
    const std::vector<Case> cases{
        {"a stand-alone frame while one is awaited", true, true, false, FrameRefusal::staleGeneration},
        {"a stand-alone frame while one is awaited, refused for want of a surface", true, true, false,
         FrameRefusal::noSurfaceAvailable},
        {"a frame while an earlier one is being received", false, false, true, FrameRefusal::noSurfaceAvailable},
    };
    // Brings a flow to the point just before the header of frame 4 is admitted, and returns that
    // header. It runs once for each of the two flows of a case, so both start from equal states
    // and any later difference comes from the way the refusal was reached.
    const auto tiledFlow = [](FlowCase& flow, const Case& c) {
        auto tiles = DisplayTileParts{std::make_shared<FakeTileAssembler>(), std::make_shared<FakeOverlayPresenter>(),
                                      PixelSize{960, 540}};
        // The fixture's state has no tiles, so it is replaced by one that has them, with the same
        // receiver and assembler.
        flow.state = DisplayFlowState(*flow.state.stages, tiles, flow.at);
        flow.state.configure(PictureScript::compressedProfile(TilePresentation::overlay), CaptureGeneration(1), flow.at);
        flow.state.preparationFinished(std::nullopt, flow.at, flow.effects);
        // Set by hand after the configuration, so that the case alone decides whether a
        // stand-alone frame is awaited.
        flow.state.recovery.isAwaitingStandAloneFrame = c.awaitingStandAlone;
        if (c.receivingEarlierFrame) {
            flow.state.frameAccepted(PictureScript::compressed(3, true), flow.at);
        }
        wire::FrameHeader header = PictureScript::compressed(4, c.standsAlone);
        // One bit for each of 30 by 17 tiles makes 510 bits, rounded up to (510 + 7) / 8 = 64
        // bytes, with all of them set.
        header.tileInvalidation = wire::WireTileInvalidation{30, 17, std::vector<std::uint8_t>((30 * 17 + 7) / 8, 0xFF)};
        DisplayTileSteps steps;
        // This creates the pairing that the admission marks as accepted; the steps it fills in are
        // not needed here.
        flow.state.tiles->videoHeaderArrived(header, steps);
        flow.effects.clear();
        return header;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FlowCase admitted;
        FlowCase refusedAlone;
        const wire::FrameHeader header = tiledFlow(admitted, c);
        tiledFlow(refusedAlone, c);
        ASSERT_TRUE(admitted.state.tiles->pairing.has_value());
        ASSERT_TRUE(admitted.state.recovery.connectionGraceEndsAt.has_value());

        // First path: the admission records frame 4 as current and accepts the pairing, then the
        // refusal has to undo both, using the admission it is given.
        const FrameAdmission admission = admitted.state.admitFrame(header, admitted.at);
        ASSERT_NE(admission.assembler, nullptr);
        ASSERT_TRUE(admitted.state.current.has_value());
        EXPECT_EQ(admitted.state.current->sequence, 4U);
        EXPECT_TRUE(admitted.state.tiles->pairing->isAccepted);
        admitted.state.admissionRefused(admission, c.refusal, 1, admitted.at, admitted.effects);

        // Second path: the assembler is chosen but nothing is recorded as accepted, so this flow
        // shows what the refusal alone leaves.
        ASSERT_NE(refusedAlone.state.chooseAssembler(header), nullptr);
        refusedAlone.state.frameRefused(c.refusal, 1, refusedAlone.at, refusedAlone.effects);

        EXPECT_EQ(admitted.state.current, refusedAlone.state.current);
        EXPECT_EQ(admitted.state.current.has_value(), c.receivingEarlierFrame);
        EXPECT_EQ(admitted.state.recovery, refusedAlone.state.recovery);
        // Reads as an implication: if the case began with a wait for a stand-alone frame, that
        // wait must still be on.
        EXPECT_TRUE(admitted.state.recovery.isAwaitingStandAloneFrame || !c.awaitingStandAlone);
        EXPECT_FALSE(admitted.state.tiles->pairing->isAccepted);
        EXPECT_EQ(admitted.state.tally, refusedAlone.state.tally);
        EXPECT_EQ(admitted.effects.event, refusedAlone.effects.event);
        EXPECT_EQ(admitted.effects.pictureCheck, refusedAlone.effects.pictureCheck);
    }
}

TEST(DisplayFlowState, AnAssembledFrameIsNotedAsAFirstFrameOnlyUntilItsGenerationsFirstFrameIsConfirmed) {
    FlowCase flow;
    // Takes one raw frame from acceptance to a complete ending and returns whether the state wants
    // it noted as a possible first frame. The null check keeps a wrong ending a failed expectation
    // instead of a crash.
    const auto assembled = [&](std::uint64_t sequence) {
        flow.state.frameAccepted(PictureScript::raw(sequence), flow.at);
        const FrameEnding ending = flow.state.endFrame(PictureScript::raw(sequence), FrameEnd::complete, flow.at);
        const auto* assemble = std::get_if<FrameEnding::Assemble>(&ending.value);
        EXPECT_NE(assemble, nullptr);
        return assemble != nullptr && assemble->notesFirstFrame;
    };
    // Notes the sample as a first-frame candidate, then reports its number as presented. The
    // effects are cleared between the two, so an event found afterwards was raised by the
    // presentation.
    const auto shown = [&](std::uint64_t sequence, std::uint64_t generation) {
        DisplaySample sample;
        sample.sequence = FrameSequenceNumber(sequence);
        sample.generation = CaptureGeneration(generation);
        flow.state.noteFirstFrame(sample);
        flow.effects.clear();
        flow.state.presented(PresentedFrame{FrameSequenceNumber(sequence), {}, 0, false}, flow.at, flow.effects);
    };
    flow.state.configure(PictureScript::rawProfile(), CaptureGeneration(1), flow.at);
    flow.state.preparationFinished(std::nullopt, flow.at, flow.effects);
    EXPECT_TRUE(assembled(1));
    shown(1, 1);
    ASSERT_TRUE(flow.effects.event.has_value()); // the first frame is confirmed
    EXPECT_FALSE(assembled(2));
    // The new generation has no confirmed frame yet, so noting starts again, and frame 4 below is
    // still noted because frame 3 was shown under generation 1.
    flow.state.configure(PictureScript::rawProfile(), CaptureGeneration(2), flow.at);
    EXPECT_TRUE(assembled(3));
    shown(3, 1); // a sample of the earlier generation confirms nothing
    EXPECT_FALSE(flow.effects.event.has_value());
    EXPECT_TRUE(assembled(4));
}

// The flow is never configured. The effects are not cleared between the three calls, so one check
// at the end covers them all.
TEST(DisplayFlowState, StepsOutsideRunningChangeNothing) {
    FlowCase flow;
    flow.state.presented(PresentedFrame{FrameSequenceNumber(1), {}, 0, false}, flow.at, flow.effects);
    flow.state.presenterNeedsFreshPicture(PresenterRecovery::layerFailed, flow.at, flow.effects);
    flow.state.overlayFailed(TileAssemblyFailure(TileAssemblyFailure::Case::gpuFailed), flow.at, flow.effects);
    EXPECT_TRUE(flow.effects.isEmpty());
    EXPECT_EQ(describe(FrameAssemblyFailure(FrameAssemblyFailure::Case::formatCreationFailed, -12710)),
              "formatCreationFailed (status: -12710)");
    EXPECT_EQ(describe(FrameAssemblyFailure(FrameAssemblyFailure::Case::incompleteBody)), "incompleteBody");
}

} // namespace
} // namespace ov::testing::display_flow_state_test
