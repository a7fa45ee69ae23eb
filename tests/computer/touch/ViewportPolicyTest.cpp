#include "core/common/StoredForm.h"
#include "computer/touch/ViewMotion.h"
#include "computer/touch/ViewportPolicy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ov::viewport_policy_test {
namespace {

const StageRect kViewArea{0, 0, 100, 100};
const ViewportPolicy kSquarePolicy{kViewArea, kViewArea};
const StageVector kViewCentre{50, 50};

void expectViewportNear(const PictureViewport& got, const PictureViewport& want, const char* what) {
    EXPECT_NEAR(got.scale, want.scale, 1e-9) << what;
    EXPECT_NEAR(got.offset.x, want.offset.x, 1e-9) << what;
    EXPECT_NEAR(got.offset.y, want.offset.y, 1e-9) << what;
}

TEST(ViewportPolicyTest, PlacementCoversTheAreaOrCentresThePicture) {
    struct Case {
        StageRect frame;
        double scale;
        StageVector offset;
    };
    const Case cases[] = {
        {{-50, -50, 200, 200}, 2, {-0.5, -0.5}},
        {{30, 30, 200, 200}, 2, {0, 0}},
        {{-150, 0, 200, 200}, 2, {-1, 0}},
        {{0, 0, 50, 50}, 0.5, {0.25, 0.25}},
    };
    for (const auto& c : cases) {
        const auto placed = kSquarePolicy.placed(c.frame, c.scale);
        EXPECT_EQ(placed.scale, c.scale);
        EXPECT_EQ(placed.offset, c.offset) << c.frame.x;
    }
    EXPECT_EQ((ViewportPolicy{kViewArea, {0, 0, 0, 100}}).placed({-50, -50, 200, 200}, 2), PictureViewport::fit());
    EXPECT_EQ(kSquarePolicy.frame(PictureViewport{2, {-0.5, -0.25}}), (StageRect{-50, -25, 200, 200}));
}

TEST(ViewportPolicyTest, ReleaseZoomAndSettledness) {
    EXPECT_EQ(kSquarePolicy.released(PictureViewport{0.8, {0.1, 0.1}}, kViewCentre), PictureViewport::fit());
    EXPECT_EQ(kSquarePolicy.released(PictureViewport{std::nan(""), {}}, kViewCentre), PictureViewport::fit());
    const auto seven = PictureViewport{7, {-3, -3}};
    const auto released = kSquarePolicy.released(seven, kViewCentre);
    EXPECT_EQ(released.scale, 6);
    expectViewportNear(released, PictureViewport{6, {-2.5, -2.5}}, "seven about the centre");
    EXPECT_TRUE(kSquarePolicy.isSettled(PictureViewport::fit()));
    EXPECT_TRUE(kSquarePolicy.isSettled(released));
    EXPECT_FALSE(kSquarePolicy.isSettled(seven));

    const auto doubled = kSquarePolicy.zoomed(PictureViewport::fit(), ViewportPolicy::doubleTapScale, kViewCentre);
    expectViewportNear(doubled, PictureViewport{2.5, {-0.75, -0.75}}, "double tap at the centre");
    // Asking for more than the range keeps the unlimited origin but the limited size, then places it.
    const auto far = kSquarePolicy.zoomed(PictureViewport::fit(), 10, StageVector{0, 0});
    expectViewportNear(far, PictureViewport{6, {0, 0}}, "zoom past the range at the corner");
    expectViewportNear(kSquarePolicy.clamped(PictureViewport{9, {1, 1}}), PictureViewport{6, {0, 0}}, "clamped");
}

TEST(ViewportPolicyTest, PinchesMovesAndUnusableFactors) {
    const auto start = PictureViewport{2, {-0.5, -0.5}};
    for (const double factor : {0.0, -1.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
        EXPECT_EQ(kSquarePolicy.pinched(start, factor, kViewCentre, {}), start) << factor;
    }
    expectViewportNear(kSquarePolicy.pinched(start, 2, kViewCentre, {10, 0}), PictureViewport{4, {-1.4, -1.5}}, "pinch");
    expectViewportNear(kSquarePolicy.moved(start, {500, 0}), PictureViewport{2, {4.5, -0.5}}, "moved unplaced");
    EXPECT_EQ(ViewportPolicy::deriving(kViewArea, {0, 0, 100, 100}, PictureViewport{0, {}}), std::nullopt);
    EXPECT_EQ(ViewportPolicy::deriving(kViewArea, {0, 0, 0, 100}, start), std::nullopt);
    const auto derived = ViewportPolicy::deriving(kViewArea, {-50, -50, 200, 200}, start);
    ASSERT_TRUE(derived);
    EXPECT_EQ(derived->fitted, kViewArea);
}

TEST(ViewportPolicyTest, RubberBandResistsAndIsUndone) {
    const auto placed = PictureViewport{3, {-1, -0.5}};
    EXPECT_EQ(kSquarePolicy.resisted(placed, kViewCentre), placed);
    const auto eight = kSquarePolicy.resisted(PictureViewport{8, {-3.5, -3.5}}, kViewCentre);
    EXPECT_NEAR(eight.scale, 6 + 1.5 * (1 - 1 / (2 * 0.55 / 1.5 + 1)), 1e-12);
    EXPECT_NEAR(eight.scale, 6.635, 1e-3);
    const PictureViewport excesses[] = {
        {8, {-3.5, -3.5}}, {0.7, {0.1, 0.2}}, {2, {0.3, -0.2}}, {2, {-1.4, -1.1}}, {5, {-2, 0.4}},
    };
    for (const auto& raw : excesses) {
        const auto shown = kSquarePolicy.resisted(raw, {30, 60});
        EXPECT_LT(shown.scale, 7.5);
        EXPECT_GT(shown.scale, 0.5);
        expectViewportNear(kSquarePolicy.unresisted(shown, {30, 60}), raw, "round trip");
    }
    // Dragging 60 points past the left edge shows less than the area's length of overshoot.
    const auto dragged = kSquarePolicy.resisted(PictureViewport{2, {0.6, -0.5}}, kViewCentre);
    EXPECT_GT(dragged.offset.x, 0);
    EXPECT_LT(dragged.offset.x, 0.6);
}

TEST(ViewportPolicyTest, EdgesPushPanAndKeepPointsVisible) {
    const ViewportPolicy wide{{0, 0, 200, 100}, {0, 0, 200, 100}};
    EXPECT_EQ(wide.edgePush({0, 50}), (StageVector{1, 0}));
    EXPECT_EQ(wide.edgePush({200, 50}), (StageVector{-1, 0}));
    EXPECT_EQ(wide.edgePush({20, 50}), (StageVector{0.5, 0}));
    EXPECT_FALSE(wide.isNearEdge({100, 50}));
    const ViewportPolicy narrow{{0, 0, 60, 100}, {0, 0, 60, 100}};
    EXPECT_EQ(narrow.edgePush({15, 50}), (StageVector{0.5, 0})) << "a 60-point area has 30-point bands";
    EXPECT_EQ((ViewportPolicy{{0, 0, 0, 100}, kViewArea}).edgePush({0, 50}), (StageVector{0, 0}));

    const auto zoomed = PictureViewport{2, {-0.5, -0.5}};
    EXPECT_EQ(kSquarePolicy.edgePanned(zoomed, {0, 50}, TimeSpan()), zoomed);
    EXPECT_EQ(kSquarePolicy.edgePanned(PictureViewport::fit(), {0, 50}, TimeSpan::seconds(1L)), PictureViewport::fit());
    expectViewportNear(kSquarePolicy.edgePanned(zoomed, {0, 50}, TimeSpan::milliseconds(50L)),
                       PictureViewport{2, {-0.2, -0.5}}, "30 points in 50 ms at the very edge");

    EXPECT_TRUE(kSquarePolicy.canMove(zoomed, {1, 0}));
    EXPECT_FALSE(kSquarePolicy.canMove(PictureViewport{2, {0, 0}}, {1, 0}));
    EXPECT_TRUE(kSquarePolicy.canMove(PictureViewport{2, {0, 0}}, {-1, 0.5}));

    EXPECT_EQ(kSquarePolicy.carried({0.5, 0.5}, zoomed), std::nullopt) << "already inside the band";
    EXPECT_EQ(kSquarePolicy.carried({0.0, 0.0}, PictureViewport::fit()), std::nullopt) << "frame no longer than the area";
    const auto carried = kSquarePolicy.carried({0.1, 0.5}, zoomed);
    ASSERT_TRUE(carried);
    EXPECT_NEAR(carried->x, 0.45, 1e-12);
    EXPECT_NEAR(carried->y, 0.5, 1e-12);

    expectViewportNear(kSquarePolicy.following(PictureViewport{2, {-1, -0.5}}, {0.6, 0.5}), PictureViewport{2, {-0.8, -0.5}},
                       "follow");
    expectViewportNear(kSquarePolicy.following(zoomed, {0.1, 0.5}), PictureViewport{2, {0, -0.5}},
                       "follow no further than the picture's edge");
    EXPECT_EQ(kSquarePolicy.following(PictureViewport::fit(), {0, 0}), PictureViewport::fit());
}

TEST(ViewportPolicyTest, PlacesAreStoredAndComeBackPlaced) {
    const auto zoomed = PictureViewport{2, {-0.5, -0.25}};
    const auto place = kSquarePolicy.place(zoomed);
    EXPECT_EQ(place, (ViewPlace{2, 0.5, 0.375}));
    expectViewportNear(kSquarePolicy.viewport(place), zoomed, "round trip");
    expectViewportNear(kSquarePolicy.viewport(ViewPlace{9, 0, 0}), PictureViewport{6, {0, 0}}, "limited and placed");
    EXPECT_EQ((ViewportPolicy{kViewArea, {}}).viewport(place), PictureViewport::fit());

    const nlohmann::json stored = place;
    EXPECT_EQ(stored.dump(), R"({"centreX":0.5,"centreY":0.375,"scale":2.0})");
    EXPECT_EQ(stored::read<ViewPlace>(stored), place);
    EXPECT_ANY_THROW(stored::read<ViewPlace>(nlohmann::json{{"scale", 2.0}, {"centreX", 0.5}}));
    EXPECT_ANY_THROW(stored::read<ViewPlace>(nlohmann::json{{"scale", 2.0}, {"centreX", 0.5}, {"centreY", "middle"}}));
}

TEST(ViewSettleTest, EasesOverThreeTenthsOfASecond) {
    const MonotonicInstant start = MonotonicInstant(0) + TimeSpan::seconds(10L);
    const ViewSettle settle{PictureViewport{1, {}}, PictureViewport{3, {-1, -2}}, start};
    EXPECT_EQ(settle.viewport(start), std::make_pair(settle.from, false));
    EXPECT_EQ(settle.viewport(start - TimeSpan::seconds(1L)), std::make_pair(settle.from, false));
    const auto [half, halfDone] = settle.viewport(start + TimeSpan::milliseconds(150L));
    EXPECT_FALSE(halfDone);
    EXPECT_NEAR(half.scale, 1 + 2 * 0.875, 1e-12);
    EXPECT_NEAR(half.offset.y, -2 * 0.875, 1e-12);
    EXPECT_EQ(settle.viewport(start + TimeSpan::milliseconds(300L)), std::make_pair(settle.to, true));
    EXPECT_NE(std::hash<ViewMotion>{}(ViewMotion{settle}), std::hash<ViewMotion>{}(ViewMotion{ViewGlide{}}));
}

} // namespace
} // namespace ov::viewport_policy_test
