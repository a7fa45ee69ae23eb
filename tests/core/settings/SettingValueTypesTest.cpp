/*
 * Checks the value types behind individual settings: their valid ranges, the values derived from
 * them and their stored forms. Reading and judging are separate for a bit rate limit, which reads
 * back even when out of range, while a port outside its range is refused on reading. Types with a
 * payload are stored as an object with a "kind", text choices as exact tokens and the frame rate
 * cap as a bare integer. Reads that fail throw StoredFormError.
 */
#include "core/settings/SettingValueTypes.h"

#include "core/common/StoredFormError.h"
#include "core/quality/CompressedLevelTable.h"
#include "core/settings/ListeningPort.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <vector>

namespace ov::setting_value_types_test {
namespace {

TEST(BitRateLimit, ValidityAndLimitingAtTheRangeEnds) {
    struct Case {
        BitRateLimit limit;
        bool valid;
        // The rate handed to limiting() and the rate it must return.
        std::int64_t rate, limited;
    };
    // The valid range is 5,000,000 to 500,000,000 with both ends included. A valid limit gives the
    // smaller of limit and rate: 100,000,000 lowers 150,000,000 but leaves 80,000,000 alone. An
    // invalid limit is ignored and not clamped, so 4,999,999 leaves 150,000,000 as it is.
    const Case cases[] = {
        {BitRateLimit::limitOf(BitRate(5'000'000)), true, 150'000'000, 5'000'000},
        {BitRateLimit::limitOf(BitRate(500'000'000)), true, 600'000'000, 500'000'000},
        {BitRateLimit::limitOf(BitRate(4'999'999)), false, 150'000'000, 150'000'000},
        {BitRateLimit::limitOf(BitRate(500'000'001)), false, 600'000'000, 600'000'000},
        {BitRateLimit::limitOf(BitRate(100'000'000)), true, 150'000'000, 100'000'000},
        {BitRateLimit::limitOf(BitRate(100'000'000)), true, 80'000'000, 80'000'000},
        {BitRateLimit::limitOf(BitRate(1'000'000)), false, 80'000'000, 80'000'000},
        {BitRateLimit::automatic(), true, 900'000'000, 900'000'000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.limit.isValidSettingValue(), c.valid) << nlohmann::json(c.limit).dump();
        EXPECT_EQ(c.limit.limiting(BitRate(c.rate)), BitRate(c.limited))
            << nlohmann::json(c.limit).dump();
    }
    // Automatic has no number to report, which differs from a limit that happens to be high.
    EXPECT_EQ(BitRateLimit::automatic().limit(), std::nullopt);
    EXPECT_EQ(BitRateLimit::suggestedLimit, BitRate(200'000'000));
}

TEST(BitRateLimit, StartingLimitFollowsTheHighestRunningCompressedLevel) {
    using L = QualityLevel;
    // The expected fallback when no compressed level is running: the average rate of the high
    // level, brought into the range a limit may have.
    const auto high = std::clamp(CompressedLevelTable::high.averageBitRate, BitRate(5'000'000),
                                 BitRate(500'000'000));
    struct Case {
        std::vector<L> levels;
        BitRate expected;
    };
    // The level highest is passed over. An empty list or one with nothing but highest gives the
    // fallback, {medium, highest} gives medium's average, and {low, high} gives the larger of the
    // two averages whatever their order in the list.
    const Case cases[] = {
        {{}, high},
        {{L::highest}, high},
        {{L::highest, L::highest}, high},
        {{L::low, L::high},
         std::max(CompressedLevelTable::low.averageBitRate,
                  CompressedLevelTable::high.averageBitRate)},
        {{L::low}, CompressedLevelTable::low.averageBitRate},
        {{L::medium, L::highest}, CompressedLevelTable::medium.averageBitRate},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BitRateLimit::startingLimit(c.levels), c.expected) << c.levels.size();
    }
}

TEST(BitRateLimit, StoredForm) {
    EXPECT_EQ(nlohmann::json(BitRateLimit::automatic()),
              nlohmann::json::parse(R"({"kind":"automatic"})"));
    const auto limit = BitRateLimit::limitOf(BitRate(42'000'000));
    EXPECT_EQ(nlohmann::json(limit),
              nlohmann::json::parse(R"({"kind":"limit","bitsPerSecond":42000000})"));
    // The number must survive the trip exactly, not only the kind.
    EXPECT_EQ(nlohmann::json(limit).get<BitRateLimit>(), limit);
    // An out-of-range limit still reads; the catalogue judges it.
    EXPECT_EQ(nlohmann::json::parse(R"({"kind":"limit","bitsPerSecond":1000000,"extra":1})")
                  .get<BitRateLimit>(),
              BitRateLimit::limitOf(BitRate(1'000'000)));
    // In turn: a limit without its number, a kind in the wrong case, no kind, a boolean where the
    // number belongs, and a bare string instead of an object.
    for (const char* text :
         {R"({"kind":"limit"})", R"({"kind":"Automatic"})", R"({"bitsPerSecond":5})",
          R"({"kind":"limit","bitsPerSecond":true})", R"("automatic")"}) {
        EXPECT_THROW(nlohmann::json::parse(text).get<BitRateLimit>(), StoredFormError) << text;
    }
}

TEST(ListeningPort, RangeAndStoredForms) {
    // Both ends, 1024 and 65535, are allowed; the numbers just outside give an empty result
    // instead of the nearest port.
    EXPECT_FALSE(ListeningPort::fromNumber(1023));
    EXPECT_FALSE(ListeningPort::fromNumber(65536));
    EXPECT_EQ(ListeningPort::fromNumber(1024)->number(), 1024);
    EXPECT_EQ(ListeningPort::fromNumber(65535)->description(), "65535");
    EXPECT_LT(*ListeningPort::fromNumber(2000), *ListeningPort::fromNumber(3000));
    try {
        (void)nlohmann::json(80).get<ListeningPort>();
        ADD_FAILURE() << "port 80 was read";
    } catch (const StoredFormError& error) {
        // The reader reports the range itself, so 80 is refused as out of range and not as a
        // malformed value.
        EXPECT_EQ(error.description(), "Port outside 1024...65535");
    }

    EXPECT_EQ(nlohmann::json(ListeningPortChoice::automatic()),
              nlohmann::json::parse(R"({"kind":"automatic"})"));
    const auto fixed = ListeningPortChoice::fixed(*ListeningPort::fromNumber(51000));
    EXPECT_EQ(nlohmann::json(fixed), nlohmann::json::parse(R"({"kind":"fixed","port":51000})"));
    EXPECT_EQ(nlohmann::json(fixed).get<ListeningPortChoice>(), fixed);
    EXPECT_EQ(fixed.fixedPort()->number(), 51000);
    // Automatic yields no port, so callers must check before they use the result.
    EXPECT_EQ(ListeningPortChoice::automatic().fixedPort(), std::nullopt);
    // A fixed choice needs a port, and that port obeys the same range as ListeningPort; an unknown
    // kind is refused as well.
    for (const char* text :
         {R"({"kind":"fixed"})", R"({"kind":"fixed","port":80})", R"({"kind":"any"})"}) {
        EXPECT_THROW(nlohmann::json::parse(text).get<ListeningPortChoice>(), StoredFormError)
            << text;
    }
}

TEST(SettingValueTypes, TextChoicesAndTheirDerivedValues) {
    // Preferences that name no hevc or h264 codec, here bc7, automatic and lossless, fall back to
    // hevc.
    EXPECT_EQ(preferredCodec(EncoderPreference::bc7), CompressedCodec::hevc);
    EXPECT_EQ(preferredCodec(EncoderPreference::automatic), CompressedCodec::hevc);
    EXPECT_EQ(preferredCodec(EncoderPreference::lossless), CompressedCodec::hevc);
    EXPECT_EQ(preferredCodec(EncoderPreference::h264), CompressedCodec::h264);
    EXPECT_EQ(rawPixelLayout(ColourMode::standard), PixelLayout::nv12VideoRange);
    EXPECT_EQ(rawPixelLayout(ColourMode::full), PixelLayout::bgra);
    // Changes when a preference is added, which then also needs its answer in preferredCodec().
    EXPECT_EQ(allCases<EncoderPreference>().size(), 5u);
    EXPECT_EQ(fromToken<StageLayout>("sideBySide"), StageLayout::sideBySide);
    EXPECT_EQ(nlohmann::json(EncoderPreference::hevc), "hevc");
    EXPECT_THROW(nlohmann::json("HEVC").get<EncoderPreference>(), StoredFormError);
}

TEST(FrameRateCap, IntegerRawValues) {
    // The raw value is the frame rate itself: 45 gives fortyFive, while 50 names no cap and gives
    // nothing instead of a neighbouring cap.
    EXPECT_FALSE(frameRateCapFromRawValue(50));
    EXPECT_EQ(frameRateCapFromRawValue(45), FrameRateCap::fortyFive);
    EXPECT_EQ(frameRate(FrameRateCap::fortyFive), FrameRate(45));
    EXPECT_EQ(frameRate(FrameRateCap::sixty), FrameRate(60));
    // Stored as a bare number and not as a token, so the text "sixty" is refused below.
    EXPECT_EQ(nlohmann::json(FrameRateCap::thirty), nlohmann::json(30));
    EXPECT_EQ(nlohmann::json(60).get<FrameRateCap>(), FrameRateCap::sixty);
    EXPECT_THROW(nlohmann::json(50).get<FrameRateCap>(), StoredFormError);
    EXPECT_THROW(nlohmann::json("sixty").get<FrameRateCap>(), StoredFormError);
}

TEST(ConnectionAdmission, CasesCompareByPayload) {
    EXPECT_EQ(ConnectionAdmission::admit(), ConnectionAdmission::admit());
    EXPECT_EQ(ConnectionAdmission::refuse(MonotonicInstant(5)),
              ConnectionAdmission::refuse(MonotonicInstant(5)));
    EXPECT_NE(ConnectionAdmission::refuse(MonotonicInstant(5)),
              ConnectionAdmission::refuse(MonotonicInstant(6)));
    // Refusing until instant 0 is still a refusal, so the case must count even when the payload is
    // zero.
    EXPECT_NE(ConnectionAdmission::refuse(MonotonicInstant(0)), ConnectionAdmission::admit());
    EXPECT_EQ(ConnectionAdmission::refuse(MonotonicInstant(9)).refusedUntil(), MonotonicInstant(9));
}

} // namespace
} // namespace ov::setting_value_types_test
