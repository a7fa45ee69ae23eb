#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "core/time/MonotonicInstant.h"
#include "wire/control/TouchInputUnits.h"
#include "wire/framing/MessageKind.h"
#include "wire/text/FieldReader.h"
#include "wire/text/ObjectFields.h"
#include "wire/text/WireError.h"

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

/// Writes "samples" for a batch of 1 to 64; any other count throws `valueOutOfRange`
/// ("samples"), as the peer's reader would, so a batch it would refuse is never sent.
template <class Range, class Write>
void writeBatch(ObjectFields& fields, MessageKind kind, const Range& samples, Write&& write) {
    if (samples.empty() || samples.size() > TouchInputUnits::maximumSamples) {
        throw WireError::valueOutOfRange(kind, "samples");
    }
    fields.samples(samples, std::forward<Write>(write));
}

/// Throws `valueOutOfRange` naming samples[index].member: a sample the peer's reader would refuse.
[[noreturn]] inline void refuseSample(MessageKind kind, std::size_t index, std::string_view member) {
    std::string path = "samples[";
    path.append(std::to_string(index)).append("].").append(member);
    throw WireError::valueOutOfRange(kind, std::move(path));
}

}  // namespace ov::wire
