/*
 * Writes a date as a bare JSON double and reads one back.
 */
#include "core/time/WallClockDate.h"

#include <nlohmann/json.hpp>

namespace ov {

void to_json(nlohmann::json& json, const WallClockDate& value) { json = value.secondsSinceReference(); }

void from_json(const nlohmann::json& json, WallClockDate& value) {
    // Integers pass too, so 5 reads as 5.0. Null is refused, which is what a NaN date becomes once
    // dumped to text.
    if (!json.is_number()) {
        throw nlohmann::json::type_error::create(302, "a stored date must be a number, not " +
                                                          std::string(json.type_name()),
                                                 &json);
    }
    value = WallClockDate(json.get<double>());
}

} // namespace ov
