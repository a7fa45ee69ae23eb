#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wire/files/FileAddress.h"
#include "wire/files/FileVersion.h"
#include "wire/framing/MessageKind.h"

namespace ov::wire {

class FieldReader;
class ObjectFields;

/// The members the files and clipboard messages share: item names, paths, versions and
/// inline addresses, read with the faults of the files channel and written compactly.
///
/// The `check…` functions hold a value to be written to the rule its reader applies and throw
/// the very error that reader would throw at `field`, so that no writer here sends a body its
/// own reader refuses.
namespace filesFields {

/// Required item name: a string of at most 255 bytes that passes the name rule.
std::string name(FieldReader& reader, std::string_view key);
/// Required path: 0 to 64 names; element faults are named "key[i]".
std::vector<std::string> path(FieldReader& reader, std::string_view key);
/// Required Base64 version of 1 to 64 bytes (at most 88 characters).
FileVersion version(FieldReader& reader, std::string_view key);
std::optional<FileVersion> optionalVersion(FieldReader& reader, std::string_view key);
/// "root", "path" and "item", in that order.
FileAddress address(FieldReader& reader);

void writeAddress(ObjectFields& fields, const FileAddress& address);
void writeVersion(ObjectFields& fields, std::string_view key, const FileVersion& version);

void checkName(MessageKind kind, const std::string& field, std::string_view value);
void checkPath(MessageKind kind, const std::string& field, const std::vector<std::string>& value);
/// `valueOutOfRange` at `field` unless lower <= value <= upper.
void checkRange(MessageKind kind, std::string_view field, std::uint64_t value, std::uint64_t lower, std::uint64_t upper);

}  // namespace filesFields

}  // namespace ov::wire
