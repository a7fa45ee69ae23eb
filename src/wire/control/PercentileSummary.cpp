#include "wire/control/PercentileSummary.h"

#include <limits>

#include "wire/text/FieldReader.h"
#include "wire/text/ObjectFields.h"

namespace ov::wire {

void writePercentiles(ObjectFields& fields, std::string_view key, const std::optional<PercentileSummary>& value) {
    if (!value) {
        return;
    }
    fields.object(key, [&](ObjectFields& inner) {
        inner.integer("median", value->median);
        inner.integer("p95", value->p95);
    });
}

std::optional<PercentileSummary> optionalPercentiles(FieldReader& reader, std::string_view key) {
    return reader.optionalNested(key, [](FieldReader& inner) {
        constexpr auto lower = std::numeric_limits<std::int64_t>::min();
        constexpr auto upper = std::numeric_limits<std::int64_t>::max();
        PercentileSummary summary;
        const auto median = inner.optionalClampedInteger<std::int64_t>("median", lower, upper);
        if (!median) {
            inner.fail(FieldFault::missing, "median");
        }
        const auto p95 = inner.optionalClampedInteger<std::int64_t>("p95", lower, upper);
        if (!p95) {
            inner.fail(FieldFault::missing, "p95");
        }
        summary.median = *median;
        summary.p95 = *p95;
        return summary;
    });
}

}  // namespace ov::wire
