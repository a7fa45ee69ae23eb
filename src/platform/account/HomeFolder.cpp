#include "platform/account/HomeFolder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace ov {

std::optional<std::filesystem::path> homeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        return home;
    }
    if (const passwd* account = ::getpwuid(::getuid()); account != nullptr && account->pw_dir != nullptr) {
        return account->pw_dir;
    }
    return std::nullopt;
}

} // namespace ov
