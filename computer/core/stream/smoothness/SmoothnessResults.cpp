/*
 * Turns a finished smoothness result into the reduced record meant for contribution, codes the
 * parts of that record as JSON, and works out which outcome still applies to the stream on show.
 * make() flattens the nested stream, desktop and latency values into plain numbers and optionals,
 * and the json() methods write them out. Separately, SmoothnessRecord answers state() from its
 * stored note and result, and streamShown() drops whichever of them belongs to another stream.
 */
#include "computer/core/stream/smoothness/SmoothnessResults.h"

#include "core/common/EnumTokens.h"
#include "core/time/Saturating.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace ov {

namespace {

using Json = nlohmann::ordered_json;

// ordered_json keeps keys in the order of insertion, so the order of calls and assignments in each
// json() method is the order in the text.
template <class Value>
void putIfPresent(Json& json, const char* key, const std::optional<Value>& value) {
    if (value) {
        json[key] = *value;
    }
}

// Returns the object and not its text, because Stream::json() nests it, and nested text would be
// coded as one quoted string.
Json desktopJson(const SharedSmoothnessResult::Desktop& d) {
    Json json;
    json["width"] = d.width;
    json["height"] = d.height;
    json["scale"] = d.scale;
    json["refreshRate"] = d.refreshRate;
    return json;
}

} // namespace

std::string SharedSmoothnessResult::Computer::json() const {
    Json json = Json::object();
    putIfPresent(json, "model", model);
    json["systemVersion"] = systemVersion;
    // dump() throws if a string is not valid UTF-8, so the texts stored in the record have to be
    // UTF-8.
    return json.dump();
}

SharedSmoothnessResult::Panel SharedSmoothnessResult::Panel::of(const DisplayPanel& panel) noexcept {
    Panel coded{panel.nativePixelSize.width, panel.nativePixelSize.height, panel.refreshRate.hertz(), std::nullopt,
                std::nullopt};
    if (const auto& size = panel.physicalSize) {
        const double width = size->widthInMillimetres;
        const double height = size->heightInMillimetres;
        // Both sides are kept or neither: a reported 600 x 0 mm leaves both optionals empty, so no
        // lone width is coded. The finite test also keeps infinities and NaN away from the integer
        // conversion.
        if (std::isfinite(width) && std::isfinite(height) && width > 0.0 && height > 0.0) {
            coded.widthMillimetres = saturatingInt64(width);
            coded.heightMillimetres = saturatingInt64(height);
        }
    }
    return coded;
}

std::string SharedSmoothnessResult::Panel::json() const {
    Json json;
    json["width"] = width;
    json["height"] = height;
    json["refreshRate"] = refreshRate;
    putIfPresent(json, "widthMillimetres", widthMillimetres);
    putIfPresent(json, "heightMillimetres", heightMillimetres);
    return json.dump();
}

SharedSmoothnessResult::Display SharedSmoothnessResult::Display::make(
    DeviceKind kind, std::optional<ComputerModelFamily> modelFamily, std::optional<std::string> model,
    std::optional<std::string> systemVersion, std::optional<std::string> appVersion,
    const std::optional<DisplayPanel>& panel) {
    return {kind, modelFamily, std::move(model), std::move(systemVersion), std::move(appVersion),
            panel ? std::optional(Panel::of(*panel)) : std::nullopt};
}

std::string SharedSmoothnessResult::Desktop::json() const { return desktopJson(*this).dump(); }

std::string SharedSmoothnessResult::Stream::json() const {
    Json json;
    json["link"] = std::string(toToken(link));
    putIfPresent(json, "linkMbps", linkMbps);
    json["quality"] = std::string(toToken(quality));
    json["codec"] = std::string(toToken(codec));
    json["tileLayer"] = tileLayer;
    json["fullColour"] = fullColour;
    json["width"] = width;
    json["height"] = height;
    json["desktop"] = desktopJson(desktop);
    putIfPresent(json, "frameRateLimit", frameRateLimit);
    return json.dump();
}

std::string SharedSmoothnessResult::Measurement::json() const {
    Json json;
    json["framesPerSecond"] = framesPerSecond;
    json["framesDropped"] = framesDropped;
    putIfPresent(json, "latencyMedianMs", latencyMedianMs);
    putIfPresent(json, "latencyP95Ms", latencyP95Ms);
    json["measuredOnDisplay"] = measuredOnDisplay;
    return json.dump();
}

std::optional<std::int64_t> SharedSmoothnessResult::linkMbps(std::optional<BitRate> speed) noexcept {
    if (!speed) {
        return std::nullopt;
    }
    // Rounds to whole hundreds, halves upwards: 866 Mbit/s gives 8.66, then 9, then 900, while 250
    // gives 2.5, then 3, then 300.
    const double hundreds = std::round(speed->megabitsPerSecond() / 100.0);
    if (!std::isfinite(hundreds) || hundreds < 1.0) {
        return std::nullopt;
    }
    // The cap of 1000 hundreds comes before the multiplication, so a saturated conversion cannot
    // overflow it.
    return std::min<std::int64_t>(saturatingInt64(hundreds), 1000) * 100;
}

SharedSmoothnessResult SharedSmoothnessResult::make(const SmoothnessResult& result, Uuid resultID, Uuid contributorID,
                                                    AppVersion app, Computer computer, Display display,
                                                    std::optional<BitRate> linkSpeed) {
    const StreamProfile& profile = result.stream.profile;
    // May be null, in which case frameRateLimit below stays empty.
    const CompressedEncoding* encoding = profile.encoding.compressedEncoding();
    const VirtualDisplayMode& mode = result.stream.desktop;
    Stream stream{result.stream.link,
                  linkMbps(linkSpeed),
                  profile.level,
                  profile.encoding.codec(),
                  profile.tileLayer.has_value(),
                  result.stream.isFullColour(),
                  profile.raster.width,
                  profile.raster.height,
                  Desktop{mode.size.width, mode.size.height, static_cast<std::int64_t>(mode.scale),
                          mode.refreshRate.hertz()},
                  encoding ? std::optional(encoding->frameRateLimit.framesPerSecond()) : std::nullopt};
    const auto& latency = result.measurement.latency;
    // Latency goes from nanoseconds to milliseconds with its fraction kept, so 16,700,000 ns
    // becomes 16.7. Without a latency both figures stay empty. A single display window is enough
    // to set measuredOnDisplay.
    Measurement measurement{result.measurement.framesPerSecond, result.measurement.framesDropped,
                            latency ? std::optional(static_cast<double>(latency->median.nanoseconds()) / 1e6)
                                    : std::nullopt,
                            latency ? std::optional(static_cast<double>(latency->percentile95.nanoseconds()) / 1e6)
                                    : std::nullopt,
                            result.measurement.displayWindows > 0};
    return {resultID,
            contributorID,
            std::move(app),
            std::move(computer),
            std::move(display),
            std::move(stream),
            result.targetFrameRate.framesPerSecond(),
            measurement,
            result.verdict,
            result.shortfall};
}

SmoothnessCheckState SmoothnessRecord::state() const {
    // Tested first, since interrupted() leaves an earlier result in place and that result would
    // otherwise hide the interruption.
    if (note_) {
        return SmoothnessCheckState::interrupted(note_->interruption);
    }
    if (shareable_) {
        return SmoothnessCheckState::finished(shareable_->result);
    }
    return SmoothnessCheckState::notChecked();
}

void SmoothnessRecord::streamShown(const std::optional<SmoothnessStream>& stream) {
    // An absent stream does not show that the outcome is out of date, so both the result and the
    // note are kept.
    if (!stream) {
        return;
    }
    if (shareable_ && !(shareable_->result.stream == *stream)) {
        shareable_.reset();
    }
    // A note without a stream matches nothing, so it is dropped as soon as any stream is shown.
    if (note_ && !(note_->stream && *note_->stream == *stream)) {
        note_.reset();
    }
}

} // namespace ov
