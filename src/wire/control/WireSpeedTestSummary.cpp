/*
 * Writes a speed test summary as three named fields and reads them back in the same order, giving
 * the link a fallback value but the level none.
 */
#include "wire/control/WireSpeedTestSummary.h"

#include <limits>

#include "wire/control/ControlReading.h"
#include "wire/text/ObjectFields.h"

namespace ov::wire {

void WireSpeedTestSummary::write(ObjectFields& fields) const {
    fields.integer("date", date);
    fields.token("link", link);
    fields.token("level", level);
}

WireSpeedTestSummary WireSpeedTestSummary::read(FieldReader& reader) {
    WireSpeedTestSummary summary;
    // The bounds span the whole 64-bit range, so a date of 0 is accepted like any other.
    summary.date = reader.integer<std::uint64_t>("date", 0, std::numeric_limits<std::uint64_t>::max());
    summary.link = requiredTokenOr(reader, "link", WireLinkClass::unknown);
    summary.level = reader.token<WireQualityLevel>("level");
    return summary;
}

}  // namespace ov::wire
