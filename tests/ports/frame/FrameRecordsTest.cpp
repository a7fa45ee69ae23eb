/*
 * Checks the records around a captured frame: the lease that runs its release action once, colour
 * tags mapped to wire values, overlay emptiness, display samples and stage timestamps. The lease
 * tests use a counter and a weak pointer to see when the action runs in relation to explicit
 * releases, threads and destruction. The others build a record and compare its derived values, and
 * no state passes from one test to another.
 */
#include "ports/frame/CapturedFrame.h"
#include "ports/frame/FrameRecords.h"
#include "ports/testing/BlankPicture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>
#include <vector>

namespace ov::frame_records_test {
namespace {

using testing::BlankPicture;

TEST(FrameLeaseTest, ReleaseActionRunsExactlyOnce) {
    struct Case {
        const char* name;
        int explicitReleases;
        int threads;
    };
    const Case cases[] = {
        {"dropped unreleased", 0, 0},
        {"released once, then dropped", 1, 0},
        {"released twice, then dropped", 2, 0},
        {"released from 8 threads at once", 0, 8},
    };
    for (const auto& c : cases) {
        // Outlives the inner block, because a lease dropped unreleased runs its action, which
        // writes here, on leaving that block.
        std::atomic<int> runs{0};
        {
            auto lease = std::make_shared<FrameLease>(nullptr, FrameLease::Bytes{}, FrameLease::Bytes{}, [&] { ++runs; });
            for (int i = 0; i < c.explicitReleases; ++i) {
                lease->release();
                EXPECT_TRUE(lease->isReleased()) << c.name;
            }
            std::atomic<bool> go{false};
            std::vector<std::jthread> threads;
            for (int i = 0; i < c.threads; ++i) {
                threads.emplace_back([&] {
                    // The threads spin until go is set, so their release calls are likely to
                    // overlap instead of running one after another.
                    while (!go.load()) {
                    }
                    lease->release();
                });
            }
            go = true;
            // Destroying a jthread joins it, so each release call has returned before runs is
            // read.
            threads.clear();
            // The sum is compared with 0 before the choice: the unreleased case gives 0 here and
            // reaches 1 when the block ends, while 8 threads give 1 both times.
            EXPECT_EQ(runs.load(), c.explicitReleases + c.threads > 0 ? 1 : 0) << c.name;
        }
        EXPECT_EQ(runs.load(), 1) << c.name;
    }
}

TEST(FrameLeaseTest, DestructionReleasesBeforeDroppingThePicture) {
    auto picture = std::make_shared<BlankPicture>(PixelSize{4, 2});
    std::weak_ptr<PixelBuffer> watch = picture;
    bool pictureAliveAtRelease = false;
    {
        // Moving the picture in makes the lease its sole owner, so watch shows whether the lease
        // still holds it while the action runs.
        FrameLease lease(std::move(picture), {}, {}, [&] { pictureAliveAtRelease = !watch.expired(); });
    }
    EXPECT_TRUE(pictureAliveAtRelease);
    EXPECT_TRUE(watch.expired());
}

TEST(FrameRecordsTest, ColourTagsMapToTheWireCaseOfTheSameMeaning) {
    using P = ColourPrimaries;
    using T = TransferFunction;
    using M = YCbCrMatrix;
    using WP = wire::WireColourPrimaries;
    using WT = wire::WireTransferFunction;
    using WM = wire::WireYCbCrMatrix;
    struct Case {
        ColourTags tags;
        WP primaries;
        WT transfer;
        WM matrix;
    };
    // Unspecified stays unspecified on the wire instead of turning into a default.
    const Case cases[] = {
        {{P::bt709, T::bt709, M::bt709}, WP::bt709, WT::bt709, WM::bt709},
        {{P::displayP3, T::sRGB, M::bt601}, WP::p3D65, WT::sRGB, WM::bt601},
        {{P::unspecified, T::unspecified, M::unspecified}, WP::unspecified, WT::unspecified, WM::unspecified},
    };
    for (const auto& c : cases) {
        const auto wire = wireColourTags(c.tags, wire::WireChromaLocation::topLeft);
        EXPECT_EQ(wire.primaries, c.primaries);
        EXPECT_EQ(wire.transfer, c.transfer);
        EXPECT_EQ(wire.matrix, c.matrix);
        EXPECT_EQ(wire.chromaLocation, wire::WireChromaLocation::topLeft);
    }
}

TEST(FrameRecordsTest, ComposedOverlayEmptiness) {
    // A lease without a picture still counts as contents, since emptiness depends on whether a
    // lease is present.
    auto lease = std::make_shared<FrameLease>(nullptr);
    const auto regions = [&](std::vector<OverlayRegion> r) { return OverlayContent{OverlayContent::Regions{std::move(r)}}; };
    struct Case {
        const char* name;
        OverlayContent content;
        bool isEmpty;
    };
    const Case cases[] = {
        {"no regions", regions({}), true},
        {"blank regions", regions({{0, {}, nullptr}, {1, {}, nullptr}}), true},
        {"one region with contents", regions({{0, {}, nullptr}, {1, {}, lease}}), false},
        {"no whole picture", OverlayContent{OverlayContent::Whole{nullptr}}, true},
        {"a whole picture", OverlayContent{OverlayContent::Whole{lease}}, false},
    };
    for (const auto& c : cases) {
        // The extra parentheses keep the macro from splitting the braced list at its commas.
        EXPECT_EQ((ComposedOverlay{{}, {}, std::nullopt, c.content}.isEmpty()), c.isEmpty) << c.name;
    }
}

TEST(FrameRecordsTest, PictureSampleCapsItsTimeAndNeedsAPicture) {
    auto picture = std::make_shared<BlankPicture>(PixelSize{2, 2});
    // The largest unsigned value does not fit the signed time, and a plain cast would turn it into
    // -1; it is capped at the signed maximum.
    const auto largest = DisplaySample::pictureSample(picture, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(largest.presentationNanoseconds, std::numeric_limits<std::int64_t>::max());
    EXPECT_TRUE(largest.displayImmediately);
    EXPECT_EQ(DisplaySample::pictureSample(picture, 5).presentationNanoseconds, 5);
    try {
        (void)DisplaySample::pictureSample(nullptr, 0);
        FAIL() << "no picture made a sample";
    } catch (const FrameAssemblyFailure& failure) {
        EXPECT_EQ(failure, FrameAssemblyFailure(FrameAssemblyFailure::Case::sampleCreationFailed, -12742));
    }
}

TEST(FrameRecordsTest, CapturedFrameRasterComesFromItsPicture) {
    CapturedFrame frame;
    frame.lease = std::make_shared<FrameLease>(nullptr);
    // A lease with no picture gives no raster rather than a zero size.
    EXPECT_EQ(frame.raster(), std::nullopt);
    frame.lease = std::make_shared<FrameLease>(std::make_shared<BlankPicture>(PixelSize{640, 480}));
    EXPECT_EQ(frame.raster(), (PixelSize{640, 480}));
}

TEST(FrameStageStampsTest, SubscriptReachesEachStageField) {
    FrameStageStamps stamps;
    for (const auto stage : allCases<FrameStage>()) {
        // Each stage gets its enumerator value plus 100, so the checks below fix composited at 0,
        // sendFinished at 5 and estimatedRefresh at 9; reordering those stages breaks them.
        stamps[stage] = MonotonicInstant(static_cast<std::uint64_t>(stage) + 100);
    }
    EXPECT_EQ(stamps.composited, MonotonicInstant(100));
    EXPECT_EQ(stamps.sendFinished, MonotonicInstant(105));
    EXPECT_EQ(stamps.estimatedRefresh, MonotonicInstant(109));
    EXPECT_NE(std::hash<FrameStageStamps>{}(stamps), std::hash<FrameStageStamps>{}(FrameStageStamps{}));
}

} // namespace
} // namespace ov::frame_records_test
