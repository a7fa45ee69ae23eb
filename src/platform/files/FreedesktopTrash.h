#pragma once

#include "platform/files/PosixRoot.h"

#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace ov {

/// Moves items to the desktop's trash as the freedesktop.org layout has it: into the home trash
/// ("files" and "info" under $XDG_DATA_HOME/Trash) when the item is on the home trash's file
/// system, else into the trash at the top of the item's own file system ("$top/.Trash/$uid" when
/// an administrator made a sticky ".Trash" there, else "$top/.Trash-$uid"). Each item gets an
/// info record first, claimed exclusively, then is moved with a rename that never replaces.
class FreedesktopTrash {
public:
    /// `homeTrash` is the home trash folder; `now` gives the deletion time (seconds since 1970).
    explicit FreedesktopTrash(std::filesystem::path homeTrash, std::function<std::time_t()> now = {});

    /// $XDG_DATA_HOME/Trash, or ~/.local/share/Trash; none without a home.
    static std::optional<std::filesystem::path> homeTrashFolder();

    /// Throws `FileTreeFailure`.
    void moveToTrash(const PosixRoot::TrashItem& item) const;
    PosixRoot::Remove remover() const;

    /// The "Path=" value: bytes outside the unreserved set and "/" percent-encoded.
    static std::string escapedPath(std::string_view path);

private:
    std::filesystem::path homeTrash_;
    std::function<std::time_t()> now_;
};

} // namespace ov
