#include "platform/account/HomeFolder.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace ov {
namespace home_folder {

/// What `read` takes of the password database's entry for this process's user; none without one.
template <class Read> auto fromAccount(Read read) -> decltype(read(std::declval<const passwd&>())) {
    // The reentrant form: the program's threads may read the database at once.
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 4096);
    for (;;) {
        passwd entry{};
        passwd* found = nullptr;
        const int error = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE && buffer.size() < (1U << 20U)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error != 0 || found == nullptr) {
            return std::nullopt;
        }
        return read(entry);
    }
}

/// The home the password database records for this process's user, when it is absolute.
std::optional<std::filesystem::path> ofAccount() {
    return fromAccount([](const passwd& entry) -> std::optional<std::filesystem::path> {
        if (entry.pw_dir == nullptr || entry.pw_dir[0] != '/') {
            return std::nullopt;
        }
        return std::filesystem::path(entry.pw_dir);
    });
}

} // namespace home_folder

std::optional<std::filesystem::path> homeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        return home;
    }
    return home_folder::ofAccount();
}

std::optional<std::string> loginName() {
    return home_folder::fromAccount([](const passwd& entry) -> std::optional<std::string> {
        if (entry.pw_name == nullptr || entry.pw_name[0] == '\0') {
            return std::nullopt;
        }
        return std::string(entry.pw_name);
    });
}

} // namespace ov
