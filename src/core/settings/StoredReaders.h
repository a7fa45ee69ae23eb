#pragma once

// Readers of stored record fields beyond the common ones: narrower integers and lists whose
// errors name the failing element. Include only from .cpp files.

#include "core/common/StoredForm.h"
#include "core/identity/Uuid.h"

#include <cstdint>
#include <fmt/format.h>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

namespace ov::stored {

/// An integer that must fit `Integer`; a number outside its range is a corrupted value, never
/// wrapped or clamped.
template <class Integer> Integer readNarrowInteger(const Json& value) {
    const auto number = readInt64(value);
    static_assert(sizeof(Integer) < sizeof(std::int64_t), "for integers narrower than 64 bits");
    if (number < static_cast<std::int64_t>(std::numeric_limits<Integer>::min()) ||
        number > static_cast<std::int64_t>(std::numeric_limits<Integer>::max())) {
        throw StoredFormError(StoredFormError::Kind::dataCorrupted,
                              fmt::format("Number {} does not fit in the stored field.", number));
    }
    return static_cast<Integer>(number);
}

template <class Integer> Integer readNarrowKey(const Json& record, std::string_view key) {
    const Json& value = requireKey(record, key);
    try {
        return readNarrowInteger<Integer>(value);
    } catch (const StoredFormError& error) {
        throw error.nestedIn(std::string(key));
    }
}

/// Throws unless `value` is a keyed record (an empty one included).
inline void requireRecord(const Json& value) {
    if (!value.is_object()) {
        throw StoredFormError(StoredFormError::Kind::typeMismatch,
                              "Expected to decode a dictionary but found " + kindName(value) +
                                  " instead.");
    }
}

/// The one key of `record` that names a case of a keyed union; keys that name no case are ignored.
/// Throws "Invalid number of keys found, expected one." for none or several.
inline std::string_view onlyCaseKey(const Json& record,
                                    std::initializer_list<std::string_view> cases) {
    requireRecord(record);
    std::string_view found;
    int count = 0;
    for (const auto name : cases) {
        if (record.contains(name)) {
            found = name;
            ++count;
        }
    }
    if (count != 1) {
        throw StoredFormError(StoredFormError::Kind::typeMismatch,
                              "Invalid number of keys found, expected one.");
    }
    return found;
}

/// The UUID a union case carries under "_0" of its payload record.
inline Uuid readUuidPayload(const Json& payload) {
    const Json& text = requireKey(payload, "_0");
    const auto uuid = Uuid::fromString(readString(text));
    if (!uuid) {
        throw StoredFormError(StoredFormError::Kind::dataCorrupted,
                              "Attempted to decode UUID from invalid UUID string.", "_0");
    }
    return *uuid;
}

/// A list under `key`, every element read with its own reader; one bad element fails the list.
template <class Element>
std::vector<Element> readListKey(const Json& record, std::string_view key) {
    const Json& list = requireKey(record, key);
    if (!list.is_array()) {
        throw StoredFormError(StoredFormError::Kind::typeMismatch,
                              "Expected to decode an array but found " + kindName(list) +
                                  " instead.",
                              std::string(key));
    }
    std::vector<Element> result;
    result.reserve(list.size());
    for (std::size_t index = 0; index < list.size(); ++index) {
        try {
            result.push_back(read<Element>(list[index]));
        } catch (const StoredFormError& error) {
            throw error.nestedIn(std::string(key) + "." + std::to_string(index));
        } catch (const nlohmann::json::exception& error) {
            throw StoredFormError(StoredFormError::Kind::dataCorrupted, error.what(),
                                  std::string(key) + "." + std::to_string(index));
        }
    }
    return result;
}

} // namespace ov::stored
