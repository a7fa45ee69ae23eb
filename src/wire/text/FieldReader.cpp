/*
 * Reads typed members out of a parsed object and turns problems into WireError exceptions that
 * carry the member's full path. The typed readers shown here reach members through take, which
 * also records each requested name; ignoredFields later reports the members nobody asked for.
 * Optional readers return nothing for an absent member, and the required ones build on them and
 * fail instead. Readers of nested objects hand their findings to the parent through adopt.
 */
#include "wire/text/FieldReader.h"

#include <algorithm>

#include <fmt/format.h>

#include "core/identity/Uuid.h"
#include "wire/text/WireError.h"

namespace ov::wire {

// Keeps a pointer to the object, not a copy, so the object must outlive the reader.
FieldReader::FieldReader(FieldSubject subject, const StructuredObject& object, std::string path)
    : subject_(subject), object_(&object), path_(std::move(path)) {}

// Plain joining without a separator: any separator has to be part of path_ already.
std::string FieldReader::pathOf(std::string_view name) const {
    std::string full;
    full.reserve(path_.size() + name.size());
    full.append(path_).append(name);
    return full;
}

std::string FieldReader::elementPath(std::string_view name, std::size_t index) const {
    return fmt::format("{}{}[{}]", path_, name, index);
}

void FieldReader::fail(FieldFault fault, std::string_view name) const { failAtPath(fault, pathOf(name)); }

// Never returns normally. Callers dereference optionals and pointers right after a failed check,
// so a path that returned would break them.
void FieldReader::failAtPath(FieldFault fault, std::string fullPath) const {
    // For this subject the kind of fault is dropped and only the path is reported.
    if (subject_.which == FieldSubject::Case::rendezvous) {
        throw WireError::invalidRendezvousMessage(RendezvousFault::fieldAt(std::move(fullPath)));
    }
    switch (fault) {
        case FieldFault::missing: throw WireError::missingField(subject_.kind, std::move(fullPath));
        case FieldFault::wrongType: throw WireError::wrongType(subject_.kind, std::move(fullPath));
        case FieldFault::outOfRange: throw WireError::valueOutOfRange(subject_.kind, std::move(fullPath));
        case FieldFault::unsupported: throw WireError::unsupportedValue(subject_.kind, std::move(fullPath));
    }
    throw WireError::unsupportedValue(subject_.kind, std::move(fullPath));
}

// The name is recorded even when the member is absent. A null member is treated as absent, so
// optional readers return nothing for it and required ones report it missing.
const StructuredValue* FieldReader::take(std::string_view name) {
    if (used_.find(name) == used_.end()) {
        used_.emplace(name);
    }
    const auto it = object_->members.find(name);
    if (it == object_->members.end() || it->second.isNull()) {
        return nullptr;
    }
    return &it->second;
}

std::uint32_t FieldReader::clampedEvenInteger(std::string_view name, std::uint32_t lower, std::uint32_t upper) {
    const auto value = optionalClampedInteger<std::uint32_t>(name, lower, upper);
    if (!value) {
        fail(FieldFault::missing, name);
    }
    if (*value % 2 == 0) {
        return *value;
    }
    // An odd value is lowered by one, so 1081 becomes 1080, and the path is listed as clamped. The
    // search avoids a second entry when the path is already there.
    std::string full = pathOf(name);
    if (std::find(clamped_.begin(), clamped_.end(), full) == clamped_.end()) {
        clamped_.push_back(std::move(full));
    }
    return *value - 1;
}

bool FieldReader::boolean(std::string_view name) {
    const auto value = optionalBool(name);
    if (!value) {
        fail(FieldFault::missing, name);
    }
    return *value;
}

std::optional<bool> FieldReader::optionalBool(std::string_view name) {
    const StructuredValue* value = take(name);
    if (value == nullptr) {
        return std::nullopt;
    }
    const bool* flag = value->as<bool>();
    if (flag == nullptr) {
        fail(FieldFault::wrongType, name);
    }
    return *flag;
}

std::optional<std::string> FieldReader::optionalString(std::string_view name, std::size_t maximumBytes) {
    const StructuredValue* value = take(name);
    if (value == nullptr) {
        return std::nullopt;
    }
    const auto* text = value->as<std::string>();
    if (text == nullptr) {
        fail(FieldFault::wrongType, name);
    }
    // The limit counts bytes, not characters, and a text of exactly that size is accepted.
    if (text->size() > maximumBytes) {
        fail(FieldFault::outOfRange, name);
    }
    return *text;
}

std::string FieldReader::string(std::string_view name, std::size_t maximumBytes) {
    auto text = optionalString(name, maximumBytes);
    if (!text) {
        fail(FieldFault::missing, name);
    }
    return std::move(*text);
}

Uuid FieldReader::uuid(std::string_view name) {
    // A longer text already fails here as outOfRange, while a shorter or malformed one is reported
    // as unsupported below.
    const auto text = string(name, 36);
    // Exactly the hyphenated 36-character form, in either case.
    const auto parsed = text.size() == 36 ? Uuid::fromString(text) : std::nullopt;
    if (!parsed) {
        fail(FieldFault::unsupported, name);
    }
    return *parsed;
}

// The result points into the object being read, so it must not be used after that object is gone.
const StructuredValue::Array* FieldReader::optionalArray(std::string_view name, std::size_t maximumCount) {
    const StructuredValue* value = take(name);
    if (value == nullptr) {
        return nullptr;
    }
    const auto* elements = value->as<StructuredValue::Array>();
    if (elements == nullptr) {
        fail(FieldFault::wrongType, name);
    }
    if (elements->size() > maximumCount) {
        fail(FieldFault::outOfRange, name);
    }
    return elements;
}

// One bad element fails the whole list, and the error names its position, counted from zero: the
// third element of "names" is reported as "names[2]".
std::optional<std::vector<std::string>> FieldReader::optionalStrings(std::string_view name, std::size_t maximumCount,
                                                                     std::size_t maximumBytes) {
    const auto* elements = optionalArray(name, maximumCount);
    if (elements == nullptr) {
        return std::nullopt;
    }
    std::vector<std::string> result;
    result.reserve(elements->size());
    for (std::size_t i = 0; i < elements->size(); ++i) {
        const auto* text = (*elements)[i].as<std::string>();
        if (text == nullptr) {
            failAtPath(FieldFault::wrongType, elementPath(name, i));
        }
        if (text->size() > maximumBytes) {
            failAtPath(FieldFault::outOfRange, elementPath(name, i));
        }
        result.push_back(*text);
    }
    return result;
}

// Call this once the nested reader has finished: its ignored fields are worked out at this moment,
// so members it requests later would still be listed. The paths it passes on are already complete
// and get no further prefix.
void FieldReader::adopt(const FieldReader& nested) {
    auto ignored = nested.ignoredFields();
    nestedIgnored_.insert(nestedIgnored_.end(), std::make_move_iterator(ignored.begin()),
                          std::make_move_iterator(ignored.end()));
    clamped_.insert(clamped_.end(), nested.clamped_.begin(), nested.clamped_.end());
}

std::vector<std::string> FieldReader::ignoredFields() const {
    std::vector<std::string> result;
    // The members map is ordered by name, so the unrequested keys come out sorted.
    for (const auto& [name, value] : object_->members) {
        if (used_.find(name) == used_.end()) {
            result.push_back(pathOf(name));
        }
    }
    // Nested entries follow in the order of adoption, so the list as a whole is not sorted.
    result.insert(result.end(), nestedIgnored_.begin(), nestedIgnored_.end());
    return result;
}

}  // namespace ov::wire
