/*
 * Turns one readout of stream statistics into the labelled rows of an overlay. Labels and fixed
 * words come from the text catalog, words shared with other screens from CommonWording, and
 * numbers from ValueFormat in the caller's locale, which is passed down on each call. rows() fixes
 * the order, decides which rows appear and pairs each value with its tone, while the smaller
 * functions each give one label or one value. Nothing is kept between calls, so a changed readout
 * needs a new call to rows().
 */
#include "text/StatisticsWording.h"

#include "text/CommonWording.h"
#include "text/TextCatalog.h"
#include "text/ValueFormat.h"

namespace ov {

// Each pair ties an enumerator to its catalog key. Two of the texts are patterns: perSecond takes
// one value and withBC7 takes two, so they go through format() rather than string(). Keys fetched
// through literal() are not in this list.
#define OV_STATISTICS_WORDING_KEYS(X)                                                                        \
    X(latency, "hud.latency")                                                                                \
    X(inputLatency, "hud.inputLatency")                                                                      \
    X(bitrate, "hud.bitrate")                                                                                \
    X(encoder, "hud.encoder")                                                                                \
    X(quality, "hud.quality")                                                                                \
    X(tileUpdates, "hud.tileUpdates")                                                                        \
    X(tileBitRate, "hud.tileBitRate")                                                                        \
    X(perSecond, "hud.perSecond")                                                                            \
    X(idle, "hud.idle")                                                                                      \
    X(withBC7, "statistics.withBC7")
// Expands the list above, so it must stand before the #undef. A new key needs only a new pair in
// the list.
OV_TEXT_KEYS(StatisticsWordingKey, OV_STATISTICS_WORDING_KEYS)
#undef OV_STATISTICS_WORDING_KEYS

namespace StatisticsWording {

namespace {
using Key = StatisticsWordingKey;
const TextCatalog& catalog() { return TextCatalog::own(); }
// Takes an enumerator, so a mistyped name fails to compile.
std::string text(Key key) { return catalog().string(key); }
// For keys outside the enumeration, such as "advanced.encryption". A mistyped string here still
// compiles.
std::string literal(std::string_view key) { return catalog().string(key); }
} // namespace

std::string containerLabel() { return literal("a11y.statistics"); }
std::string frameRateLabel() { return literal("unit.framesPerSecond"); }
std::string latencyLabel() { return text(Key::latency); }
std::string inputLatencyLabel() { return text(Key::inputLatency); }
std::string bitRateLabel() { return text(Key::bitrate); }
std::string encoderLabel() { return text(Key::encoder); }
std::string tileUpdatesLabel() { return text(Key::tileUpdates); }
std::string tileBitRateLabel() { return text(Key::tileBitRate); }
std::string idleFrameRate() { return text(Key::idle); }
std::string encryptionLabel() { return literal("advanced.encryption"); }
std::string encryption(bool isOn) { return isOn ? CommonWording::onTitle() : CommonWording::offTitle(); }

std::string frameRate(std::int64_t framesPerSecond, std::string_view locale) {
    return ValueFormat::integer(framesPerSecond, locale);
}
std::string bitRate(BitRate rate, std::string_view locale) { return ValueFormat::megabitRate(rate, locale); }
// An empty span means there is no measurement and gives the shared placeholder. A measured span of
// zero is still a value and is formatted as one.
std::string latency(std::optional<TimeSpan> span, std::string_view locale) {
    return span ? ValueFormat::delay(*span, locale) : CommonWording::noValue();
}
std::string tileBitRate(std::optional<BitRate> rate, std::string_view locale) {
    return rate ? ValueFormat::megabitRate(*rate, locale) : CommonWording::noValue();
}
// Two steps: the count is first written in the user's locale, then put into the perSecond pattern.
// Without a count the placeholder stands alone, with no unit around it.
std::string tileUpdates(std::optional<std::int64_t> perSecond, std::string_view locale) {
    return perSecond ? catalog().format(Key::perSecond, ValueFormat::integer(*perSecond, locale))
                     : CommonWording::noValue();
}

// The two BC7 encodings fill one pattern with the codec's name first and BC7's second. The switch
// has no default label, so a compiler can warn when a new encoding is not handled; the return
// after it covers a value outside the enumeration.
std::string hudEncoding(AnalyticsEncoding encoding) {
    switch (encoding) {
    case AnalyticsEncoding::raw: return literal("advanced.lossless");
    case AnalyticsEncoding::hevc: return literal("advanced.hevc");
    case AnalyticsEncoding::h264: return literal("advanced.h264");
    case AnalyticsEncoding::hevcBC7:
        return catalog().format(Key::withBC7, literal("advanced.hevc"), literal("advanced.bc7"));
    case AnalyticsEncoding::h264BC7:
        return catalog().format(Key::withBC7, literal("advanced.h264"), literal("advanced.bc7"));
    }
    return literal("advanced.lossless");
}

std::vector<Row> rows(const OverlayReadout& readout, bool isEncrypted, std::string_view locale) {
    std::vector<Row> result;
    // Eight is the largest count: five rows that always appear, one for input latency and two for
    // a tile layer.
    result.reserve(8);
    // An idle picture shows a word in place of the number and keeps the normal tone, so a low rate
    // is not judged against the target.
    if (readout.isIdle) {
        result.push_back({frameRateLabel(), idleFrameRate(), StatisticsTone::normal});
    } else {
        // 0.0 stands for no expected rate when the tone is chosen.
        const double target = readout.expectedFrameRate
                                  ? static_cast<double>(readout.expectedFrameRate->framesPerSecond())
                                  : 0.0;
        result.push_back({frameRateLabel(), frameRate(readout.frameRate, locale),
                          StatisticsTones::frameRate(static_cast<double>(readout.frameRate), target)});
    }
    result.push_back({latencyLabel(), latency(readout.latency, locale), StatisticsTone::normal});
    // Unlike latency, which keeps its row and shows a placeholder, an unmeasured input latency
    // leaves its row out. The median gives both the value and the tone, so the two agree.
    if (readout.inputLatency) {
        result.push_back({inputLatencyLabel(), ValueFormat::delay(readout.inputLatency->median, locale),
                          StatisticsTones::inputLatency(readout.inputLatency->median)});
    }
    result.push_back({bitRateLabel(), bitRate(readout.bitRate, locale), StatisticsTone::normal});
    result.push_back({encoderLabel(), hudEncoding(readout.encoding()), StatisticsTone::normal});
    // The layer decides whether both rows appear; either value may still be missing and then shows
    // the placeholder.
    if (readout.hasTileLayer) {
        result.push_back({tileUpdatesLabel(), tileUpdates(readout.tileUpdatesPerSecond, locale), StatisticsTone::normal});
        result.push_back({tileBitRateLabel(), tileBitRate(readout.tileBitRate, locale), StatisticsTone::normal});
    }
    // The encryption state comes from the caller, not from the readout.
    result.push_back({encryptionLabel(), encryption(isEncrypted), StatisticsTone::normal});
    return result;
}

std::vector<std::string_view> keys() { return TextCatalog::keys<Key>(); }

} // namespace StatisticsWording

} // namespace ov
