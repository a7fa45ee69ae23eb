#pragma once

// Strict readers for the stored forms of value types. Include only from .cpp files and tests: it
// pulls in the whole JSON library. Headers declare their to_json/from_json with <nlohmann/json_fwd.hpp>.

#include "core/common/EnumTokens.h"
#include "core/common/StoredFormError.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace ov::stored {

using Json = nlohmann::json;

/// The deepest nesting of arrays and records accepted in a stored form read back from disk. Far
/// beyond any form this program writes; the readers and the JSON values recurse once per level, so
/// deeper input is damage, never a crash.
inline constexpr int maximumNestingDepth = 64;

/// Whether the JSON text nests arrays and objects more than `limit` levels deep; brackets inside
/// strings do not count. Text that is not JSON may be answered either way: no reader accepts it.
bool nestsDeeperThan(std::string_view text, int limit = maximumNestingDepth);

/// The JSON kind's name, for type-mismatch descriptions.
std::string kindName(const Json& value);

/// A signed 64-bit integer. Flags are refused (a stored 0 or 1 flag must never read as a count),
/// and so are fractions; a whole-valued double within range is accepted.
std::int64_t readInt64(const Json& value);
/// Any number (integer or not); flags are refused.
double readDouble(const Json& value);
/// A flag; numbers are refused.
bool readBool(const Json& value);
std::string readString(const Json& value);

/// The value under `key` of a record; missing key or a value that is not a record are errors.
const Json& requireKey(const Json& record, std::string_view key);
/// The value under `key`, or null when the key is missing or holds JSON null.
const Json* optionalKey(const Json& record, std::string_view key);

/// Reads `T` with its from_json, reporting errors with `key` in their path.
template <class T>
T read(const Json& value) {
    if constexpr (std::is_same_v<T, std::int64_t>) {
        return readInt64(value);
    } else if constexpr (std::is_same_v<T, double>) {
        return readDouble(value);
    } else if constexpr (std::is_same_v<T, bool>) {
        return readBool(value);
    } else if constexpr (std::is_same_v<T, std::string>) {
        return readString(value);
    } else {
        T result{};
        from_json(value, result);
        return result;
    }
}

template <class T>
T readKey(const Json& record, std::string_view key) {
    const Json& value = requireKey(record, key);
    try {
        return read<T>(value);
    } catch (const StoredFormError& error) {
        throw error.nestedIn(std::string(key));
    } catch (const nlohmann::json::exception& error) {
        // Readers of other folders report through the JSON library's own errors.
        throw StoredFormError(StoredFormError::Kind::dataCorrupted, error.what(), std::string(key));
    }
}

template <class T>
std::optional<T> readOptionalKey(const Json& record, std::string_view key) {
    const Json* value = optionalKey(record, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    try {
        return read<T>(*value);
    } catch (const StoredFormError& error) {
        throw error.nestedIn(std::string(key));
    } catch (const nlohmann::json::exception& error) {
        // Readers of other folders report through the JSON library's own errors.
        throw StoredFormError(StoredFormError::Kind::dataCorrupted, error.what(), std::string(key));
    }
}

/// Writes `value` under `key` only when present: an absent optional field is left out.
template <class T>
void writeOptional(Json& record, std::string_view key, const std::optional<T>& value) {
    if (value) {
        record[std::string(key)] = *value;
    }
}

/// Reads an enumeration stored as its case text (exact, case-sensitive).
template <TokenEnum Enum>
Enum readToken(const Json& value) {
    const std::string text = readString(value);
    if (const auto parsed = fromToken<Enum>(text)) {
        return *parsed;
    }
    throw StoredFormError(StoredFormError::Kind::dataCorrupted, "Cannot initialize from invalid raw value " + text);
}

} // namespace ov::stored

/// Defines what OV_DECLARE_STORED_ENUM declared; use inside the enumeration's namespace in a .cpp.
#define OV_DEFINE_STORED_ENUM(Enum)                                                                          \
    void to_json(nlohmann::json& json, Enum value) { json = std::string(::ov::toToken(value)); }            \
    void from_json(const nlohmann::json& json, Enum& value) { value = ::ov::stored::readToken<Enum>(json); }
