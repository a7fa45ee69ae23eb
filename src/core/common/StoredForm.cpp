/*
 * Measures how deeply JSON text nests and reads scalars and record fields strictly, throwing
 * StoredFormError where a value does not fit. The readers test the JSON kind before calling get,
 * since the library's own number conversions would truncate or wrap silently. A wrong kind ends in
 * mismatch; a number that is no signed 64-bit integer is dataCorrupted. Only a missing key names
 * itself here; readKey and readOptionalKey prepend the enclosing keys as the error passes up.
 */
#include "core/common/StoredForm.h"

#include <cmath>

namespace ov::stored {

namespace {

// Never returns, so value-returning readers can end with this call.
[[noreturn]] void mismatch(const char* expected, const Json& value) {
    throw StoredFormError(StoredFormError::Kind::typeMismatch,
                          std::string("Expected to decode ") + expected + " but found " + kindName(value) + " instead.");
}

} // namespace

// Scans the raw text in a loop without recursing, so deep input costs no stack. With limit 1,
// "[][]" passes but "[[" reaches depth 2 and answers true at once.
bool nestsDeeperThan(std::string_view text, int limit) {
    int depth = 0;
    bool inString = false;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (inString) {
            if (c == '\\') {
                ++at;  // the escaped character never ends the string
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) {
                return true;
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

std::string kindName(const Json& value) {
    switch (value.type()) {
    case Json::value_t::null: return "a null value";
    case Json::value_t::object: return "a dictionary";
    case Json::value_t::array: return "an array";
    case Json::value_t::string: return "a string";
    case Json::value_t::boolean: return "a flag";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return "a number";
    default: return "an unreadable value";
    }
}

std::int64_t readInt64(const Json& value) {
    // is_number_integer also holds for unsigned values, which must go on to the range check below.
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        return value.get<std::int64_t>();
    }
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<std::uint64_t>();
        // 9223372036854775808 (2^63) is refused here; the cast would turn it negative.
        if (unsignedValue > static_cast<std::uint64_t>(INT64_MAX)) {
            throw StoredFormError(StoredFormError::Kind::dataCorrupted,
                                  "Number " + value.dump() + " does not fit in a signed 64-bit integer.");
        }
        return static_cast<std::int64_t>(unsignedValue);
    }
    // 3.0 reads as 3, while 3.5 and 1e300 throw. The range test must come before the cast, which
    // is undefined for values that do not fit.
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // 2^63 itself is out of range; every double below it converts exactly.
        if (std::isfinite(number) && std::trunc(number) == number && number >= -9223372036854775808.0 &&
            number < 9223372036854775808.0) {
            return static_cast<std::int64_t>(number);
        }
        throw StoredFormError(StoredFormError::Kind::dataCorrupted,
                              "Number " + value.dump() + " is not a signed 64-bit integer.");
    }
    mismatch("an integer", value);
}

double readDouble(const Json& value) {
    if (value.is_number()) {
        return value.get<double>();
    }
    mismatch("a number", value);
}

bool readBool(const Json& value) {
    if (value.is_boolean()) {
        return value.get<bool>();
    }
    mismatch("a flag", value);
}

std::string readString(const Json& value) {
    if (value.is_string()) {
        return value.get<std::string>();
    }
    mismatch("a string", value);
}

// The result refers into `record`, so it lives no longer than that. A stored null counts as
// present and is left to the value's reader.
const Json& requireKey(const Json& record, std::string_view key) {
    if (!record.is_object()) {
        mismatch("a dictionary", record);
    }
    const auto found = record.find(key);
    if (found == record.end()) {
        throw StoredFormError(StoredFormError::Kind::keyNotFound,
                              "No value associated with key \"" + std::string(key) + "\".", std::string(key));
    }
    return *found;
}

const Json* optionalKey(const Json& record, std::string_view key) {
    if (!record.is_object()) {
        mismatch("a dictionary", record);
    }
    const auto found = record.find(key);
    if (found == record.end() || found->is_null()) {
        return nullptr;
    }
    return &*found;
}

} // namespace ov::stored
