/*
 * Appends JSON members to the caller's byte buffer, with typed methods funnelling through key(),
 * which handles the separator, before the value bytes follow. The IfPresent forms return before
 * key() when there is no value, so the comma state stays untouched.
 */
#include "wire/text/ObjectFields.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "core/identity/Uuid.h"

namespace ov::wire {

// Must be followed by exactly one value, since the colon is already written.
void ObjectFields::key(std::string_view name) {
    if (!first_) {
        out_->push_back(',');
    }
    first_ = false;
    TextEncoding::appendString(name, *out_);
    out_->push_back(':');
}

void ObjectFields::string(std::string_view name, std::string_view value) {
    key(name);
    TextEncoding::appendString(value, *out_);
}

// Tests presence, not content: an empty string is still written.
void ObjectFields::stringIfPresent(std::string_view name, const std::optional<std::string>& value) {
    if (value) {
        string(name, std::string_view(*value));
    }
}

void ObjectFields::boolean(std::string_view name, bool value) {
    key(name);
    const std::string_view literal = value ? "true" : "false";
    out_->insert(out_->end(), literal.begin(), literal.end());
}

void ObjectFields::booleanIfPresent(std::string_view name, const std::optional<bool>& value) {
    if (value) {
        boolean(name, *value);
    }
}

void ObjectFields::uuid(std::string_view name, const Uuid& value) {
    std::string text = value.uuidString();
    // Taking unsigned char keeps std::tolower from receiving a negative value, which would be
    // undefined.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    string(name, std::string_view(text));
}

}  // namespace ov::wire
