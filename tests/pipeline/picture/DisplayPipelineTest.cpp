/*
 * Runs whole pipelines against fake ports and checks what reaches the presenter, the assembler's
 * transcript, the log and the reported events. A frame goes from the receiver to the assembler,
 * through the decoder if it is compressed and one is fitted, and on to the presenter, whose report
 * of painting it flows back to confirm a first frame. Time moves only when a test advances the
 * timers. The rig's configure, deliver and presented need no further step, whereas calls made
 * directly on the pipeline or a fake are followed by a run of the queue. Taking the output also
 * empties it.
 */
#include "pipeline/support/PictureRig.h"

#include <gtest/gtest.h>

namespace ov::testing::display_pipeline_test {
namespace {

using Reason = wire::WirePictureRequestReason;
using Phase = DisplayFlowState::Phase;

DisplayPipelineEvent needPicture(Reason reason) { return DisplayPipelineEvent::pictureNeeded(reason); }
DisplayPipelineEvent firstShown(std::uint64_t generation, std::uint64_t sequence) {
    return DisplayPipelineEvent::firstFrameShown(CaptureGeneration(generation), FrameSequenceNumber(sequence));
}
/// Reports into another pipeline's recording, which outlives it.
class ForwardingPipelineOutput final : public DisplayPipelineOutput {
public:
    explicit ForwardingPipelineOutput(DisplayPipelineOutput& to) : to_(to) {}
    void displayPipelineDidReport(const DisplayPipelineEvent& event) override { to_.displayPipelineDidReport(event); }

private:
    DisplayPipelineOutput& to_;
};

// Lists what the pipeline handed to the presenter, in order. It says nothing about painting, which
// a test reports separately through the rig.
std::vector<std::uint64_t> presentedSequences(const FakeFramePresenter& presenter) {
    std::vector<std::uint64_t> sequences;
    for (const auto& sample : presenter.presented()) {
        sequences.push_back(sample.sequence.value());
    }
    return sequences;
}

// The receiver gets a frame before any configuration, and nothing is attached or assembled. The
// first configuration then attaches the ports and prepares, and only after that takes the waiting
// frame, so the transcript has to begin with the preparation.
TEST(DisplayPipeline, IsInertUntilItsFirstConfigurationThenAttachesOncePreparesEachGeneration) {
    PictureRig rig(/*withDecoder=*/true);
    rig.receiver->deliverFrame(PictureScript::raw(1), PictureScript::rawBody());
    rig.run();
    EXPECT_FALSE(rig.presenter->isAttached());
    EXPECT_FALSE(rig.decoder.isAttached());
    EXPECT_TRUE(rig.assembler->transcript().empty());

    rig.configure(PictureScript::rawProfile(), 1);
    EXPECT_TRUE(rig.presenter->isAttached());
    EXPECT_TRUE(rig.decoder.isAttached());
    // The frame fed before the attach arrives now; raw frames stand alone.
    EXPECT_EQ(rig.assembler->transcript(), (std::vector<std::string>{"prepare 1", "begin 1", "finish 1"}));
    // The clock has not moved since the configuration, so the first check is due exactly one
    // second after it.
    EXPECT_EQ(rig.timers.deadline(PictureRig::pictureCheckTimer), rig.clock.now() + TimeSpan::seconds(1L));

    rig.assembler->clearTranscript();
    rig.configure(PictureScript::rawProfile(), 1); // a re-announcement
    EXPECT_TRUE(rig.assembler->transcript().empty());
    rig.configure(PictureScript::rawProfile(), 2);
    EXPECT_EQ(rig.assembler->transcript(), (std::vector<std::string>{"prepare 2"}));
}

// An event is due for the first painted frame of a generation and for no later one, so painting 1,
// 2 and 2 again gives a single event. A frame counts for the generation it was assembled under,
// not for the one configured when it is painted.
TEST(DisplayPipeline, ReportsTheFirstShownFrameOncePerCaptureGeneration) {
    PictureRig rig;
    rig.configure(PictureScript::rawProfile(), 1);
    rig.deliver(PictureScript::raw(1), PictureScript::rawBody());
    rig.deliver(PictureScript::raw(2), PictureScript::rawBody());
    EXPECT_EQ(presentedSequences(*rig.presenter), (std::vector<std::uint64_t>{1, 2}));

    rig.presented(1);
    rig.presented(2);
    rig.presented(2);
    EXPECT_EQ(rig.output->take(), (std::vector<DisplayPipelineEvent>{firstShown(1, 1)}));

    rig.configure(PictureScript::rawProfile(), 2);
    rig.deliver(PictureScript::raw(3, 2), PictureScript::rawBody());
    rig.deliver(PictureScript::raw(4, 2), PictureScript::rawBody());
    rig.presented(2); // generation 1's last frame, painted after the new configuration
    EXPECT_TRUE(rig.output->take().empty());
    rig.presented(3);
    rig.presented(4);
    EXPECT_EQ(rig.output->take(), (std::vector<DisplayPipelineEvent>{firstShown(2, 3)}));
}

// Until one frame is confirmed, each assembled frame stays a candidate, so painting frame 2
// confirms the generation although frame 1 never appeared. The event names frame 2, the one that
// was shown, and painting frame 3 adds nothing.
TEST(DisplayPipeline, AFirstFrameReplacedBeforeItWasPaintedIsConfirmedByTheFrameShownInItsPlace) {
    PictureRig rig;
    rig.configure(PictureScript::rawProfile(), 1);
    rig.deliver(PictureScript::raw(1), PictureScript::rawBody());
    rig.deliver(PictureScript::raw(2), PictureScript::rawBody());
    rig.deliver(PictureScript::raw(3), PictureScript::rawBody());
    // Confirmation needs a known frame: a number that merely lies above the candidates is not
    // enough.
    rig.presented(5); // no frame of this generation assembled with that number
    EXPECT_TRUE(rig.output->take().empty());
    rig.presented(2); // frame 1 was replaced unpainted
    rig.presented(3);
    EXPECT_EQ(rig.output->take(), (std::vector<DisplayPipelineEvent>{firstShown(1, 2)}));
}

// A flush throws away the picture that was waiting, so its candidate is forgotten too. A late
// report that frame 1 was painted must not confirm the generation; frame 2, assembled after the
// flush, does.
TEST(DisplayPipeline, ALayerFlushBeforeConfirmationMakesTheNextFrameTheOneToConfirm) {
    PictureRig rig;
    rig.configure(PictureScript::rawProfile(), 1);
    rig.deliver(PictureScript::raw(1), PictureScript::rawBody());
    rig.presenter->reportNeedsFreshPicture(PresenterRecovery::layerFailed);
    rig.run();
    EXPECT_EQ(rig.output->take(), (std::vector<DisplayPipelineEvent>{needPicture(Reason::presenterFlushed)}));
    EXPECT_TRUE(rig.log.contains("Display layer flushed: layerFailed"));

    rig.deliver(PictureScript::raw(2), PictureScript::rawBody());
    rig.presented(1);
    EXPECT_TRUE(rig.output->take().empty());
    rig.presented(2);
    EXPECT_EQ(rig.output->take(), (std::vector<DisplayPipelineEvent>{firstShown(1, 2)}));
}

// Compressed frames that depend on earlier ones are useless until a stand-alone frame has come, so
// the first two are dropped and counted. The request waits for the one-second grace: nothing at
// 999 ms, one request at 1000 ms, and another a second later because the wait goes on.
TEST(DisplayPipeline, AwaitsAStandAloneFrameAndAsksForOneAfterTheGraceAtMostOnceASecond) {
    PictureRig rig;
    rig.configure(PictureScript::compressedProfile(), 1);
    rig.deliver(PictureScript::compressed(1, false), PictureScript::compressedBody());
    rig.deliver(PictureScript::compressed(2, false), PictureScript::compressedBody());
    EXPECT_TRUE(rig.presenter->presented().empty());
    EXPECT_EQ(rig.pipeline->closeTallyWindow().droppedAwaitingStandAlone, 2);

    rig.timers.advance(TimeSpan::milliseconds(999L));
    EXPECT_TRUE(rig.output->take().empty());
    rig.timers.advance(TimeSpan::milliseconds(1L)); // the connection's grace ends
    EXPECT_EQ(rig.output->take(), (std::vector<DisplayPipelineEvent>{needPicture(Reason::needsStandAlone)}));
    rig.timers.advance(TimeSpan::seconds(1L)); // still none: asked again
    EXPECT_EQ(rig.output->take(), (std::vector<DisplayPipelineEvent>{needPicture(Reason::needsStandAlone)}));

    // Frame 3 ends the wait, frame 4 can build on it, and the three seconds that follow bring no
    // further request.
    rig.deliver(PictureScript::compressed(3, true), PictureScript::compressedBody());
    rig.deliver(PictureScript::compressed(4, false), PictureScript::compressedBody());
    EXPECT_EQ(presentedSequences(*rig.presenter), (std::vector<std::uint64_t>{3, 4}));
    rig.timers.advance(TimeSpan::seconds(3L));
    EXPECT_TRUE(rig.output->take().empty());
}

// Only a stand-alone frame that the assembler takes may end the wait. Frame 1 is refused, so frame
// 2, which depends on it, is dropped and not shown. The tally keeps the two apart: one refused,
// one dropped while waiting.
TEST(DisplayPipeline, AStandAloneFrameTheAssemblerRefusesLeavesTheWaitForOneInPlace) {
    PictureRig rig;
    rig.configure(PictureScript::compressedProfile(), 1);
    rig.assembler->refuseFrames(FrameRefusal::staleGeneration);
    rig.deliver(PictureScript::compressed(1, true), PictureScript::compressedBody());
    rig.assembler->refuseFrames(std::nullopt);
    rig.deliver(PictureScript::compressed(2, false), PictureScript::compressedBody());
    EXPECT_TRUE(rig.presenter->presented().empty());
    const ReceivedFrameTally tally = rig.pipeline->closeTallyWindow();
    EXPECT_EQ(tally.refused, 1);
    EXPECT_EQ(tally.droppedAwaitingStandAlone, 1);
    // The refusal must not restart or cancel the grace, so the request is due one second after the
    // configuration.
    rig.timers.advance(TimeSpan::seconds(1L)); // the connection's grace still ends on time
    EXPECT_EQ(rig.output->take(), (std::vector<DisplayPipelineEvent>{needPicture(Reason::needsStandAlone)}));
    rig.deliver(PictureScript::compressed(3, true), PictureScript::compressedBody());
    EXPECT_EQ(presentedSequences(*rig.presenter), (std::vector<std::uint64_t>{3}));
}

// Both refusals are counted, but only the first is logged, and requests are kept a second apart.
// The first refusal asks at once, even within the grace; the second falls inside that second and
// is held until the timed check.
TEST(DisplayPipeline, RefusalsAreCountedLoggedOncePerKindAndAnsweredBySpacedRequests) {
    PictureRig rig;
    rig.configure(PictureScript::rawProfile(), 1);
    rig.assembler->refuseFrames(FrameRefusal::noSurfaceAvailable);
    rig.deliver(PictureScript::raw(1), PictureScript::rawBody());
    rig.deliver(PictureScript::raw(2), PictureScript::rawBody());
    EXPECT_EQ(rig.output->take(), (std::vector<DisplayPipelineEvent>{needPicture(Reason::needsStandAlone)}));
    EXPECT_EQ(rig.log.messages(LogCategory::pipeline),
              (std::vector<std::string>{"Assembler refused a frame: no picture surface was free to take it"}));
    EXPECT_EQ(rig.pipeline->closeTallyWindow().refused, 2);

    rig.timers.advance(TimeSpan::seconds(1L)); // the second refusal's request waits for the check
    EXPECT_EQ(rig.output->take(), (std::vector<DisplayPipelineEvent>{needPicture(Reason::needsStandAlone)}));

    // One stale refusal followed by an accepted frame leaves no request pending, so the next two
    // seconds stay quiet and frame 4 alone is presented.
    rig.assembler->refuseFrames(FrameRefusal::staleGeneration);
    rig.deliver(PictureScript::raw(3), PictureScript::rawBody());
    rig.assembler->refuseFrames(std::nullopt);
    rig.deliver(PictureScript::raw(4), PictureScript::rawBody());
    rig.timers.advance(TimeSpan::seconds(2L));
    EXPECT_TRUE(rig.output->take().empty());
    EXPECT_EQ(presentedSequences(*rig.presenter), (std::vector<std::uint64_t>{4}));
}

// A frame of generation 7 arrives while 6 is configured. It is refused without a request, since a
// picture asked for now would belong to the wrong generation. The refusal is remembered, and
// configuring 7 asks for the picture that was lost.
TEST(DisplayPipeline, AFrameRefusedAheadOfItsAnnouncementAsksForAPictureOnceThatGenerationIsPrepared) {
    PictureRig rig;
    rig.configure(PictureScript::rawProfile(), 6);
    rig.timers.advance(TimeSpan::seconds(2L)); // a request goes out at the end of the grace...
    rig.deliver(PictureScript::raw(1, 6), PictureScript::rawBody());
    // Empties the recording, so that the checks below see only what the refusal and the new
    // configuration cause.
    rig.output->take();
    rig.timers.advance(TimeSpan::seconds(2L)); // ...and the next may go a second later
    rig.assembler->refuseFrames(FrameRefusal::doesNotMatchAnnouncement);
    rig.deliver(PictureScript::raw(2, 7), PictureScript::rawBody());
    EXPECT_TRUE(rig.output->take().empty());

    rig.assembler->refuseFrames(std::nullopt);
    rig.configure(PictureScript::rawProfile(), 7);
    EXPECT_EQ(rig.output->take(), (std::vector<DisplayPipelineEvent>{needPicture(Reason::needsStandAlone)}));
}

// A failed preparation is reported as a rejection and ends the picture check. The frame delivered
// afterwards reaches neither the assembler, whose transcript stays at the preparation, nor any
// counter of the tally.
TEST(DisplayPipeline, AnAssemblerThatRejectsTheStreamIsReportedAndGetsNoFrames) {
    PictureRig rig;
    rig.assembler->failNextPreparation(FrameAssemblyFailure(FrameAssemblyFailure::Case::unsupportedStream));
    rig.configure(PictureScript::rawProfile(), 1);
    EXPECT_EQ(rig.output->take(),
              (std::vector<DisplayPipelineEvent>{DisplayPipelineEvent::assemblerRejected(
                  FrameAssemblyFailure(FrameAssemblyFailure::Case::unsupportedStream))}));
    EXPECT_TRUE(rig.log.contains("Assembler rejected the announced stream: unsupportedStream"));
    EXPECT_FALSE(rig.timers.deadline(PictureRig::pictureCheckTimer).has_value());

    rig.deliver(PictureScript::raw(1), PictureScript::rawBody());
    EXPECT_EQ(rig.assembler->transcript(), (std::vector<std::string>{"prepare 1"}));
    EXPECT_EQ(rig.pipeline->closeTallyWindow().total(), 0);
}

TEST(DisplayPipeline, AFailedAssemblyIsLoggedWithItsStatusAndAsksForAPicture) {
    PictureRig rig;
    rig.configure(PictureScript::rawProfile(), 1);
    rig.timers.advance(TimeSpan::seconds(1L));
    rig.output->take();
    // This second advance puts a full second behind any earlier request, so the one caused by the
    // failure is not held back by the spacing.
    rig.timers.advance(TimeSpan::seconds(1L));
    rig.assembler->failNextFrame(FrameAssemblyFailure(FrameAssemblyFailure::Case::decodeFailed, -12909));
    rig.deliver(PictureScript::raw(1), PictureScript::rawBody());
    EXPECT_TRUE(rig.log.contains("Frame assembly failed: decodeFailed (status: -12909)"));
    EXPECT_EQ(rig.output->take(), (std::vector<DisplayPipelineEvent>{needPicture(Reason::needsStandAlone)}));
    EXPECT_EQ(rig.pipeline->closeTallyWindow().failedAssemblies, 1);
}

// The decoder works on its own time: after delivery the sample waits there and the presenter has
// nothing. Once the decoder finishes and the queue has run, the presenter receives a sample that
// already holds its picture.
TEST(DisplayPipeline, ACompressedSampleReachesThePresenterOnlyThroughTheDecoder) {
    PictureRig rig(/*withDecoder=*/true);
    rig.configure(PictureScript::compressedProfile(), 1);
    rig.deliver(PictureScript::compressed(1, true), PictureScript::compressedBody());
    EXPECT_TRUE(rig.presenter->presented().empty());
    ASSERT_EQ(rig.decoder.waiting(), 1U);

    rig.decoder.finishNext();
    rig.run();
    ASSERT_EQ(presentedSequences(*rig.presenter), (std::vector<std::uint64_t>{1}));
    EXPECT_TRUE(rig.presenter->presented()[0].holdsPicture());
    // The first-frame note was taken before decoding.
    rig.presented(1);
    EXPECT_EQ(rig.output->take(), (std::vector<DisplayPipelineEvent>{firstShown(1, 1)}));

    // A failure in the decoder counts as a failed assembly, just as one in the assembler does.
    rig.deliver(PictureScript::compressed(2, false), PictureScript::compressedBody());
    rig.decoder.finishNext(FrameAssemblyFailure(FrameAssemblyFailure::Case::decodeFailed, -8969));
    rig.run();
    EXPECT_EQ(rig.pipeline->closeTallyWindow().failedAssemblies, 1);
}

TEST(DisplayPipeline, ALiveCloseReportsTheStreamEndOnceAndAStopReportsNothing) {
    PictureRig rig(/*withDecoder=*/true);
    rig.configure(PictureScript::rawProfile(), 1);
    // The body is left unfinished, so the close finds a frame in progress that the assembler has
    // to be told to abandon.
    rig.receiver->beginFrame(PictureScript::raw(1), {1, 2, 3});
    rig.receiver->closeWith(ConnectionClosureCause::linkLost());
    rig.run();
    // Exactly one event is expected. The close also resets the decoder, ends the picture check and
    // leaves the pipeline in the same phase as a stop.
    EXPECT_EQ(rig.output->take(),
              (std::vector<DisplayPipelineEvent>{DisplayPipelineEvent::streamClosed(ConnectionClosureCause::linkLost())}));
    EXPECT_EQ(rig.assembler->transcript().back(), "abandon");
    EXPECT_EQ(rig.decoder.resetCount(), 1U);
    EXPECT_EQ(rig.pipeline->phase(), Phase::stopped);
    EXPECT_FALSE(rig.timers.deadline(PictureRig::pictureCheckTimer).has_value());

    // A stop is the caller's own doing, so the receiver is closed but no stream end is reported. A
    // later configuration does nothing, and the transcript still shows generation 1 only.
    PictureRig stopped;
    stopped.configure(PictureScript::rawProfile(), 1);
    stopped.pipeline->stop();
    stopped.run();
    EXPECT_TRUE(stopped.receiver->isClosed());
    EXPECT_TRUE(stopped.output->take().empty());
    stopped.configure(PictureScript::rawProfile(), 2); // ignored once stopped
    EXPECT_EQ(stopped.assembler->transcript(), (std::vector<std::string>{"prepare 1"}));
}

// A frame of generation 4 is refused while 3 is configured, and the pipeline is stopped before 4
// is announced to it. The stop passes that knowledge to the successor; otherwise nobody would ask
// for the missing picture.
TEST(DisplayPipeline, AStopBeforeTheFirstConfigurationClosesTheReceiverAndHandsOverARefusedGeneration) {
    PictureRig first;
    first.configure(PictureScript::rawProfile(), 3);
    first.assembler->refuseFrames(FrameRefusal::doesNotMatchAnnouncement);
    first.deliver(PictureScript::raw(1, 4), PictureScript::rawBody());

    // The successor shares the queue, as the next connection of the same session would.
    auto receiver = std::make_shared<FakeFrameReceiver>(first.step.executor(), 0);
    auto assembler = std::make_shared<FakeFrameAssembler>();
    // The successor gets its own receiver and assembler but shares the presenter and environment,
    // and its events land in the first rig's recording, where the test reads them.
    auto successor = DisplayPipeline::make(receiver, assembler, first.presenter, first.environment(),
                                           std::make_unique<ForwardingPipelineOutput>(*first.output));
    first.pipeline->stop(successor);
    first.run();
    EXPECT_TRUE(first.receiver->isClosed());

    // The successor has seen no refusal itself, so the request that follows can only come from
    // what was handed over.
    successor->configure(PictureScript::rawProfile(), CaptureGeneration(4));
    first.run();
    EXPECT_EQ(first.output->take(), (std::vector<DisplayPipelineEvent>{needPicture(Reason::needsStandAlone)}));

    // This receiver was never attached to by a configuration, yet the stop must close it all the
    // same.
    PictureRig unconfigured;
    unconfigured.pipeline->stop();
    unconfigured.run();
    EXPECT_TRUE(unconfigured.receiver->isClosed());
}

// Removing the picture works in both phases: the presenter records one flush for the running
// pipeline and a second for the stopped one.
TEST(DisplayPipeline, RemovingThePictureResetsTheDecoderAndFlushesEvenWhenStopped) {
    PictureRig rig(/*withDecoder=*/true);
    rig.configure(PictureScript::rawProfile(), 1);
    rig.pipeline->removePicture();
    rig.run();
    EXPECT_EQ(rig.decoder.resetCount(), 1U);
    rig.pipeline->stop();
    rig.pipeline->removePicture();
    rig.run();
    EXPECT_EQ(rig.presenter->flushes(), (std::vector<bool>{true, true}));
}

// The rig's pointer is the last owner the test knows of. If a port, timer or queued step kept the
// pipeline alive, the weak pointer would not expire. The queue is run before the check, so that
// steps still waiting there are finished first.
TEST(DisplayPipeline, ReleasingThePipelineLeavesThePortsHoldingNothingOfIt) {
    PictureRig rig;
    rig.configure(PictureScript::rawProfile(), 1);
    std::weak_ptr<DisplayPipeline> weak = rig.pipeline;
    rig.pipeline.reset();
    rig.run();
    EXPECT_TRUE(weak.expired());
    // The ports are still in use after the pipeline is gone, so a frame and a due timer have to
    // find no one and pass without effect.
    rig.deliver(PictureScript::raw(1), PictureScript::rawBody()); // no one answers; nothing breaks
    rig.timers.advance(TimeSpan::seconds(2L));
    EXPECT_TRUE(rig.presenter->presented().empty());
}

TEST(DisplayPipeline, AHaltedPipelineGivesBackItsAssemblersAndReceiver) {
    // Stopped, or its stream closed: the pipeline object may live on (its session keeps it), but
    // the surfaces, decoder and tile store of its assemblers must not.
    for (const bool stopping : {true, false}) {
        SCOPED_TRACE(stopping ? "stopped" : "stream closed");
        PictureRig rig(/*withDecoder=*/false, /*withTiles=*/true);
        rig.configure(PictureScript::rawProfile(), 1);
        // Weak pointers watch the three ports while the rig gives up its own strong ones, so
        // whatever keeps a port alive after the halt would be the pipeline.
        std::weak_ptr<FakeFrameAssembler> assembler = rig.assembler;
        std::weak_ptr<FakeTileAssembler> tiles = rig.tileAssembler;
        std::weak_ptr<FakeFrameReceiver> receiver = rig.receiver;
        rig.assembler.reset();
        rig.tileAssembler.reset();
        // The receiver is needed once more to close the stream, so one strong pointer is kept for
        // that and dropped before the check.
        auto closing = rig.receiver;
        rig.receiver.reset();
        if (stopping) {
            rig.pipeline->stop();
        } else {
            closing->closeWith(ConnectionClosureCause::linkLost());
        }
        rig.run();
        closing.reset();
        EXPECT_TRUE(assembler.expired());
        EXPECT_TRUE(tiles.expired());
        EXPECT_TRUE(receiver.expired());
        rig.pipeline->removePicture();  // still answers its session
        // A halted pipeline has no assembler left to prepare, so a new configuration must leave it
        // stopped.
        rig.configure(PictureScript::rawProfile(), 2);
        EXPECT_EQ(rig.pipeline->phase(), Phase::stopped);
    }
}

TEST(DisplayPipeline, ASinkItLentStaysWholeThroughAHaltUntilTheReceiverLetsGoOfIt) {
    // A pipeline that stops while its receiver is inside a body lets go of its assemblers, but the
    // receiver (which outlives it: its session's router) writes the rest of that body into the
    // sink it was lent, which must still be there. The assembler behind that sink, a picture
    // frame's or a tile update's, goes with the receiver's hold, while the session still keeps the
    // halted pipeline (the end of that body is not routed to it).
    for (const bool tileUpdate : {false, true}) {
        SCOPED_TRACE(tileUpdate ? "tile update" : "picture frame");
        PictureRig rig(/*withDecoder=*/false, /*withTiles=*/tileUpdate);
        rig.configure(tileUpdate ? PictureScript::compressedProfile(TilePresentation::overlay) : PictureScript::rawProfile(),
                      1);
        std::weak_ptr<FakeFrameAssembler> assembler = rig.assembler;
        std::weak_ptr<FakeTileAssembler> tiles = rig.tileAssembler;
        rig.assembler.reset();
        rig.tileAssembler.reset();
        // Asks for a sink the way a receiver does at the start of a body. The header decides which
        // assembler stands behind it: the tile assembler for a tile update, the frame assembler
        // for a raw frame.
        FrameReceiverOutput& output = *rig.pipeline;
        auto sink = output.frameReceiverBodySinkFor(*rig.receiver, tileUpdate ? PictureScript::tiles(1) : PictureScript::raw(1));
        ASSERT_NE(sink, nullptr);
        rig.pipeline->stop();
        rig.run();
        // The rig and the halted pipeline have let go by now, so the sink is what still keeps this
        // assembler alive.
        EXPECT_FALSE((tileUpdate ? tiles.expired() : assembler.expired()));
        const std::vector<std::uint8_t> rest(64, 7);
        // The rest of the body arrives after the halt, and the write must still find its assembler
        // behind the sink.
        sink->write(wire::FrameBodyChunk{0, 0, rest});
        // Giving up the sink drops the last hold. Both assemblers must be gone now, although the
        // rig still owns the pipeline.
        sink.reset();
        EXPECT_TRUE(assembler.expired());
        EXPECT_TRUE(tiles.expired());
        EXPECT_EQ(rig.pipeline->phase(), Phase::stopped);
    }
}

TEST(DisplayPipeline, StatisticsCountBytesPresentationsAndTheStreamsCodec) {
    PictureRig rig;
    rig.configure(PictureScript::rawProfile(), 1);
    rig.deliver(PictureScript::raw(1), PictureScript::rawBody());
    // Reported on the presenter itself, because this test needs its own values: 2 frames that went
    // unshown and a flag that the frame was held. They come back as an unshown count of 2 and a
    // held count of 1.
    rig.presenter->reportPresented(PresentedFrame{FrameSequenceNumber(1), {}, 2, true});
    rig.run();
    // Codec and quality are not measured from the frames' bytes here; they match the raw profile
    // that was configured.
    const DisplayStatistics statistics = rig.pipeline->closeStatisticsWindow(LinkKind::ethernet, ProcessResources{});
    EXPECT_EQ(statistics.codec, CodecKind::raw);
    EXPECT_EQ(statistics.quality, QualityLevel::highest);
    EXPECT_EQ(statistics.framesUnshown, 2);
    EXPECT_EQ(statistics.framesHeld, 1);
}

} // namespace
} // namespace ov::testing::display_pipeline_test
