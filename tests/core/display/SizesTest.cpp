/*
 * Checks the small value types for pixel, point and physical sizes and for scales: their
 * arithmetic at the limits, their text, their JSON form and their validity. Reading and validity
 * are kept apart, so a stored value of the right kind reads back unchanged even if it makes no
 * sense, and a separate call judges it. Values of the wrong kind are refused with StoredFormError.
 * Equality and hashing are checked together, because hashed containers rely on both.
 */
#include "core/common/StoredForm.h"
#include "core/display/BackingScale.h"
#include "core/display/DesktopScale.h"
#include "core/display/PhysicalSize.h"
#include "core/display/PixelSize.h"
#include "core/display/PointSize.h"

#include <gtest/gtest.h>

#include <limits>

namespace ov::sizes_test {
namespace {

using nlohmann::json;
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

TEST(PixelSizeTest, EmptinessAndPixelCountSaturate) {
    struct Case {
        PixelSize size;
        bool empty;
        std::int64_t pixels;
    };
    // An empty size counts 0 pixels, so -1 × 5 never yields a negative count. 4,000,000,000
    // squared is 1.6 × 10^19, above the 64-bit maximum of about 9.2 × 10^18, so the count stops at
    // the maximum.
    const Case cases[] = {
        {{1920, 1080}, false, 2'073'600},
        {{0, 1080}, true, 0},
        {{-1, 5}, true, 0},
        {{5, -1}, true, 0},
        {{kMax, 2}, false, kMax},
        {{4'000'000'000, 4'000'000'000}, false, kMax},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.size.isEmpty(), c.empty) << c.size.description();
        EXPECT_EQ(c.size.pixelCount(), c.pixels) << c.size.description();
    }
}

TEST(PixelSizeTest, TurningFollowsTheShapeAndFittingNeverTurns) {
    struct Case {
        PixelSize size;
        PixelSize shape;
        PixelSize expected;
    };
    // Turning swaps the sides only when size and shape disagree about being portrait. A square
    // shape counts as landscape, so 1080 × 1920 turns to 1920 × 1080 in the last row.
    const Case cases[] = {
        {{1920, 1080}, {1080, 1920}, {1080, 1920}},
        {{1920, 1080}, {500, 500}, {1920, 1080}},  // a square is not portrait
        {{500, 500}, {1080, 1920}, {500, 500}},
        {{500, 500}, {1920, 1080}, {500, 500}},
        {{1080, 1920}, {500, 500}, {1920, 1080}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.size.turned(c.shape), c.expected) << c.size.description() << " to " << c.shape.description();
    }
    // Fitting compares width with width and height with height: 1920 exceeds 1080, so the answer
    // is no, although the turned size would fit.
    EXPECT_FALSE((PixelSize{1920, 1080}.fits({1080, 1920})));
    EXPECT_TRUE((PixelSize{1920, 1080}.fits({1920, 1080})));
}

TEST(SizesTest, Descriptions) {
    EXPECT_EQ((PixelSize{1920, 1080}.description()), "1920\u00d71080 px");
    EXPECT_EQ((PointSize{1440, 900}.description()), "1440\u00d7900 pt");
    // Millimetres keep one decimal even when it is zero, while pixel and point sizes print as
    // whole numbers.
    EXPECT_EQ((PhysicalSize{344.0, 215.5}.description()), "344.0\u00d7215.5 mm");
    EXPECT_EQ(BackingScale::retina.description(), "2.0x");
    EXPECT_EQ(description(DesktopScale::hiDPI), "2x");
    EXPECT_EQ(description(DesktopScale::standard), "1x");
}

TEST(SizesTest, StoredFormsRoundTripWithThePartKeys) {
    // The negative width is deliberate input: reading checks the kind of each value and not its
    // range.
    const PixelSize pixels{-3, 2160};
    // The round brackets matter, since braces around a single value can make the JSON library
    // build a one-element array.
    EXPECT_EQ(json(pixels), (json{{"width", -3}, {"height", 2160}}));
    EXPECT_EQ(json(pixels).get<PixelSize>(), pixels);

    const PointSize points{1440, 900};
    EXPECT_EQ(json(points).get<PointSize>(), points);

    const PhysicalSize physical{344.0, 215.0};
    EXPECT_EQ(json(physical), (json{{"widthInMillimetres", 344.0}, {"heightInMillimetres", 215.0}}));
    EXPECT_EQ(json(physical).get<PhysicalSize>(), physical);
    // Integers are numbers too.
    EXPECT_EQ((json{{"widthInMillimetres", 344}, {"heightInMillimetres", 215}}.get<PhysicalSize>()), physical);

    // Scales are stored as bare numbers without a key, the backing factor as a floating-point
    // number and the desktop scale as an integer.
    EXPECT_EQ(json(BackingScale::retina), json(2.0));
    // Validity is a separate test: odd factors read unchanged.
    EXPECT_EQ(json(0.0).get<BackingScale>().factor, 0.0);
    EXPECT_EQ(json(-1.5).get<BackingScale>().factor, -1.5);

    EXPECT_EQ(json(DesktopScale::hiDPI), json(2));
    EXPECT_EQ(json(1).get<DesktopScale>(), DesktopScale::standard);
}

TEST(SizesTest, ReadingRefusesWrongKindsAndUnknownScales) {
    // The array holds the right two numbers but no keys, so it is refused as well: position is no
    // substitute for a name.
    const json bad[] = {
        json{{"width", 1920}},                   // missing key
        json{{"width", true}, {"height", 1080}}, // a flag is not an integer
        json{{"width", 1.5}, {"height", 1080}},  // nor is a fraction
        json{{"width", "1920"}, {"height", 1080}},
        json::array({1920, 1080}),
    };
    for (const auto& value : bad) {
        EXPECT_THROW(value.get<PixelSize>(), StoredFormError) << value.dump();
    }
    EXPECT_THROW(json(true).get<BackingScale>(), StoredFormError);
    // Unlike a backing factor, a desktop scale has a fixed set of values, so a number outside it
    // fails on reading.
    EXPECT_THROW(json(3).get<DesktopScale>(), StoredFormError);
    EXPECT_THROW(json(0).get<DesktopScale>(), StoredFormError);
    // The direct lookup reports an unknown value as an empty result, where the JSON reader throws.
    EXPECT_FALSE(desktopScaleFromRawValue(3));
    EXPECT_FALSE(desktopScaleFromRawValue(0));
}

TEST(SizesTest, ValidityOfScalesAndPhysicalSizes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A valid factor is finite and above zero. NaN needs its own row because it fails ordinary
    // comparisons in both directions.
    for (const double factor : {0.0, -1.0, inf, nan}) {
        EXPECT_FALSE(BackingScale{factor}.isValid()) << factor;
    }
    EXPECT_TRUE(BackingScale::retina.isValid());
    EXPECT_FALSE((PhysicalSize{0.0, 215.0}.isUsable()));
    EXPECT_FALSE((PhysicalSize{344.0, inf}.isUsable()));
    EXPECT_TRUE((PhysicalSize{344.0, 215.0}.isUsable()));
}

TEST(SizesTest, NegativeZeroHashesLikeZero) {
    EXPECT_EQ((PhysicalSize{-0.0, 1.0}), (PhysicalSize{0.0, 1.0}));
    // -0.0 and 0.0 compare equal but differ in their bits. Hashing the raw bits would give equal
    // keys different hashes, and an unordered container could then miss an entry.
    EXPECT_EQ(std::hash<PhysicalSize>{}({-0.0, 1.0}), std::hash<PhysicalSize>{}({0.0, 1.0}));
    EXPECT_EQ(std::hash<BackingScale>{}({-0.0}), std::hash<BackingScale>{}({0.0}));
}

} // namespace
} // namespace ov::sizes_test
