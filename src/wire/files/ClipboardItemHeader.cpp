/*
 * Writes and reads the announcement of a clipboard item, holding its length to a limit that
 * depends on its type.
 */
#include "wire/files/ClipboardItemHeader.h"

#include "wire/files/FilesFields.h"
#include "wire/text/FieldReader.h"
#include "wire/text/ObjectFields.h"
#include "wire/text/WireError.h"

namespace ov::wire {

void ClipboardItemHeader::write(ObjectFields& fields) const {
    // This test must stay first, because the length limit below dereferences the type.
    if (!type) {
        throw WireError::unsupportedValue(kind, "type");
    }
    filesFields::checkRange(kind, "id", id, 1, UINT32_MAX);
    filesFields::checkRange(kind, "length", length, 1, maximumLength(*type));
    fields.integer("id", id);
    fields.token("type", *type);
    fields.integer("length", length);
    fields.integer("age", age);
}

ClipboardItemHeader ClipboardItemHeader::read(FieldReader& reader) {
    ClipboardItemHeader header;
    header.id = reader.integer<std::uint32_t>("id", 1, UINT32_MAX);
    header.type = reader.knownToken<ClipboardItemType>("type");
    // The type has to be read before the length, since it selects the upper bound. Without a known
    // type, any length from 1 to UINT32_MAX passes.
    header.length = reader.integer<std::uint32_t>("length", 1, header.type ? maximumLength(*header.type) : UINT32_MAX);
    header.age = reader.integer<std::uint32_t>("age", 0, UINT32_MAX);
    return header;
}

}  // namespace ov::wire
