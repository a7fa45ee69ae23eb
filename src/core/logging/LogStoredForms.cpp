/*
 * Gives the logging enumerations their JSON forms: a level is stored as its number, a category or
 * verbosity through the shared stored-enum macros.
 */
#include "core/common/StoredForm.h"
#include "core/logging/LogCategory.h"
#include "core/logging/LogLevel.h"
#include "core/logging/LogVerbosity.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ov {

void to_json(nlohmann::json& json, const LogLevel& value) { json = toRawValue(value); }

void from_json(const nlohmann::json& json, LogLevel& value) {
    const std::int64_t raw = stored::readInt64(json);
    const std::optional<LogLevel> level = logLevelFromRawValue(raw);
    // The check comes before the assignment, so a number such as 7 throws and leaves `value` as it
    // was.
    if (!level) {
        throw StoredFormError(StoredFormError::Kind::dataCorrupted,
                              "Cannot initialize LogLevel from invalid raw value " + std::to_string(raw));
    }
    value = *level;
}

OV_DEFINE_STORED_ENUM(LogCategory)
OV_DEFINE_STORED_ENUM(LogVerbosity)

} // namespace ov
