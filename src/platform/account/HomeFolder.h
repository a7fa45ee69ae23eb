#pragma once

#include <filesystem>
#include <optional>

namespace ov {

/// This account's home folder: $HOME when it is an absolute path, as the session gives it, else the
/// account's record; none when neither tells.
std::optional<std::filesystem::path> homeFolder();

} // namespace ov
