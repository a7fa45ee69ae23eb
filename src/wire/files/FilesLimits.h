#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/account/DisplayAccountNames.h"

namespace ov::wire {

/// The fixed bounds of the files channel. Every count and length a computer sends is held to
/// these before anything sized from it is kept.
struct FilesLimits {
    static constexpr std::size_t maximumNameBytes = 255;
    static constexpr std::size_t maximumPathDepth = 64;
    static constexpr std::size_t maximumRoots = 32;
    static constexpr std::size_t maximumItemsPerReply = 1000;
    static constexpr std::size_t maximumChanges = 256;
    /// How many requests may be open on one connection; the file service applies it, no reader does.
    static constexpr std::size_t maximumOpenRequests = 32;
    static constexpr std::uint32_t maximumReadLength = 4'194'304;
    static constexpr std::size_t maximumVersionBytes = 64;

    /// 1 to 255 UTF-8 bytes, not "." or "..", no "/" and no NUL byte; nothing else is refused.
    static constexpr bool isValidName(std::string_view name) noexcept { return FileItemName::isValid(name); }
};

}  // namespace ov::wire
