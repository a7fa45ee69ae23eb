/*
 * Holds the readers, writers and checks that the message bodies build on for names, paths,
 * versions and addresses. The readers pull members from a `FieldReader` and report a fault at the
 * member's key; the checks apply the same limits to values about to be written and throw a
 * `WireError`. A limit changed on one side has to change on the other, or a writer could send what
 * the reader refuses.
 */
#include "wire/files/FilesFields.h"

#include <fmt/format.h>

#include "wire/files/FilesLimits.h"
#include "wire/text/FieldReader.h"
#include "wire/text/ObjectFields.h"
#include "wire/text/WireError.h"

namespace ov::wire::filesFields {

std::string name(FieldReader& reader, std::string_view key) {
    std::string text = reader.string(key, FilesLimits::maximumNameBytes);
    // Length is bounded by the read above, so what fails here is a name of acceptable length with
    // refused content, such as "..".
    if (!FilesLimits::isValidName(text)) {
        reader.fail(FieldFault::unsupported, key);
    }
    return text;
}

std::vector<std::string> path(FieldReader& reader, std::string_view key) {
    // The element count and every element's length are bounded by the generic read before
    // the names are copied out.
    auto names = reader.optionalStrings(key, FilesLimits::maximumPathDepth, FilesLimits::maximumNameBytes);
    // An absent path is a fault, but an empty array is a valid path with no names.
    if (!names) {
        reader.fail(FieldFault::missing, key);
    }
    for (std::size_t i = 0; i < names->size(); ++i) {
        if (!FilesLimits::isValidName((*names)[i])) {
            reader.failAtPath(FieldFault::unsupported, reader.elementPath(key, i));
        }
    }
    return std::move(*names);
}

std::optional<FileVersion> optionalVersion(FieldReader& reader, std::string_view key) {
    const auto text = reader.optionalString(key, FileVersion::maximumTextBytes);
    if (!text) {
        return std::nullopt;
    }
    // Text that does not decode is a fault and is not treated as an absent version. The longest
    // version, 64 bytes, takes 22 groups of 4 characters, which gives the 88-character bound.
    auto version = FileVersion::fromBase64(*text);
    if (!version) {
        reader.fail(FieldFault::unsupported, key);
    }
    return version;
}

// Builds on `optionalVersion`, so malformed text has already failed as `unsupported` and `missing`
// is left for an absent member.
FileVersion version(FieldReader& reader, std::string_view key) {
    auto value = optionalVersion(reader, key);
    if (!value) {
        reader.fail(FieldFault::missing, key);
    }
    return *value;
}

// `root` and `item` accept their whole integer range, which is why the write checks look at an
// address's path alone.
FileAddress address(FieldReader& reader) {
    FileAddress result;
    result.root = reader.integer<std::uint32_t>("root", 0, UINT32_MAX);
    result.path = path(reader, "path");
    result.item = reader.integer<std::uint64_t>("item", 0, UINT64_MAX);
    return result;
}

void writeAddress(ObjectFields& fields, const FileAddress& address) {
    fields.integer("root", address.root);
    fields.strings("path", address.path);
    fields.integer("item", address.item);
}

void writeVersion(ObjectFields& fields, std::string_view key, const FileVersion& version) {
    fields.string(key, version.base64());
}

// Length comes before content, as in `name`: 256 bytes give `valueOutOfRange`, while an empty name
// passes the first test and gives `unsupportedValue`.
void checkName(MessageKind kind, const std::string& field, std::string_view value) {
    if (value.size() > FilesLimits::maximumNameBytes) {
        throw WireError::valueOutOfRange(kind, field);
    }
    if (!FilesLimits::isValidName(value)) {
        throw WireError::unsupportedValue(kind, field);
    }
}

void checkPath(MessageKind kind, const std::string& field, const std::vector<std::string>& value) {
    if (value.size() > FilesLimits::maximumPathDepth) {
        throw WireError::valueOutOfRange(kind, field);
    }
    // Same order as the reader: every length first, then every name.
    for (std::size_t i = 0; i < value.size(); ++i) {
        // For the names ".." and then one of 300 bytes, this loop throws `valueOutOfRange` at
        // "path[1]" before the next loop can refuse "path[0]".
        if (value[i].size() > FilesLimits::maximumNameBytes) {
            throw WireError::valueOutOfRange(kind, fmt::format("{}[{}]", field, i));
        }
    }
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (!FilesLimits::isValidName(value[i])) {
            throw WireError::unsupportedValue(kind, fmt::format("{}[{}]", field, i));
        }
    }
}

// Both bounds are inclusive. The 64-bit parameters let ids, lengths and container sizes share one
// check without narrowing.
void checkRange(MessageKind kind, std::string_view field, std::uint64_t value, std::uint64_t lower,
                std::uint64_t upper) {
    if (value < lower || value > upper) {
        throw WireError::valueOutOfRange(kind, std::string(field));
    }
}

}  // namespace ov::wire::filesFields
