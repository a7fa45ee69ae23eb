#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "wire/files/FileVersion.h"
#include "wire/framing/MessageKind.h"
#include "wire/text/WireToken.h"

namespace ov::wire {

class FieldReader;
class ObjectFields;

/// How a files request ended. `failed` is also what an unrecognised token reads as.
enum class WireFileOutcome : std::uint8_t {
    ok, notFound, moved, changed, exists, conflict, denied, noSpace, tooLarge, invalid, cancelled, failed
};
enum class WireFileItemKind : std::uint8_t { file, folder };

template <>
struct WireTokenTable<WireFileOutcome> {
    using E = WireFileOutcome;
    static constexpr std::array<std::pair<E, std::string_view>, 12> entries{
        {{E::ok, "ok"}, {E::notFound, "notFound"}, {E::moved, "moved"}, {E::changed, "changed"},
         {E::exists, "exists"}, {E::conflict, "conflict"}, {E::denied, "denied"}, {E::noSpace, "noSpace"},
         {E::tooLarge, "tooLarge"}, {E::invalid, "invalid"}, {E::cancelled, "cancelled"}, {E::failed, "failed"}}};
};
template <>
struct WireTokenTable<WireFileItemKind> {
    using E = WireFileItemKind;
    static constexpr std::array<std::pair<E, std::string_view>, 2> entries{{{E::file, "file"}, {E::folder, "folder"}}};
};

/// One entry of a folder. Times are nanoseconds since 1970-01-01 UTC, signed.
struct FileItem {
    std::uint64_t id = 0;
    /// A valid item name.
    std::string name;
    WireFileItemKind kind = WireFileItemKind::file;
    /// Required for a file; a folder has none (and never sends one).
    std::optional<std::uint64_t> size;
    std::int64_t modified = 0;
    std::int64_t created = 0;
    FileVersion version;
    bool hidden = false;
    bool readOnly = false;

    friend bool operator==(const FileItem&, const FileItem&) = default;
};

/// The display's one answer to a files request: the outcome and what the operation produced.
struct FilesReply {
    static constexpr MessageKind kind = MessageKind::filesReply;

    /// The id of the request answered; never 0.
    std::uint32_t id = 0;
    WireFileOutcome outcome = WireFileOutcome::failed;
    /// One page of a listing, at most 1,000 items.
    std::optional<std::vector<FileItem>> items;
    /// Where the listing continues; absent on the last page.
    std::optional<std::uint32_t> next;
    /// The one item a request concerns.
    std::optional<FileItem> item;
    /// The bytes a read will deliver as chunks, at most 4 MiB.
    std::optional<std::uint32_t> length;

    /// Throws what the reader would throw for a value it refuses (an id of 0, a file without a
    /// size, too many items, an invalid name, a length over 4 MiB), before writing anything.
    void write(ObjectFields& fields) const;
    static FilesReply read(FieldReader& reader);

    friend bool operator==(const FilesReply&, const FilesReply&) = default;
};

}  // namespace ov::wire
