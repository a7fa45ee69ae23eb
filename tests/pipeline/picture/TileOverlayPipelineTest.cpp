/*
 * Checks how a display pipeline pairs compressed video frames with the tile overlay drawn over
 * them. A header names the tiles its frame changes; the frame is held for up to 4 ms and leaves
 * through the overlay fake together with the change composed for it, or with those regions blanked
 * when the time runs out or another header arrives. The tests drive the tile assembler, the timers
 * and the frame assembler by hand and call run() before they look at what a composed picture or a
 * failure led to. Transcripts, recorded overlay calls and the closed tile window show the outcome.
 */
#include "pipeline/support/PictureRig.h"
#include "ports/testing/BlankPicture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace ov::testing::tile_overlay_pipeline_test {
namespace {

/// A 1920 × 1080 stream has 30 × 17 tiles; these helpers name the tiles a video frame changes.
wire::FrameHeader videoChanging(std::uint64_t sequence, std::vector<std::int64_t> tiles) {
    // Frames made here stand alone; a test that needs one that does not clears the flags
    // afterwards.
    wire::FrameHeader header = PictureScript::compressed(sequence, /*standsAlone=*/true);
    // 510 tiles take (510 + 7) / 8 = 64 bytes, with the last two bits spare. Bits count from the
    // lowest up, so tile 31 sets bit 7 of byte 3.
    std::vector<std::uint8_t> bitmap((30 * 17 + 7) / 8, 0);
    for (const auto tile : tiles) {
        bitmap[static_cast<std::size_t>(tile / 8)] |= static_cast<std::uint8_t>(1U << (tile % 8));
    }
    header.tileInvalidation = wire::WireTileInvalidation{30, 17, bitmap};
    return header;
}

// Null contents stand for a blanked region. The regions sit side by side in the top row: index 1
// covers x from 256 up to 512.
OverlayRegion drawnRegion(std::int64_t index, bool withContents) {
    auto contents = withContents ? std::make_shared<FrameLease>(std::make_shared<BlankPicture>(PixelSize{256, 256})) : nullptr;
    return OverlayRegion{index, PixelRect{index * 256, 0, 256, 256}, std::move(contents)};
}

OverlayPicture overlayOf(std::uint64_t sequence, std::vector<OverlayRegion> regions) {
    // Generation 1 is the one OverlayRig configures. The sequence is the overlay's own number; the
    // video frame it belongs to is passed to prepared() separately.
    return OverlayPicture{PixelSize{960, 540}, CaptureGeneration(1), FrameSequenceNumber(sequence),
                          OverlayContent{OverlayContent::Regions{std::move(regions)}}, TimeSpan::milliseconds(2L),
                          std::nullopt, std::nullopt};
}

// The reference points into the picture, which has to outlive it. std::get throws if the content
// is anything but regions, and that fails the test.
const std::vector<OverlayRegion>& regionsOf(const OverlayPicture& picture) {
    return std::get<OverlayContent::Regions>(picture.content.value).regions;
}

// Configures generation 1 with overlay tiles before a test begins, which is why the tile
// assembler's transcripts open with "prepare 1".
struct OverlayRig : PictureRig {
    explicit OverlayRig(bool withDecoder = false) : PictureRig(withDecoder, /*withTiles=*/true) {
        configure(PictureScript::compressedProfile(TilePresentation::overlay), 1);
    }
};

TEST(TileOverlayPipeline, AVideoFrameWaitsForTheOverlayChangeComposedForItAndGoesOutWithIt) {
    OverlayRig rig;
    EXPECT_EQ(rig.tileAssembler->transcript(), (std::vector<std::string>{"prepare 1"}));
    rig.deliver(videoChanging(5, {0, 31}), PictureScript::compressedBody());
    EXPECT_EQ(rig.tileAssembler->transcript().back(), "invalidate 2 video 5");
    EXPECT_TRUE(rig.presenter->presented().empty());
    EXPECT_TRUE(rig.overlay->calls().empty());
    EXPECT_EQ(rig.timers.deadline(PictureRig::holdTimer), rig.clock.now() + TimeSpan::milliseconds(4L));

    // 3 ms into a hold of 4 ms, so the frame is still waiting when its change arrives.
    rig.timers.advance(TimeSpan::milliseconds(3L));
    // 40 numbers the overlay picture and 5 the video frame it was composed for; the match on 5 is
    // what ends the hold.
    rig.tileAssembler->prepared(overlayOf(40, {drawnRegion(0, true)}), FrameSequenceNumber(5));
    rig.run();
    const auto calls = rig.overlay->calls();
    ASSERT_EQ(calls.size(), 1U);
    ASSERT_TRUE(calls[0].overlay && calls[0].then);
    EXPECT_EQ(calls[0].then->sequence, FrameSequenceNumber(5));
    EXPECT_EQ(calls[0].overlay->sequence, FrameSequenceNumber(40));
    EXPECT_FALSE(rig.timers.deadline(PictureRig::holdTimer).has_value());
    // Frame and overlay went out in one overlay call, so the presenter is handed no frame of its
    // own.
    EXPECT_TRUE(rig.presenter->presented().empty());
    EXPECT_EQ(rig.pipeline->closeTileWindow()->holds, 1);
}

TEST(TileOverlayPipeline, ALateChangeReleasesTheFrameAfterFourMillisecondsWithItsRegionsBlanked) {
    OverlayRig rig;
    rig.deliver(videoChanging(6, {0}), PictureScript::compressedBody());
    // One microsecond short of the deadline nothing may leave; the next microsecond makes exactly
    // 4 ms and has to release the frame.
    rig.timers.advance(TimeSpan::microseconds(3'999L));
    EXPECT_TRUE(rig.overlay->calls().empty());
    rig.timers.advance(TimeSpan::microseconds(1L));
    auto calls = rig.overlay->calls();
    ASSERT_EQ(calls.size(), 1U);
    ASSERT_TRUE(calls[0].then.has_value());
    EXPECT_EQ(calls[0].then->sequence, FrameSequenceNumber(6));
    ASSERT_EQ(regionsOf(*calls[0].overlay).size(), 1U);
    EXPECT_EQ(regionsOf(*calls[0].overlay)[0].index, 0);
    EXPECT_EQ(regionsOf(*calls[0].overlay)[0].rect, (PixelRect{0, 0, 256, 256}));
    EXPECT_EQ(regionsOf(*calls[0].overlay)[0].contents, nullptr);
    // The calls count from zero again from here on, so indices 0, 1 and 2 below belong to overlays
    // 41, 42 and 43.
    rig.overlay->clear();

    // Until a change for frame 6 or later arrives, composed pictures stay blank where it was hidden.
    rig.tileAssembler->compose(overlayOf(41, {drawnRegion(0, true), drawnRegion(1, true)}));
    rig.run();
    calls = rig.overlay->calls();
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_FALSE(calls[0].then.has_value());
    EXPECT_EQ(regionsOf(*calls[0].overlay)[0].contents, nullptr);
    EXPECT_NE(regionsOf(*calls[0].overlay)[1].contents, nullptr);

    // A change prepared for frame 6 itself lifts the blanking, so overlay 43, which names no video
    // frame, shows region 0 again.
    rig.tileAssembler->prepared(overlayOf(42, {drawnRegion(0, true)}), FrameSequenceNumber(6));
    rig.tileAssembler->compose(overlayOf(43, {drawnRegion(0, true)}));
    rig.run();
    calls = rig.overlay->calls();
    ASSERT_EQ(calls.size(), 3U);
    EXPECT_NE(regionsOf(*calls[2].overlay)[0].contents, nullptr);
    const auto figures = rig.pipeline->closeTileWindow();
    EXPECT_EQ(figures->timerEnds, 1);
    EXPECT_EQ(figures->holds, 1);
}

TEST(TileOverlayPipeline, ANewVideoHeaderEndsAHoldAtOnceAndAFrameNeverAcceptedDoesNotWait) {
    OverlayRig rig;
    rig.deliver(videoChanging(7, {0}), PictureScript::compressedBody());
    // The refusal hits frame 8, yet its header still ends the hold of frame 7 before the 4 ms are
    // over. A refused frame starts no hold, so no timer is left armed.
    rig.assembler->refuseFrames(FrameRefusal::staleGeneration);
    rig.deliver(videoChanging(8, {1}), PictureScript::compressedBody());
    const auto calls = rig.overlay->calls();
    ASSERT_EQ(calls.size(), 1U); // frame 7 with its region blanked; frame 8 was refused
    EXPECT_EQ(calls[0].then->sequence, FrameSequenceNumber(7));
    EXPECT_FALSE(rig.timers.deadline(PictureRig::holdTimer).has_value());

    rig.assembler->refuseFrames(std::nullopt);
    rig.tileAssembler->prepared(overlayOf(50, {drawnRegion(0, true)}), FrameSequenceNumber(8));
    rig.run();
    EXPECT_EQ(rig.overlay->calls().size(), 2U); // shown at once: its frame will never come
}

TEST(TileOverlayPipeline, AHeldFrameThatFailsWhenTheNextHeaderEndsItsHoldMakesThatHeaderAwaitAStandAloneFrame) {
    // The held frame is finished before the next header is weighed: its failed assembly asks for a
    // stand-alone picture, so the next frame, which does not stand alone, is dropped unseen.
    OverlayRig rig;
    rig.deliver(videoChanging(7, {0}), PictureScript::compressedBody());
    // The failure set up next has to strike frame 7 when its hold ends, so the test first makes
    // sure that the frame is held.
    ASSERT_TRUE(rig.timers.deadline(PictureRig::holdTimer).has_value());
    rig.assembler->failNextFrame(FrameAssemblyFailure(FrameAssemblyFailure::Case::sampleCreationFailed, -1));
    wire::FrameHeader next = videoChanging(8, {1});
    // Clears the stand-alone mark that videoChanging sets. With the mark, frame 8 would be the
    // very picture the pipeline is waiting for and would not be dropped.
    next.flags = wire::FrameFlags{};
    rig.deliver(next, PictureScript::compressedBody());
    EXPECT_TRUE(rig.presenter->presented().empty());
    const ReceivedFrameTally tally = rig.pipeline->closeTallyWindow();
    EXPECT_EQ(tally.failedAssemblies, 1);
    EXPECT_EQ(tally.droppedAwaitingStandAlone, 1);
    const auto transcript = rig.assembler->transcript();
    EXPECT_EQ(std::count(transcript.begin(), transcript.end(), "begin 8"), 0);
}

TEST(TileOverlayPipeline, APairedCompressedFrameIsDecodedBeforeItIsShownWithItsOverlay) {
    OverlayRig rig(/*withDecoder=*/true);
    // Two changes are prepared for frame 9, one before it arrives and one after; the frame goes
    // out with the later one, 61.
    rig.tileAssembler->prepared(overlayOf(60, {drawnRegion(0, true)}), FrameSequenceNumber(9));
    rig.deliver(videoChanging(9, {0}), PictureScript::compressedBody());
    rig.tileAssembler->prepared(overlayOf(61, {drawnRegion(0, true)}), FrameSequenceNumber(9));
    rig.run();
    EXPECT_EQ(rig.decoder.waiting(), 1U);
    // Overlay calls made before the decode are left out of the check: finishing the decode has to
    // add exactly one, and its frame carries a decoded picture.
    const auto before = rig.overlay->calls().size();
    rig.decoder.finishNext();
    rig.run();
    const auto calls = rig.overlay->calls();
    ASSERT_EQ(calls.size(), before + 1);
    ASSERT_TRUE(calls.back().then.has_value());
    EXPECT_TRUE(calls.back().then->holdsPicture());
    EXPECT_EQ(calls.back().overlay->sequence, FrameSequenceNumber(61));
}

TEST(TileOverlayPipeline, TileUpdatesAreReadToTheirEndAndReceiptsAnsweredEvenWhenRefused) {
    OverlayRig rig;
    rig.deliver(PictureScript::tiles(11), PictureScript::tileBody(/*asksForReceipt=*/true));
    EXPECT_EQ(rig.output->take(), (std::vector<DisplayPipelineEvent>{DisplayPipelineEvent::tilesReceived(
                                      CaptureGeneration(1), FrameSequenceNumber(11))}));
    EXPECT_EQ(rig.tileAssembler->bytesWritten(), 20U);
    rig.tileAssembler->refuseTiles(TileRefusal::noBufferAvailable);
    // Both updates are refused when they begin, so neither reaches "finish". Update 12 still
    // yields its event because it asked for a receipt; 13 did not ask.
    rig.deliver(PictureScript::tiles(12), PictureScript::tileBody(true));
    rig.deliver(PictureScript::tiles(13), PictureScript::tileBody(false));
    EXPECT_EQ(rig.output->take().size(), 1U);
    EXPECT_EQ(rig.tileAssembler->transcript(),
              (std::vector<std::string>{"prepare 1", "begin 11", "finish", "begin 12", "begin 13"}));
    const auto figures = rig.pipeline->closeTileWindow();
    EXPECT_EQ(figures->tileUpdates, 1);
    EXPECT_EQ(figures->refusedUpdates, 2);
    EXPECT_EQ(figures->receipts, 2);
    // 3 × 148 = 444 bytes, so the two refused bodies are counted in full. The receipts are those
    // of updates 11 and 12.
    EXPECT_EQ(figures->tileBytes, ByteCount(3 * (128 + 16 + 4)));
}

TEST(TileOverlayPipeline, AnOverlayFailureResetsTheComposerAndAsksForAFreshOverlayPicture) {
    // A failed draw, and a surface whose drawing context went (the changed device): both are
    // reset and refreshed alike, each failure logged once.
    const std::pair<TileAssemblyFailure::Case, const char*> cases[] = {
        {TileAssemblyFailure::Case::gpuFailed, "gpuFailed"}, {TileAssemblyFailure::Case::deviceChanged, "deviceChanged"}};
    for (const auto& [failure, token] : cases) {
        SCOPED_TRACE(token);
        OverlayRig rig;
        rig.tileAssembler->compose(overlayOf(70, {drawnRegion(0, true)}));
        rig.run();
        rig.tileAssembler->fail(TileAssemblyFailure(failure));
        // The second failure resets the composer again and is counted again, but adds no second
        // picture request and no second log line.
        rig.tileAssembler->fail(TileAssemblyFailure(failure));
        rig.run();
        EXPECT_EQ(rig.output->take(), (std::vector<DisplayPipelineEvent>{DisplayPipelineEvent::pictureNeeded(
                                          wire::WirePictureRequestReason::overlayReset)}));
        EXPECT_EQ(rig.log.messages(LogCategory::pipeline),
                  (std::vector<std::string>{std::string("The BC7 overlay was reset: ") + token}));
        const auto transcript = rig.tileAssembler->transcript();
        EXPECT_EQ(std::count(transcript.begin(), transcript.end(), "reset"), 2);
        const auto calls = rig.overlay->calls();
        EXPECT_FALSE(calls.back().overlay.has_value()); // the overlay was taken away once
        EXPECT_EQ(rig.pipeline->closeTileWindow()->failures, 2);
    }
}

TEST(TileOverlayPipeline, AStreamWithoutTilesClosesTheComposerAndAStopAbandonsAHeldFrame) {
    OverlayRig rig;
    rig.deliver(videoChanging(5, {0}), PictureScript::compressedBody());
    // Frame 5 is still held here. Stopping gives it up instead of releasing it with blanked
    // regions, so the overlay sees no call.
    rig.pipeline->stop();
    rig.run();
    EXPECT_EQ(rig.assembler->transcript().back(), "abandon");
    EXPECT_EQ(rig.tileAssembler->transcript().back(), "close");
    EXPECT_TRUE(rig.overlay->calls().empty());

    OverlayRig plain;
    plain.configure(PictureScript::compressedProfile(), 2);
    // A second profile without tiles finds the composer closed already and must not close it
    // again.
    plain.configure(PictureScript::compressedProfile(), 3);
    EXPECT_EQ(plain.tileAssembler->transcript(), (std::vector<std::string>{"prepare 1", "close"}));
    plain.deliver(PictureScript::tiles(14, 3), PictureScript::tileBody(true));
    EXPECT_TRUE(plain.output->take().empty()); // no tile stream: the update gets no sink
}

} // namespace
} // namespace ov::testing::tile_overlay_pipeline_test
