#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "wire/framing/MessageKind.h"

namespace ov::wire {

class FieldReader;
class ObjectFields;

/// The display's note that folders changed since the previous note (`counter` rises by one).
struct FilesChanged {
    static constexpr MessageKind kind = MessageKind::filesChanged;

    /// A folder whose contents changed.
    struct FileFolder {
        std::uint32_t root = 0;
        std::vector<std::string> path;
        friend bool operator==(const FileFolder&, const FileFolder&) = default;
    };
    /// 1 to 256 folders.
    struct Folders {
        std::vector<FileFolder> folders;
        friend bool operator==(const Folders&, const Folders&) = default;
    };
    /// Anything may have changed.
    struct All {
        friend bool operator==(const All&, const All&) = default;
    };
    using Scope = std::variant<Folders, All>;

    /// The epoch of the access state the note belongs to; never 0.
    std::uint32_t epoch = 0;
    std::uint64_t counter = 0;
    Scope scope;

    /// Throws what the reader would throw for a value it refuses (epoch 0, no folder or more
    /// than 256, an invalid path), before writing anything.
    void write(ObjectFields& fields) const;
    static FilesChanged read(FieldReader& reader);

    friend bool operator==(const FilesChanged&, const FilesChanged&) = default;
};

}  // namespace ov::wire
