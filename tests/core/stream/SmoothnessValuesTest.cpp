/*
 * Pins down the value types of the smoothness check: their stored text, equality and hashing, and
 * which streams count as full colour. The enumerations go through JSON in both directions, with a
 * strict reading side that throws StoredFormError for anything but a known token. Small builders
 * make streams that differ only in encoding and colour tags, so a changed answer can be traced to
 * one of those two.
 */
#include "core/stream/SmoothnessValues.h"

#include "core/common/StoredForm.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace ov::smoothness_values_test {
namespace {

// Every stored token of one enumeration reads back as its case, and the case writes the same text.
template <class Enum>
void expectTokensRoundTrip(const std::vector<std::string>& expected) {
    // The expected list must follow the order of allCases(), because the two are compared by
    // index. Adding, renaming or moving a case therefore needs the same change in the list.
    const auto cases = allCases<Enum>();
    // A fatal check, since the loop would otherwise index past the end of a shorter list.
    ASSERT_EQ(cases.size(), expected.size());
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const nlohmann::json written = cases[index];
        // dump() gives the JSON text, so the expected token needs its quotes around it.
        EXPECT_EQ(written.dump(), "\"" + expected[index] + "\"");
        EXPECT_EQ(written.template get<Enum>(), cases[index]);
    }
    // Reading ignores neither letter case nor spelling style: "Smooth" and "frame_rate" fail
    // although "smooth" and "frameRate" are tokens of some enumerations.
    for (const char* wrong : {"", "Smooth", "frame_rate", "0", "other"}) {
        EXPECT_THROW(nlohmann::json(wrong).template get<Enum>(), StoredFormError) << wrong;
    }
    // nlohmann::json by default reads an enumeration from its number. This holds the types to
    // their text form, so that reordering cases cannot change the meaning of stored data.
    EXPECT_THROW(nlohmann::json(0).template get<Enum>(), StoredFormError);
}

TEST(SmoothnessValuesTest, StoredTokensAreExactlyTheCaseNames) {
    expectTokensRoundTrip<SmoothnessVerdict>({"smooth", "mostlySmooth", "choppy"});
    expectTokensRoundTrip<SmoothnessShortfall>({"frameRate", "dropped", "latency"});
    expectTokensRoundTrip<SmoothnessAdvice>({"thunderboltCable", "thunderboltCableOrLowerQuality", "turnOnBridge",
                                             "addBridge", "allowAccessory", "thunderboltPort", "highestQuality",
                                             "lowerQuality", "standardColour", "preferThunderbolt",
                                             "preferredConnection"});
    expectTokensRoundTrip<SmoothnessInterruption>(
        {"pictureLost", "streamChanged", "patternNotShown", "mirrored", "nothingMeasured"});
    expectTokensRoundTrip<SmoothnessShareSource>({"ask", "button"});
    expectTokensRoundTrip<SmoothnessShareFailure>({"offline", "unavailable", "refused"});
}

// Link, quality, raster and display mode are fixed here, because the callers vary only the
// encoding and the tags.
SmoothnessStream streamOf(StreamEncoding encoding, ColourTags tags = {}) {
    return SmoothnessStream{LinkKind::wifi, StreamProfile::make(QualityLevel::high, {1920, 1080}, tags, encoding),
                            VirtualDisplayMode{}};
}

StreamEncoding compressed(CompressedCodec codec) {
    return StreamEncoding::compressed(
        CompressedEncoding{codec, BitRate(40'000'000), FrameRate(60), true, std::nullopt});
}

TEST(SmoothnessValuesTest, OnlyRawBgraIsFullColour) {
    const ColourTags wide{ColourPrimaries::displayP3, TransferFunction::sRGB, YCbCrMatrix::bt709};
    const ColourTags plain{ColourPrimaries::bt709, TransferFunction::bt709, YCbCrMatrix::bt709};
    struct Case {
        const char* name;
        SmoothnessStream stream;
        bool fullColour;
    };
    // The pixel layout decides, not the tags. Raw nv12 with Display P3 tags is still not full
    // colour, since that layout stores colour at half the resolution in each direction.
    const Case cases[] = {
        {"raw bgra", streamOf(StreamEncoding::raw(PixelLayout::bgra), wide), true},
        {"raw nv12", streamOf(StreamEncoding::raw(PixelLayout::nv12VideoRange), wide), false},
        {"hevc, wide tags", streamOf(compressed(CompressedCodec::hevc), wide), false},
        {"hevc, plain tags", streamOf(compressed(CompressedCodec::hevc), plain), false},
        {"h264, wide tags", streamOf(compressed(CompressedCodec::h264), wide), false},
        {"h264, plain tags", streamOf(compressed(CompressedCodec::h264), plain), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.stream.isFullColour(), c.fullColour) << c.name;
    }
}

TEST(SmoothnessValuesTest, ResultsCompareOverEveryField) {
    // The empty braces stand for the advice, which makes it absent; the copy below sets the same
    // state explicitly.
    const SmoothnessResult withoutAdvice{streamOf(StreamEncoding::raw(PixelLayout::bgra)),
                                         FrameRate(60),
                                         SmoothnessMeasurement{58.5, 3, std::nullopt, 4},
                                         SmoothnessVerdict::mostlySmooth,
                                         SmoothnessShortfall::dropped,
                                         {},
                                         WallClockDate(800'000'000.0)};
    SmoothnessResult explicitlyAbsent = withoutAdvice;
    explicitlyAbsent.advice = std::nullopt;
    EXPECT_EQ(withoutAdvice, explicitlyAbsent);
    // Equal results must hash alike, or hashed containers would miss them. Hashes of unequal
    // results are not compared, because collisions are allowed.
    EXPECT_EQ(std::hash<SmoothnessResult>{}(withoutAdvice), std::hash<SmoothnessResult>{}(explicitlyAbsent));

    SmoothnessResult later = withoutAdvice;
    // Two checks with the same findings but different times are different results.
    later.checkedAt = WallClockDate(800'000'001.0);
    EXPECT_NE(withoutAdvice, later);

    SmoothnessResult advised = withoutAdvice;
    advised.advice = SmoothnessAdvice::lowerQuality;
    EXPECT_NE(withoutAdvice, advised);

    SmoothnessResult negativeZeroRate = withoutAdvice;
    // -0.0 and 0.0 compare equal but differ in their bits, so a hash taken from the raw bits would
    // break the rule that equal values hash alike.
    negativeZeroRate.measurement.framesPerSecond = -0.0;
    SmoothnessResult zeroRate = withoutAdvice;
    zeroRate.measurement.framesPerSecond = 0.0;
    EXPECT_EQ(negativeZeroRate, zeroRate);
    EXPECT_EQ(std::hash<SmoothnessResult>{}(negativeZeroRate), std::hash<SmoothnessResult>{}(zeroRate));
}

} // namespace
} // namespace ov::smoothness_values_test
