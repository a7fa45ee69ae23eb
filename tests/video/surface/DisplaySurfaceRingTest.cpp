/*
 * Checks the ring of display surfaces, the byte budget that rings share, and the picture geometry
 * that decides which surfaces fit. A rebuild makes three base surfaces and counts them against the
 * budget even past its limit; growth to a fourth and fifth needs a successful reservation. A slot
 * is free while nobody outside the ring holds its surface, so the tests keep shared pointers in a
 * vector to play the part of pictures on display.
 */
#include "video/surface/DisplaySurfaceRing.h"

#include <gtest/gtest.h>

#include <limits>

namespace ov::video::display_surface_ring_test {
namespace {

using Claim = DisplaySurfaceRing::Claim;

const RawPictureGeometry smallNV12{PixelLayout::nv12VideoRange, {64, 32}};

TEST(DisplaySurfaceBudgetTest, RefusesTheReservationThatWouldPassTheLimit) {
    DisplaySurfaceBudget budget;
    EXPECT_EQ(budget.limit(), 150'000'000);
    budget.hold(149'999'999);
    // 149,999,999 + 2 would be one byte past the limit. A refused reservation takes nothing, as
    // the unchanged total shows, while a reservation that lands exactly on the limit is granted.
    EXPECT_FALSE(budget.reserve(2));
    EXPECT_EQ(budget.held(), 149'999'999);
    EXPECT_TRUE(budget.reserve(1));
    EXPECT_EQ(budget.held(), 150'000'000);
    // Releasing more than is held stops at 0 instead of going negative, which would allow too much
    // later.
    budget.release(200'000'000);
    EXPECT_EQ(budget.held(), 0);
    // Unlike reserve, hold ignores the limit. It stops at the largest value instead of
    // overflowing, and the reservation that follows must be refused without overflowing either.
    budget.hold(std::numeric_limits<std::int64_t>::max());
    budget.hold(10);
    EXPECT_EQ(budget.held(), std::numeric_limits<std::int64_t>::max());
    EXPECT_FALSE(budget.reserve(1));
}

TEST(DisplaySurfaceRingTest, GrowsToFiveSurfacesWhileAllAreInUseAndThenReportsExhaustion) {
    DisplaySurfaceBudget budget;
    DisplaySurfaceRing ring(budget);
    ring.rebuild(smallNV12);
    ASSERT_EQ(ring.slots().size(), 3u);
    EXPECT_EQ(budget.held(), ring.heldBytes());
    // Claiming does not take the surface out of use by itself; slot 0 becomes busy once its
    // pointer is copied below.
    EXPECT_EQ(ring.claimFreeSlot(), (Claim{Claim::Case::claimed, 0, 0}));

    std::vector<std::shared_ptr<DisplaySurface>> shown;
    for (const auto& slot : ring.slots()) {
        shown.push_back(slot.surface);
    }
    // All three base surfaces are held now, so the claim adds a slot and returns its index, 3. The
    // new surface must be held as well before the next claim can grow the ring again.
    EXPECT_EQ(ring.claimFreeSlot(), (Claim{Claim::Case::grew, 3, 0}));
    shown.push_back(ring.slots()[3].surface);
    EXPECT_EQ(ring.claimFreeSlot(), (Claim{Claim::Case::grew, 4, 0}));
    shown.push_back(ring.slots()[4].surface);
    // A default claim means exhaustion: five slots are busy and five is the most the ring holds.
    EXPECT_EQ(ring.claimFreeSlot(), Claim{});
    EXPECT_EQ(ring.slots().size(), 5u);
    EXPECT_EQ(budget.held(), ring.heldBytes());

    // Dropping the outside pointer is all it takes to free slot 2.
    shown[2].reset();
    EXPECT_EQ(ring.claimFreeSlot(), (Claim{Claim::Case::claimed, 2, 0}));
    ring.advancePast(2);
    EXPECT_EQ(ring.cursor(), 3);

    // The budget returns to 0 although four surfaces are still held in the vector: it counts what
    // the ring holds, not how long the surfaces live.
    ring.releaseAll();
    EXPECT_EQ(budget.held(), 0);
    EXPECT_TRUE(ring.slots().empty());
}

TEST(DisplaySurfaceRingTest, DoesNotGrowPastTheBudget) {
    const auto size = static_cast<std::int64_t>(
        DisplaySurface::allocationSizeFor(smallNV12.pixelFormat(), smallNV12.size.width, smallNV12.size.height));
    // Room for the three base surfaces and one more, so the fourth is granted and the fifth
    // refused below the ring's own limit of five.
    DisplaySurfaceBudget budget(size * 4);
    DisplaySurfaceRing ring(budget);
    ring.rebuild(smallNV12);
    std::vector<std::shared_ptr<DisplaySurface>> shown;
    for (const auto& slot : ring.slots()) {
        shown.push_back(slot.surface);
    }
    EXPECT_EQ(ring.claimFreeSlot().which, Claim::Case::grew);
    shown.push_back(ring.slots()[3].surface);
    EXPECT_EQ(ring.claimFreeSlot(), Claim{});
    EXPECT_EQ(budget.held(), size * 4);
}

TEST(DisplaySurfaceRingTest, TheBaseSurfacesAreHeldWhateverTheOtherRingsHold) {
    const auto size = static_cast<std::int64_t>(
        DisplaySurface::allocationSizeFor(smallNV12.pixelFormat(), smallNV12.size.width, smallNV12.size.height));
    DisplaySurfaceBudget budget(size * 4);
    DisplaySurfaceRing earlier(budget);
    earlier.rebuild(smallNV12);
    DisplaySurfaceRing later(budget);
    later.rebuild(smallNV12);  // the budget is already three quarters held
    ASSERT_EQ(later.slots().size(), 3u);
    // Three surfaces for each ring, two more than the limit of four allows.
    EXPECT_EQ(budget.held(), size * 6);
    std::vector<std::shared_ptr<DisplaySurface>> shown;
    for (const auto& slot : later.slots()) {
        shown.push_back(slot.surface);
    }
    EXPECT_EQ(later.claimFreeSlot(), Claim{}) << "growth still keeps within the budget";
    // Leaves three of four held, so a single growth fits again. Until then six were held, and no
    // growth was possible.
    earlier.releaseAll();
    EXPECT_EQ(budget.held(), size * 3);
    EXPECT_EQ(later.claimFreeSlot().which, Claim::Case::grew) << "bytes given back let a ring grow again";
}

TEST(DisplaySurfaceRingTest, TheBaseOfAStreamLargerThanTheWholeBudgetIsHeldAndOnlyGrowthIsRefused) {
    const auto size = static_cast<std::int64_t>(
        DisplaySurface::allocationSizeFor(smallNV12.pixelFormat(), smallNV12.size.width, smallNV12.size.height));
    // The limit is below even the three base surfaces of one ring, yet the rebuild must succeed so
    // that the stream can be shown.
    DisplaySurfaceBudget budget(size * 2);
    DisplaySurfaceRing ring(budget);
    ring.rebuild(smallNV12);
    ASSERT_EQ(ring.slots().size(), 3u);
    EXPECT_EQ(budget.held(), size * 3);
    std::vector<std::shared_ptr<DisplaySurface>> shown;
    for (const auto& slot : ring.slots()) {
        shown.push_back(slot.surface);
    }
    EXPECT_EQ(ring.claimFreeSlot(), Claim{});
    EXPECT_EQ(budget.held(), size * 3);
    ring.releaseAll();
    EXPECT_EQ(budget.held(), 0);
}

TEST(DisplaySurfaceRingTest, AFailedGrowthCapsTheRingUntilTheNextRebuild) {
    DisplaySurfaceBudget budget;
    int attempts = 0;
    bool failing = false;
    // The factory replaces the ring's way of making surfaces, so a failure can be switched on and
    // each attempt counted.
    DisplaySurfaceRing ring(budget, [&](const RawPictureGeometry& geometry) {
        ++attempts;
        if (failing) {
            throw SurfaceCreationFailure(-6662);
        }
        return DisplaySurfaceRing::makeSurface(geometry);
    });
    ring.rebuild(smallNV12);
    const auto heldBefore = budget.held();
    std::vector<std::shared_ptr<DisplaySurface>> shown;
    for (const auto& slot : ring.slots()) {
        shown.push_back(slot.surface);
    }
    failing = true;
    // The claim carries the failure's code instead of letting the exception out.
    EXPECT_EQ(ring.claimFreeSlot(), (Claim{Claim::Case::growthFailed, 0, -6662}));
    EXPECT_EQ(ring.capacityLimit(), 3);
    // Growth reserves bytes for the new surface; a failure must give them back or the budget would
    // shrink for good.
    EXPECT_EQ(budget.held(), heldBefore);
    const auto attemptsAfterFailure = attempts;
    // The lowered limit makes this plain exhaustion, and the unchanged count shows that the
    // factory was not asked again for each picture.
    EXPECT_EQ(ring.claimFreeSlot(), Claim{});
    EXPECT_EQ(attempts, attemptsAfterFailure);

    failing = false;
    ring.rebuild(RawPictureGeometry{PixelLayout::bgra, {32, 32}});
    EXPECT_EQ(ring.capacityLimit(), 5);
    EXPECT_EQ(budget.held(), ring.heldBytes());
}

TEST(DisplaySurfaceRingTest, AFailedRebuildLeavesTheRingEmptyAndGivesTheBytesBack) {
    DisplaySurfaceBudget budget;
    int made = 0;
    DisplaySurfaceRing ring(budget, [&](const RawPictureGeometry& geometry) {
        // The first rebuild makes surfaces 1 to 3, so the fifth is the second one of the next
        // rebuild. One new surface already exists when it fails, and its bytes must be given back
        // too.
        if (++made == 5) {
            throw SurfaceCreationFailure(-6682);
        }
        return DisplaySurfaceRing::makeSurface(geometry);
    });
    ring.rebuild(smallNV12);
    EXPECT_THROW(ring.rebuild(RawPictureGeometry{PixelLayout::bgra, {64, 64}}), SurfaceCreationFailure);
    // The earlier surfaces are not restored after the failure.
    EXPECT_TRUE(ring.slots().empty());
    EXPECT_EQ(budget.held(), 0);
}

TEST(RawPictureGeometryTest, DerivedValuesFollowTheLayout) {
    const RawPictureGeometry nv12{PixelLayout::nv12VideoRange, {1920, 1081}};
    EXPECT_EQ(nv12.planeCount(), 2);
    EXPECT_EQ(nv12.visibleRowBytes(1), 1920);
    // Chroma has half the rows, rounded down: 1081 / 2 = 540. Its rows are as wide as the luma's
    // because each pair of pixels shares two chroma bytes. A plane that the layout does not have
    // yields 0.
    EXPECT_EQ(nv12.rows(1), 540);
    EXPECT_EQ(nv12.rows(2), 0);
    const RawPictureGeometry bgra{PixelLayout::bgra, {1920, 1080}};
    EXPECT_EQ(bgra.visibleRowBytes(0), 7680);
    EXPECT_EQ(bgra.visibleRowBytes(1), 0);
    EXPECT_EQ(bgra.rows(1), 0);
}

TEST(RawPictureGeometryTest, SurfacesThatCannotHoldThePictureAreUnfit) {
    const RawPictureGeometry geometry{PixelLayout::nv12VideoRange, {64, 32}};
    using Layout = DisplaySurface::PlaneLayout;
    // Each plane is given as offset, bytes per row and rows: luma takes 64 * 32 = 2048 bytes,
    // where chroma starts. The next surface lacks one of the 16 chroma rows.
    const auto fit = DisplaySurface::withLayout(SurfacePixelFormat::nv12VideoRange, 64, 32, true,
                                                {Layout{0, 64, 32}, Layout{2048, 64, 16}});
    EXPECT_EQ(geometry.strides(*fit), (RawPictureGeometry::PlaneStrides{64, 64}));
    const auto shortChroma = DisplaySurface::withLayout(SurfacePixelFormat::nv12VideoRange, 64, 32, true,
                                                        {Layout{0, 64, 32}, Layout{2048, 64, 15}});
    EXPECT_FALSE(geometry.strides(*shortChroma));
    const auto fullRange = DisplaySurface::withLayout(SurfacePixelFormat::nv12FullRange, 64, 32, true,
                                                      {Layout{0, 64, 32}, Layout{2048, 64, 16}});
    EXPECT_FALSE(geometry.strides(*fullRange));
    // A BGRA row of 64 pixels needs 64 * 4 = 256 bytes, four more than this surface has.
    const auto narrowBGRA = DisplaySurface::withLayout(SurfacePixelFormat::bgra, 64, 32, false, {Layout{0, 252, 32}});
    EXPECT_FALSE((RawPictureGeometry{PixelLayout::bgra, {64, 32}}.strides(*narrowBGRA)));
}

TEST(RawPictureGeometryTest, TheWireCarriesOnlyPicturesItsHeaderValidationAccepts) {
    struct Case {
        PixelLayout layout;
        PixelSize size;
        bool carried;
    };
    // NV12 needs even sides, as its chroma is halved both ways. The width 1LL << 32 would become 0
    // in 32 bits and -2 a huge unsigned number, so both must be caught at full width.
    const Case cases[] = {
        {PixelLayout::nv12VideoRange, {1920, 1080}, true},  {PixelLayout::nv12VideoRange, {1919, 1080}, false},
        {PixelLayout::nv12VideoRange, {1920, 1079}, false}, {PixelLayout::bgra, {1, 100}, false},
        {PixelLayout::bgra, {16384, 2}, true},              {PixelLayout::bgra, {16385, 2}, false},
        {PixelLayout::bgra, {1LL << 32, 2}, false},         {PixelLayout::bgra, {-2, 2}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ((RawPictureGeometry{c.layout, c.size}.isCarriedByWire()), c.carried) << c.size.description();
    }
}

} // namespace
} // namespace ov::video::display_surface_ring_test
