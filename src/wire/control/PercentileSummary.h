#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "core/common/HashCombine.h"

namespace ov::wire {

class ObjectFields;
class FieldReader;

/// The median and 95th percentile of a measured duration; the unit is that of the member
/// holding it (microseconds in every message that carries one).
struct PercentileSummary {
    std::int64_t median = 0;
    std::int64_t p95 = 0;

    friend constexpr bool operator==(const PercentileSummary&, const PercentileSummary&) = default;
};

/// Writes `key` and {"median":m,"p95":p}; nothing at all when the value is absent.
void writePercentiles(ObjectFields& fields, std::string_view key, const std::optional<PercentileSummary>& value);

/// Reads the object under `key`: absent or null gives none, another JSON type fails with
/// `wrongType`; inside it both members are required and take any signed 64-bit integer.
std::optional<PercentileSummary> optionalPercentiles(FieldReader& reader, std::string_view key);

}  // namespace ov::wire

template <>
struct std::hash<ov::wire::PercentileSummary> {
    std::size_t operator()(const ov::wire::PercentileSummary& s) const noexcept {
        return ov::hashValues(s.median, s.p95);
    }
};
