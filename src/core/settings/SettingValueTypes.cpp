#include "core/settings/SettingValueTypes.h"

#include "core/common/StoredForm.h"
#include "core/quality/CompressedLevelTable.h"
#include "core/settings/ListeningPort.h"

#include <algorithm>

namespace ov {

BitRate BitRateLimit::startingLimit(std::span<const QualityLevel> runningLevels) noexcept {
    std::optional<BitRate> highest;
    for (const auto level : runningLevels) {
        if (const auto entry = CompressedLevelTable::entry(level)) {
            highest = highest ? std::max(*highest, entry->averageBitRate) : entry->averageBitRate;
        }
    }
    const BitRate rate = highest.value_or(CompressedLevelTable::high.averageBitRate);
    return std::clamp(rate, allowedMinimum, allowedMaximum);
}

OV_DEFINE_STORED_ENUM(EncoderPreference)
OV_DEFINE_STORED_ENUM(ColourMode)
OV_DEFINE_STORED_ENUM(StageLayout)

void to_json(nlohmann::json& json, FrameRateCap value) {
    json = rawValue(value);
}

void from_json(const nlohmann::json& json, FrameRateCap& value) {
    const auto raw = stored::readInt64(json);
    const auto cap = frameRateCapFromRawValue(raw);
    if (!cap) {
        throw StoredFormError(StoredFormError::Kind::dataCorrupted,
                              "Cannot initialize FrameRateCap from invalid raw value " +
                                  std::to_string(raw));
    }
    value = *cap;
}

void to_json(nlohmann::json& json, const BitRateLimit& value) {
    if (const auto limit = value.limit()) {
        json = {{"kind", "limit"}, {"bitsPerSecond", *limit}};
    } else {
        json = {{"kind", "automatic"}};
    }
}

void from_json(const nlohmann::json& json, BitRateLimit& value) {
    const auto kind = stored::readKey<std::string>(json, "kind");
    if (kind == "automatic") {
        value = BitRateLimit::automatic();
    } else if (kind == "limit") {
        value = BitRateLimit::limitOf(stored::readKey<BitRate>(json, "bitsPerSecond"));
    } else {
        throw StoredFormError(StoredFormError::Kind::dataCorrupted,
                              "Unknown bit-rate limit kind " + kind, "kind");
    }
}

void to_json(nlohmann::json& json, const ListeningPort& value) {
    json = value.number();
}

void from_json(const nlohmann::json& json, ListeningPort& value) {
    const auto port = ListeningPort::fromNumber(stored::readInt64(json));
    if (!port) {
        throw StoredFormError(StoredFormError::Kind::dataCorrupted, "Port outside 1024...65535");
    }
    value = *port;
}

void to_json(nlohmann::json& json, const ListeningPortChoice& value) {
    if (const auto port = value.fixedPort()) {
        json = {{"kind", "fixed"}, {"port", *port}};
    } else {
        json = {{"kind", "automatic"}};
    }
}

void from_json(const nlohmann::json& json, ListeningPortChoice& value) {
    const auto kind = stored::readKey<std::string>(json, "kind");
    if (kind == "automatic") {
        value = ListeningPortChoice::automatic();
    } else if (kind == "fixed") {
        value = ListeningPortChoice::fixed(stored::readKey<ListeningPort>(json, "port"));
    } else {
        throw StoredFormError(StoredFormError::Kind::dataCorrupted,
                              "Unknown listening port kind " + kind, "kind");
    }
}

} // namespace ov
