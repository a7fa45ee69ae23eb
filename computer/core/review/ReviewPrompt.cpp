/*
 * Converts the review record to and from JSON, leaving out an unset date when writing and
 * accepting its absence when reading.
 */
#include "computer/core/review/ReviewPrompt.h"

#include "core/common/StoredForm.h"

#include <nlohmann/json.hpp>

namespace ov {

void to_json(nlohmann::json& json, const ReviewPromptRecord& value) {
    json = nlohmann::json::object();
    if (value.firstSeen) {
        json["firstSeen"] = *value.firstSeen;
    }
    json["isFinished"] = value.isFinished;
}

void from_json(const nlohmann::json& json, ReviewPromptRecord& value) {
    // Filled as a local first, so a throw while reading leaves the caller's value unchanged.
    ReviewPromptRecord read;
    read.isFinished = stored::readBool(stored::requireKey(json, "isFinished"));
    if (const auto* firstSeen = stored::optionalKey(json, "firstSeen")) {
        read.firstSeen = stored::read<WallClockDate>(*firstSeen);
    }
    value = read;
}

} // namespace ov
