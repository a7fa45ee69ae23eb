/*
 * Converts a change note between its struct and its text fields. Writing first holds the note to
 * the limits the reader applies, then emits the epoch, the counter and either a folder list or the
 * flag `all`. Reading asks for the same members and builds the matching scope.
 */
#include "wire/files/FilesChanged.h"

#include <fmt/format.h>

#include "wire/files/FilesFields.h"
#include "wire/files/FilesLimits.h"
#include "wire/text/FieldReader.h"
#include "wire/text/ObjectFields.h"

namespace ov::wire {

namespace {

constexpr MessageKind kChangedKind = FilesChanged::kind;

// `counter` has no check because the reader takes its full 64-bit range. A default-constructed
// scope holds `Folders` with no entries, so it is refused at "changes".
void check(const FilesChanged& note) {
    filesFields::checkRange(kChangedKind, "epoch", note.epoch, 1, UINT32_MAX);
    if (const auto* folders = std::get_if<FilesChanged::Folders>(&note.scope)) {
        filesFields::checkRange(kChangedKind, "changes", folders->folders.size(), 1, FilesLimits::maximumChanges);
        for (std::size_t i = 0; i < folders->folders.size(); ++i) {
            filesFields::checkPath(kChangedKind, fmt::format("changes[{}].path", i), folders->folders[i].path);
        }
    }
}

}  // namespace

void FilesChanged::write(ObjectFields& fields) const {
    check(*this);
    fields.integer("epoch", epoch);
    fields.integer("counter", counter);
    if (const auto* folders = std::get_if<Folders>(&scope)) {
        fields.objects("changes", folders->folders, [](ObjectFields& inner, const FileFolder& folder) {
            inner.integer("root", folder.root);
            inner.strings("path", folder.path);
        });
    } else {
        fields.boolean("all", true);
    }
}

FilesChanged FilesChanged::read(FieldReader& reader) {
    FilesChanged note;
    note.epoch = reader.integer<std::uint32_t>("epoch", 1, UINT32_MAX);
    note.counter = reader.integer<std::uint64_t>("counter", 0, UINT64_MAX);
    // A true `all` wins: "changes" is then not asked for, even if present. A false one reads like
    // an absent one and still requires "changes".
    if (reader.optionalBool("all").value_or(false)) {
        note.scope = All{};
        return note;
    }
    const auto* elements = reader.optionalArray("changes", FilesLimits::maximumChanges);
    if (elements == nullptr) {
        reader.fail(FieldFault::missing, "changes");
    }
    auto folders = reader.objects<FileFolder>(*elements, "changes", [](FieldReader& inner) {
        const auto root = inner.integer<std::uint32_t>("root", 0, UINT32_MAX);
        return FileFolder{root, filesFields::path(inner, "path")};
    });
    // The array read above sets just the upper bound, so an empty array is refused here as out of
    // range, while an absent one is `missing`.
    if (folders.empty()) {
        reader.fail(FieldFault::outOfRange, "changes");
    }
    note.scope = Folders{std::move(folders)};
    return note;
}

}  // namespace ov::wire
