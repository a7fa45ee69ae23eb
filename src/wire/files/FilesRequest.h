#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "wire/files/FileAddress.h"
#include "wire/files/FileVersion.h"
#include "wire/framing/MessageKind.h"
#include "wire/text/WireToken.h"

namespace ov::wire {

class FieldReader;
class ObjectFields;

/// One numbered request of the computer on the files channel. The display answers each with
/// one reply carrying the same `id`; a read's or an upload's chunks carry it too.
struct FilesRequest {
    static constexpr MessageKind kind = MessageKind::filesRequest;

    /// The "op" token of each operation, in the order of `Operation`'s alternatives.
    enum class Op : std::uint8_t { list, stat, read, upload, commit, folder, rename, trash, cancel };

    /// The item an upload overwrites, as of the version the computer last saw.
    struct Replaced {
        std::uint64_t item = 0;
        FileVersion version;
        friend bool operator==(const Replaced&, const Replaced&) = default;
    };
    /// Where a rename moves an item: a folder below the same root and the new name.
    struct Destination {
        std::vector<std::string> path;
        std::uint64_t item = 0;
        std::string name;
        friend bool operator==(const Destination&, const Destination&) = default;
    };

    /// One page of a folder; `cursor` continues where the previous reply's `next` pointed.
    struct List {
        FileAddress address;
        std::optional<std::uint32_t> cursor;
        friend bool operator==(const List&, const List&) = default;
    };
    struct Stat {
        FileAddress address;
        friend bool operator==(const Stat&, const Stat&) = default;
    };
    /// `length` (1 to 4 MiB) bytes from `offset`, as of `version`.
    struct Read {
        FileAddress address;
        FileVersion version;
        std::uint64_t offset = 0;
        std::uint32_t length = 0;
        friend bool operator==(const Read&, const Read&) = default;
    };
    /// Begins sending a file of `size` bytes into `parent`; `modified` is in nanoseconds since 1970.
    struct Upload {
        FileAddress parent;
        std::string name;
        std::uint64_t size = 0;
        std::int64_t modified = 0;
        std::optional<Replaced> replaces;
        friend bool operator==(const Upload&, const Upload&) = default;
    };
    /// Finishes the upload whose request id is `upload`.
    struct Commit {
        std::uint32_t upload = 0;
        friend bool operator==(const Commit&, const Commit&) = default;
    };
    struct Folder {
        FileAddress parent;
        std::string name;
        friend bool operator==(const Folder&, const Folder&) = default;
    };
    struct Rename {
        FileAddress address;
        Destination to;
        friend bool operator==(const Rename&, const Rename&) = default;
    };
    /// Moves the item to the trash, only as of `version` when one is given.
    struct Trash {
        FileAddress address;
        std::optional<FileVersion> version;
        friend bool operator==(const Trash&, const Trash&) = default;
    };
    /// Ends the open request whose id is `request`.
    struct Cancel {
        std::uint32_t request = 0;
        friend bool operator==(const Cancel&, const Cancel&) = default;
    };

    using Operation = std::variant<List, Stat, Read, Upload, Commit, Folder, Rename, Trash, Cancel>;

    /// Never 0 on the wire.
    std::uint32_t id = 0;
    Operation operation;

    static Op op(const Operation& operation) noexcept { return static_cast<Op>(operation.index()); }
    /// The operation's token, as it travels in "op".
    static std::string_view name(const Operation& operation) noexcept;

    /// Throws what the reader would throw for a value it refuses, before writing anything.
    void write(ObjectFields& fields) const;
    static FilesRequest read(FieldReader& reader);

    friend bool operator==(const FilesRequest&, const FilesRequest&) = default;
};

template <>
struct WireTokenTable<FilesRequest::Op> {
    using E = FilesRequest::Op;
    static constexpr std::array<std::pair<E, std::string_view>, 9> entries{
        {{E::list, "list"},
         {E::stat, "stat"},
         {E::read, "read"},
         {E::upload, "upload"},
         {E::commit, "commit"},
         {E::folder, "folder"},
         {E::rename, "rename"},
         {E::trash, "trash"},
         {E::cancel, "cancel"}}};
};

}  // namespace ov::wire
