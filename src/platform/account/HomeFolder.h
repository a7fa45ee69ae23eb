#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace ov {

/// This account's home folder: $HOME when it is an absolute path, as the session gives it, else the
/// home the password database records for the account, when that is absolute; none when neither
/// tells. The program's own folders are found from it, so that they are absolute wherever the
/// program was started from (and so kept out of file sharing as they should be).
std::optional<std::filesystem::path> homeFolder();

/// This account's login name, as the password database records it; none when it records none.
std::optional<std::string> loginName();

} // namespace ov
