/*
 * Converts five quantity types to and from bare JSON integers. Each writer stores the type's raw
 * count, and each reader goes through storedInt64 before calling the type's constructor, so all
 * five accept the same input. Only the integer range is checked here: a frame rate of 0 or -5
 * loads, and isValid() then reports it.
 */
#include "core/time/BitRate.h"
#include "core/time/ByteCount.h"
#include "core/time/FrameRate.h"
#include "core/time/RefreshRate.h"
#include "core/time/TimeSpan.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace ov {
namespace {

// Strict reading: booleans and fractional numbers are not integers, and an unsigned value beyond
// the signed range is refused rather than wrapped.
std::int64_t storedInt64(const nlohmann::json& json) {
    // Must come before the is_number_integer test, which is also true for unsigned values: there
    // 2^63 would turn into -2^63.
    if (json.is_number_unsigned()) {
        const auto value = json.get<std::uint64_t>();
        // 9223372036854775807 still passes; one more throws.
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            throw nlohmann::json::out_of_range::create(406, "stored number beyond the signed 64-bit range",
                                                       &json);
        }
        return static_cast<std::int64_t>(value);
    }
    if (json.is_number_integer()) {
        return json.get<std::int64_t>();
    }
    // Null, strings and 2.0 end here, the last because the parser keeps it as a float.
    throw nlohmann::json::type_error::create(302, "a stored value must be an integer, not " +
                                                      std::string(json.type_name()),
                                             &json);
}

} // namespace

void to_json(nlohmann::json& json, const TimeSpan& value) { json = value.nanoseconds(); }
// The assignment follows a successful read, so a throw leaves the target unchanged.
void from_json(const nlohmann::json& json, TimeSpan& value) { value = TimeSpan(storedInt64(json)); }
void to_json(nlohmann::json& json, const BitRate& value) { json = value.bitsPerSecond(); }
void from_json(const nlohmann::json& json, BitRate& value) { value = BitRate(storedInt64(json)); }
void to_json(nlohmann::json& json, const ByteCount& value) { json = value.bytes(); }
void from_json(const nlohmann::json& json, ByteCount& value) { value = ByteCount(storedInt64(json)); }
void to_json(nlohmann::json& json, const FrameRate& value) { json = value.framesPerSecond(); }
void from_json(const nlohmann::json& json, FrameRate& value) { value = FrameRate(storedInt64(json)); }
void to_json(nlohmann::json& json, const RefreshRate& value) { json = value.hertz(); }
void from_json(const nlohmann::json& json, RefreshRate& value) { value = RefreshRate(storedInt64(json)); }

} // namespace ov
