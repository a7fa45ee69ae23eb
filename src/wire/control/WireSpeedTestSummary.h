#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "core/common/HashCombine.h"
#include "wire/control/WireQualityLevel.h"
#include "wire/control/Greetings.h"

namespace ov::wire {

class ObjectFields;
class FieldReader;

/// The computer's last connection speed test, as its session settings state it.
struct WireSpeedTestSummary {
    /// Whole seconds since 1970-01-01 UTC.
    std::uint64_t date = 0;
    WireLinkClass link = WireLinkClass::unknown;
    /// The quality level that came out of the test.
    WireQualityLevel level = WireQualityLevel::low;

    /// "date", "link", "level", into the writer of the object that holds them.
    void write(ObjectFields& fields) const;
    /// An unknown link reads as `unknown` (reported); an unknown level fails.
    static WireSpeedTestSummary read(FieldReader& reader);
    friend constexpr bool operator==(const WireSpeedTestSummary&, const WireSpeedTestSummary&) = default;
};

}  // namespace ov::wire

template <>
struct std::hash<ov::wire::WireSpeedTestSummary> {
    std::size_t operator()(const ov::wire::WireSpeedTestSummary& s) const noexcept {
        return ov::hashValues(s.date, s.link, s.level);
    }
};
