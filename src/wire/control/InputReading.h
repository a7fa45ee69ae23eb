#pragma once

#include <cstdint>
#include <limits>
#include <string_view>

#include "core/time/MonotonicInstant.h"
#include "wire/control/TouchInputUnits.h"
#include "wire/text/FieldReader.h"

namespace ov::wire {

/// A required integer member that is clamped into `range` (and recorded as clamped) instead of
/// refused.
template <class T>
T requiredClamped(FieldReader& reader, std::string_view name, WireRange<T> range) {
    const auto value = reader.optionalClampedInteger<T>(name, range.lower, range.upper);
    if (!value) {
        reader.fail(FieldFault::missing, name);
    }
    return *value;
}

/// A required unsigned 64-bit sample time: negative is out of range, 2^64 or more is no integer.
inline MonotonicInstant requiredSampleTime(FieldReader& reader, std::string_view name = "time") {
    return MonotonicInstant(reader.integer<std::uint64_t>(name, 0, std::numeric_limits<std::uint64_t>::max()));
}

}  // namespace ov::wire
