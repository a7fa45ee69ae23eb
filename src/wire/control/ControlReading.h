#pragma once

#include <string_view>

#include "wire/text/FieldReader.h"

namespace ov::wire {

/// A required token member whose unknown values read as `fallback` (and are reported as
/// ignored); absent or null fails with `missingField`.
template <WireToken E>
E requiredTokenOr(FieldReader& reader, std::string_view key, E fallback) {
    const auto value = reader.optionalToken<E>(key, fallback);
    if (!value) {
        reader.fail(FieldFault::missing, key);
    }
    return *value;
}

}  // namespace ov::wire
