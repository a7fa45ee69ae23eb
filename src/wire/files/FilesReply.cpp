/*
 * Converts a files reply, with its optional listing page, single item and read length, between
 * struct and text fields. `write` runs `check` over the whole reply before it emits anything, and
 * `read` enforces the same limits while it parses. Listing entries and the single item share one
 * item reader, writer and check. Neither direction ties the optional members to the outcome, so
 * code that uses a reply must test each one for presence.
 */
#include "wire/files/FilesReply.h"

#include <fmt/format.h>

#include "wire/files/FilesFields.h"
#include "wire/files/FilesLimits.h"
#include "wire/text/FieldReader.h"
#include "wire/text/ObjectFields.h"
#include "wire/text/WireError.h"

namespace ov::wire {

namespace {

constexpr MessageKind kReplyKind = FilesReply::kind;

/// `prefix` is the item's path with its trailing ".", as the reader names its members.
void checkItem(const FileItem& item, const std::string& prefix) {
    // The prefix makes the error name the exact member: for the fourth listing entry it is
    // "items[3].", giving "items[3].name".
    filesFields::checkName(kReplyKind, prefix + "name", item.name);
    // A folder that carries a size is not refused; `writeItem` leaves the size out.
    if (item.kind == WireFileItemKind::file && !item.size) {
        throw WireError::missingField(kReplyKind, prefix + "size");
    }
}

void check(const FilesReply& reply) {
    filesFields::checkRange(kReplyKind, "id", reply.id, 1, UINT32_MAX);
    if (reply.items) {
        // The count is tested before any entry, so 1,001 items fail at "items" whatever their
        // names are. An empty page is valid and differs from an absent one.
        filesFields::checkRange(kReplyKind, "items", reply.items->size(), 0, FilesLimits::maximumItemsPerReply);
        for (std::size_t i = 0; i < reply.items->size(); ++i) {
            checkItem((*reply.items)[i], fmt::format("items[{}].", i));
        }
    }
    if (reply.item) {
        checkItem(*reply.item, "item.");
    }
    // Zero is accepted here, although a read request must ask for at least 1 byte. 4,194,304 is
    // the largest length that passes.
    if (reply.length) {
        filesFields::checkRange(kReplyKind, "length", *reply.length, 0, FilesLimits::maximumReadLength);
    }
}

void writeItem(ObjectFields& fields, const FileItem& item) {
    fields.integer("id", item.id);
    fields.string("name", item.name);
    fields.token("kind", item.kind);
    // Skipping a folder's size matches `readItem`, which asks for it on files alone. A folder with
    // a size set therefore does not compare equal after a round trip.
    if (item.kind == WireFileItemKind::file) {
        fields.integerIfPresent("size", item.size);
    }
    fields.integer("modified", item.modified);
    fields.integer("created", item.created);
    filesFields::writeVersion(fields, "version", item.version);
    // The two flags are written when true and left out when false; `readItem` turns an absent flag
    // back into false.
    if (item.hidden) {
        fields.boolean("hidden", true);
    }
    if (item.readOnly) {
        fields.boolean("readOnly", true);
    }
}

// Reads the members in the order `checkItem` tests them, name before size, so an item with both
// faults is reported at its name on either side. `kind` must be read before `size`, since it
// decides whether a size is required.
FileItem readItem(FieldReader& reader) {
    const auto id = reader.integer<std::uint64_t>("id", 0, UINT64_MAX);
    std::string name = filesFields::name(reader, "name");
    const auto kind = reader.token<WireFileItemKind>("kind");
    std::optional<std::uint64_t> size;
    // A folder's "size" is never asked for, so it is reported as ignored.
    if (kind == WireFileItemKind::file) {
        size = reader.integer<std::uint64_t>("size", 0, UINT64_MAX);
    }
    const auto modified = reader.integer<std::int64_t>("modified", INT64_MIN, INT64_MAX);
    const auto created = reader.integer<std::int64_t>("created", INT64_MIN, INT64_MAX);
    FileVersion version = filesFields::version(reader, "version");
    const bool hidden = reader.optionalBool("hidden").value_or(false);
    const bool readOnly = reader.optionalBool("readOnly").value_or(false);
    return FileItem{id, std::move(name), kind, size, modified, created, version, hidden, readOnly};
}

}  // namespace

void FilesReply::write(ObjectFields& fields) const {
    check(*this);
    fields.integer("id", id);
    fields.token("outcome", outcome);
    if (items) {
        fields.objects("items", *items, [](ObjectFields& inner, const FileItem& value) { writeItem(inner, value); });
    }
    fields.integerIfPresent("next", next);
    if (item) {
        fields.object("item", [&](ObjectFields& inner) { writeItem(inner, *item); });
    }
    fields.integerIfPresent("length", length);
}

FilesReply FilesReply::read(FieldReader& reader) {
    FilesReply reply;
    reply.id = reader.integer<std::uint32_t>("id", 1, UINT32_MAX);
    // `failed` stands in for a token this side does not know, so a new outcome does not make the
    // reply unreadable. An absent outcome has no such fallback and is refused as `missing`.
    const auto outcome = reader.optionalToken<WireFileOutcome>("outcome", WireFileOutcome::failed);
    if (!outcome) {
        reader.fail(FieldFault::missing, "outcome");
    }
    reply.outcome = *outcome;
    // An absent array leaves `items` without a value, which keeps "no listing" apart from a
    // listing with no entries.
    if (const auto* elements = reader.optionalArray("items", FilesLimits::maximumItemsPerReply)) {
        reply.items = reader.objects<FileItem>(*elements, "items", [](FieldReader& inner) { return readItem(inner); });
    }
    // Zero is a legal continuation value, so the end of a listing must be recognised by absence
    // and not by comparing with 0.
    reply.next = reader.optionalInteger<std::uint32_t>("next", 0, UINT32_MAX);
    reply.item = reader.optionalNested("item", [](FieldReader& inner) { return readItem(inner); });
    reply.length = reader.optionalInteger<std::uint32_t>("length", 0, FilesLimits::maximumReadLength);
    return reply;
}

}  // namespace ov::wire
