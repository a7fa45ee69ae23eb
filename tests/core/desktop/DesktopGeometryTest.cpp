/*
 * Checks 64-bit desktop geometry that clamps at the integer limits instead of overflowing, and the
 * JSON forms in which rectangles, arrangement records and identity shifts are stored. The rect
 * helper builds the inputs from four plain numbers. The arithmetic cases come first, because
 * edges, overlap and insets on extreme coordinates rest on the same clamping. The stored-form
 * tests write a value, compare the exact JSON, then read it back; damaged input has to surface as
 * StoredFormError. No test shares state with another.
 */
#include "core/desktop/DesktopGeometry.h"

#include "core/common/StoredFormError.h"

#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>

namespace ov::desktop_geometry_test {
namespace {

constexpr std::int64_t maxI = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t minI = std::numeric_limits<std::int64_t>::min();

DesktopRect rect(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) {
    return DesktopRect{{x, y}, {w, h}};
}

TEST(DesktopArithmetic, SaturatesAtBothEnds) {
    struct Case {
        std::int64_t a, b, sum, difference;
    };
    // Two rows clamp without a limit value as the plain answer: 1 - minI is two above maxI and
    // gives maxI, while -2 - maxI is one below minI and gives minI.
    const Case cases[] = {
        {maxI, 1, maxI, maxI - 1},
        {minI, 1, minI + 1, minI},
        {minI, -1, minI, minI + 1},
        {maxI, -1, maxI - 1, maxI},
        {1, minI, minI + 1, maxI},
        {-2, maxI, maxI - 2, minI},
        {5, 7, 12, -2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DesktopArithmetic::sum(c.a, c.b), c.sum) << c.a << " + " << c.b;
        EXPECT_EQ(DesktopArithmetic::difference(c.a, c.b), c.difference) << c.a << " - " << c.b;
    }
    // The far edge is origin plus size, so maxI - 5 + 10 would pass the limit by 5 and has to stop
    // at maxI. The next line does the same downwards with a negative height.
    EXPECT_EQ(rect(maxI - 5, 0, 10, 10).maxX(), maxI);
    EXPECT_EQ(rect(0, minI, 10, -10).maxY(), minI);
}

TEST(DesktopRect, IntersectionNeedsAnAreaInCommon) {
    struct Case {
        DesktopRect a, b;
        bool intersects;
    };
    // Overlap needs a positive width and height in common, so touching edges and empty or negative
    // sizes fail. In the last row both right edges clamp to maxI, which still leaves the strip
    // from maxI - 1 to maxI.
    const Case cases[] = {
        {rect(0, 0, 100, 100), rect(100, 0, 50, 50), false}, // shares an edge only
        {rect(0, 0, 100, 100), rect(99, 99, 10, 10), true},
        {rect(0, 0, 100, 100), rect(0, 100, 100, 10), false},
        {rect(0, 0, 0, 100), rect(0, 0, 0, 100), false}, // no width: not even itself
        {rect(0, 0, 100, -5), rect(-10, -10, 200, 200), false},
        {rect(-1920, 0, 1920, 1080), rect(-10, 10, 20, 20), true},
        {rect(maxI - 5, 0, 10, 10), rect(maxI - 1, 0, 10, 10),
         true}, // saturated edges still overlap
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a.intersects(c.b), c.intersects)
            << c.a.description() << " / " << c.b.description();
        // Overlap has to be symmetric, so each pair is also asked the other way round.
        EXPECT_EQ(c.b.intersects(c.a), c.intersects);
    }
}

TEST(DesktopRect, InsetMovesEveryEdgeAndKeepsNegativeSizes) {
    // A negative inset grows the rectangle: the origin moves by -10 and each side gains 2 × 10, so
    // 100 × 50 becomes 120 × 70.
    EXPECT_EQ(rect(0, 0, 100, 50).insetBy(-10), rect(-10, -10, 120, 70));
    EXPECT_EQ(rect(0, 0, 10, 10).insetBy(6), rect(6, 6, -2, -2));
    EXPECT_TRUE(rect(0, 0, 10, 10).insetBy(6).isEmpty());
    // The doubled inset clamps to maxI before it is taken from the side, giving 10 - maxI.
    // Subtracting the inset twice would end at minI instead.
    EXPECT_EQ(rect(0, 0, 10, 10).insetBy(maxI), rect(maxI, maxI, 10 - maxI, 10 - maxI));
    // Here the doubled inset clamps to minI, and 10 - minI clamps in turn to maxI.
    EXPECT_EQ(rect(0, 0, 10, 10).insetBy(minI), rect(minI, minI, maxI, maxI));
}

TEST(DesktopGeometry, Descriptions) {
    EXPECT_EQ((DesktopPoint{0, -1080}).description(), "(0, -1080)");
    EXPECT_EQ(rect(0, 0, 1920, 1080).description(), "1920\u00d71080 at (0, 0)");
}

TEST(DesktopGeometry, StoredFormsRoundTrip) {
    const auto frame = rect(-1920, 40, 1920, 1080);
    nlohmann::json json = frame;
    EXPECT_EQ(json, nlohmann::json::parse(
                        R"({"origin":{"x":-1920,"y":40},"size":{"width":1920,"height":1080}})"));
    EXPECT_EQ(json.get<DesktopRect>(), frame);

    const ArrangementRecord withSide{frame, DisplaySide::above};
    const ArrangementRecord withoutSide{frame, std::nullopt};
    // A record stores its frame flat, beside the side token, unlike the nested origin and size of
    // a bare rectangle.
    nlohmann::json flat = withSide;
    EXPECT_EQ(flat, nlohmann::json::parse(
                        R"({"x":-1920,"y":40,"width":1920,"height":1080,"side":"above"})"));
    EXPECT_EQ(flat.get<ArrangementRecord>(), withSide);
    nlohmann::json noSide = withoutSide;
    // An absent side leaves the key out altogether, rather than writing null.
    EXPECT_FALSE(noSide.contains("side"));
    EXPECT_EQ(noSide.get<ArrangementRecord>(), withoutSide);
}

TEST(DesktopGeometry, DamagedArrangementRecordsFailToRead) {
    // Each text is well-formed JSON, so parsing succeeds and the error has to come from the
    // conversion to a record.
    for (const char* text : {
             R"({"x":0,"y":0,"width":10})",                           // missing height
             R"({"x":0,"y":0,"width":10,"height":1.5})",              // not an integer
             R"({"x":0,"y":0,"width":10,"height":true})",             // a flag is no number
             R"({"x":0,"y":0,"width":10,"height":10,"side":"Left"})", // names no side
             R"({"x":0,"y":0,"width":10,"height":10,"side":1})",
         }) {
        EXPECT_THROW(nlohmann::json::parse(text).get<ArrangementRecord>(), StoredFormError) << text;
    }
}

TEST(DisplayIdentityShift, NextStopsAtTheLargestValueAndStoresBare) {
    EXPECT_EQ(DisplayIdentityShift::none.next().value, 1u);
    // 4294967295 is the largest unsigned 32-bit value, so next() stays there instead of wrapping
    // to 0. The stored number 4294967296, one higher, is refused on reading, as is -1.
    EXPECT_EQ(DisplayIdentityShift{4294967295u}.next().value, 4294967295u);
    nlohmann::json json = DisplayIdentityShift{7};
    EXPECT_EQ(json, nlohmann::json(7));
    EXPECT_EQ(json.get<DisplayIdentityShift>().value, 7u);
    EXPECT_THROW(nlohmann::json(-1).get<DisplayIdentityShift>(), StoredFormError);
    EXPECT_THROW(nlohmann::json(4294967296LL).get<DisplayIdentityShift>(), StoredFormError);
}

TEST(DisplaySide, TokensAndOrientation) {
    EXPECT_EQ(fromToken<DisplaySide>("below"), DisplaySide::below);
    // Tokens match by exact case, and an unknown one gives an empty result rather than an
    // exception.
    EXPECT_FALSE(fromToken<DisplaySide>("Below"));
    EXPECT_TRUE(isBesideHorizontally(DisplaySide::left));
    EXPECT_TRUE(isBesideHorizontally(DisplaySide::right));
    EXPECT_FALSE(isBesideHorizontally(DisplaySide::above));
    EXPECT_FALSE(isBesideHorizontally(DisplaySide::below));
}

} // namespace
} // namespace ov::desktop_geometry_test
