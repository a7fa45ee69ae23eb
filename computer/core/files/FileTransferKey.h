#pragma once

#include "computer/core/files/FileItemIdentifier.h"
#include "core/common/HashCombine.h"
#include "core/identity/Identifier.h"

#include <string>
#include <utility>

namespace ov {

/// Where a file transfer lands: an existing item of the display's files (read by a download or
/// replaced by an upload), or a new item of a given name inside a folder, for an upload that
/// creates an item which has no identifier yet.
class FileTransferPlace {
public:
    enum class Kind { item, child };

    static FileTransferPlace item(const FileItemIdentifier& identifier) { return {Kind::item, identifier, {}}; }
    static FileTransferPlace child(const FileItemIdentifier& folder, std::string name) {
        return {Kind::child, folder, std::move(name)};
    }

    Kind kind() const noexcept { return kind_; }
    /// The item itself, or the folder of a new child.
    const FileItemIdentifier& identifier() const noexcept { return identifier_; }
    /// The new child's name; empty for an item.
    const std::string& name() const noexcept { return name_; }

    friend bool operator==(const FileTransferPlace&, const FileTransferPlace&) = default;

private:
    FileTransferPlace(Kind kind, const FileItemIdentifier& identifier, std::string name)
        : kind_(kind), identifier_(identifier), name_(std::move(name)) {}

    Kind kind_;
    FileItemIdentifier identifier_;
    std::string name_;
};

/// Names one transfer everywhere: rows, batches and samples are found by it.
struct FileTransferKey {
    InstallationID display;
    FileTransferPlace place;

    friend bool operator==(const FileTransferKey&, const FileTransferKey&) = default;
};

} // namespace ov

template <>
struct std::hash<ov::FileTransferPlace> {
    std::size_t operator()(const ov::FileTransferPlace& p) const noexcept {
        return ov::hashValues(static_cast<int>(p.kind()), p.identifier(), p.name());
    }
};
template <>
struct std::hash<ov::FileTransferKey> {
    std::size_t operator()(const ov::FileTransferKey& k) const noexcept { return ov::hashValues(k.display, k.place); }
};
