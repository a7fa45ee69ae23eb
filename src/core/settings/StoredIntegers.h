#pragma once

// Readers of the narrower integer fields of stored records. Include only from .cpp files.

#include "core/common/StoredForm.h"

#include <fmt/format.h>

#include <cstdint>
#include <limits>

namespace ov::stored {

/// An integer that must fit `Integer`; a number outside its range is a corrupted value, never
/// wrapped or clamped.
template <class Integer>
Integer readNarrowInteger(const Json& value) {
    const auto number = readInt64(value);
    static_assert(sizeof(Integer) < sizeof(std::int64_t), "for integers narrower than 64 bits");
    if (number < static_cast<std::int64_t>(std::numeric_limits<Integer>::min()) ||
        number > static_cast<std::int64_t>(std::numeric_limits<Integer>::max())) {
        throw StoredFormError(StoredFormError::Kind::dataCorrupted,
                              fmt::format("Number {} does not fit in the stored field.", number));
    }
    return static_cast<Integer>(number);
}

template <class Integer>
Integer readNarrowKey(const Json& record, std::string_view key) {
    const Json& value = requireKey(record, key);
    try {
        return readNarrowInteger<Integer>(value);
    } catch (const StoredFormError& error) {
        throw error.nestedIn(std::string(key));
    }
}

} // namespace ov::stored
