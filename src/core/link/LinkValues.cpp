// Stored forms of the link vocabulary.
#include "core/common/StoredForm.h"
#include "core/link/CableState.h"
#include "core/link/LinkKind.h"
#include "core/link/LinkMeasurement.h"
#include "core/link/SpeedTest.h"

namespace ov {

// Each enum that LinkKind.h and SpeedTest.h declare with OV_DECLARE_STORED_ENUM has its matching
// line here; add or remove the two together.
OV_DEFINE_STORED_ENUM(LinkKind)
OV_DEFINE_STORED_ENUM(PreferredLinkClass)
OV_DEFINE_STORED_ENUM(ConnectionChoice)
OV_DEFINE_STORED_ENUM(DeviceKind)
OV_DEFINE_STORED_ENUM(LinkNotReadyReason)
OV_DEFINE_STORED_ENUM(PluggedCableCause)

OV_DEFINE_STORED_ENUM(SpeedTestVerdict)
OV_DEFINE_STORED_ENUM(SpeedTestFailure)

void to_json(nlohmann::json& json, const DelaySummary& value) {
    json = {{"median", value.median}, {"percentile95", value.percentile95}, {"worst", value.worst}};
}

void from_json(const nlohmann::json& json, DelaySummary& value) {
    value.median = stored::readKey<TimeSpan>(json, "median");
    value.percentile95 = stored::readKey<TimeSpan>(json, "percentile95");
    value.worst = stored::readKey<TimeSpan>(json, "worst");
}

void to_json(nlohmann::json& json, const LinkMeasurement& value) {
    // Starts from an empty object, so nothing the caller's value held before survives into the
    // record.
    json = nlohmann::json::object();
    json["link"] = value.link;
    json["sustainedRate"] = value.sustainedRate.value_or(value.burstRate);
    // The flag is written only when it is false. With a burst rate of 900 and no sustained rate,
    // the record holds "sustainedRate" 900 and the flag, and reading it back gives an absent
    // sustained rate, not 900.
    if (!value.sustainedRate) {
        json["sustainedRateMeasured"] = false;
    }
    json["burstRate"] = value.burstRate;
    json["delay"] = value.delay;
    json["stallCount"] = value.stallCount;
    json["hasPeriodicStalls"] = value.hasPeriodicStalls;
    json["duration"] = value.duration;
    json["measuredAt"] = value.measuredAt;
    stored::writeOptional(json, "encoderFrameTime", value.encoderFrameTime);
    stored::writeOptional(json, "negotiatedSpeed", value.negotiatedSpeed);
}

void from_json(const nlohmann::json& json, LinkMeasurement& value) {
    value.link = stored::readKey<LinkKind>(json, "link");
    // A record without the flag counts as measured. This default must stay true, since the writer
    // leaves the flag out for every measured rate.
    const bool measured = stored::readOptionalKey<bool>(json, "sustainedRateMeasured").value_or(true);
    value.sustainedRate = measured ? std::optional(stored::readKey<BitRate>(json, "sustainedRate")) : std::nullopt;
    value.burstRate = stored::readKey<BitRate>(json, "burstRate");
    value.delay = stored::readKey<DelaySummary>(json, "delay");
    value.stallCount = stored::readKey<std::int64_t>(json, "stallCount");
    value.hasPeriodicStalls = stored::readKey<bool>(json, "hasPeriodicStalls");
    value.duration = stored::readKey<TimeSpan>(json, "duration");
    value.measuredAt = stored::readKey<WallClockDate>(json, "measuredAt");
    // These last two may be absent from a record; the other keys, apart from the sustained rate's
    // flag, are read as required ones.
    value.encoderFrameTime = stored::readOptionalKey<TimeSpan>(json, "encoderFrameTime");
    value.negotiatedSpeed = stored::readOptionalKey<BitRate>(json, "negotiatedSpeed");
}

void to_json(nlohmann::json& json, const SpeedTestResult& value) {
    json = {{"measurement", value.measurement}, {"recommendation", value.recommendation}};
}

void from_json(const nlohmann::json& json, SpeedTestResult& value) {
    value.measurement = stored::readKey<LinkMeasurement>(json, "measurement");
    value.recommendation = stored::readKey<QualityLevel>(json, "recommendation");
}

} // namespace ov
