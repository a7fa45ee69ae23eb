#include "platform/security/SecretFileFolder.h"

#include "platform/store/PrivateFiles.h"

#include <fmt/format.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ov {

namespace {

// Secrets are small; a bigger file is not one of ours.
constexpr std::size_t secretLimit = 1024 * 1024;

std::int32_t statusOf(std::error_code error) {
    if (!error) {
        return keychainStatus::success;
    }
    switch (error.value()) {
    case ENOENT:
        return keychainStatus::itemNotFound;
    case EEXIST:
        return keychainStatus::duplicateItem;
    case EACCES:
    case EPERM:
        return keychainStatus::authFailed;
    case EROFS:
        return keychainStatus::notAvailable;
    default:
        return static_cast<std::int32_t>(error.value());
    }
}


// Removes what stands at `file` when it is a folder, the damage a write or removal replaces.
// Success when there is no folder there.
std::error_code removeFolderInPlace(const std::filesystem::path& file) {
    struct stat status {};
    if (::lstat(file.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        return {};
    }
    std::error_code error;
    std::filesystem::remove_all(file, error);
    return error;
}

bool isPlain(char c, bool first) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           (c == '.' && !first);
}

} // namespace

std::optional<std::filesystem::path> SecretFileFolder::defaultFolder() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && std::filesystem::path(data).is_absolute()) {
        return std::filesystem::path(data) / "orvane" / "Keychain";
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && std::filesystem::path(home).is_absolute()) {
        return std::filesystem::path(home) / ".local" / "share" / "orvane" / "Keychain";
    }
    return std::nullopt;
}

SecretFileFolder::SecretFileFolder(std::optional<std::filesystem::path> folder) : folder_(std::move(folder)) {}

std::string SecretFileFolder::fileName(const std::string& text) {
    if (text.empty()) {
        return "%";
    }
    std::string name;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (isPlain(c, i == 0)) {
            name += c;
        } else {
            name += fmt::format("%{:02X}", static_cast<unsigned char>(c));
        }
    }
    return name;
}

SecretFileFolder::Match SecretFileFolder::copyMatching(const KeychainQuery& query) const {
    if (!folder_) {
        return {keychainStatus::noSuchKeychain, std::nullopt};
    }
    if (!query.account) {
        return {keychainStatus::param, std::nullopt};
    }
    auto read = privateFiles::readFile(*folder_ / fileName(query.service) / fileName(*query.account), secretLimit);
    if (read.error.value() == EISDIR) {
        return {keychainStatus::success, std::vector<std::uint8_t>()};
    }
    if (read.error) {
        return {statusOf(read.error), std::nullopt};
    }
    return {keychainStatus::success, std::move(read.bytes)};
}

std::int32_t SecretFileFolder::update(const KeychainQuery& query, const std::vector<std::uint8_t>& bytes) const {
    if (!folder_) {
        return keychainStatus::noSuchKeychain;
    }
    if (!query.account) {
        return keychainStatus::param;
    }
    const auto service = *folder_ / fileName(query.service);
    const auto file = service / fileName(*query.account);
    struct stat status {};
    if (::lstat(file.c_str(), &status) != 0) {
        return statusOf({errno, std::generic_category()});
    }
    if (const auto error = privateFiles::ensureFolder(service)) {
        return statusOf(error);
    }
    if (const auto error = removeFolderInPlace(file)) {
        return statusOf(error);
    }
    return statusOf(privateFiles::replaceFile(file, bytes));
}

std::int32_t SecretFileFolder::add(const KeychainQuery& query, const std::vector<std::uint8_t>& bytes) const {
    if (!folder_) {
        return keychainStatus::noSuchKeychain;
    }
    if (!query.account) {
        return keychainStatus::param;
    }
    const auto service = *folder_ / fileName(query.service);
    if (const auto error = privateFiles::ensureFolder(service)) {
        return statusOf(error);
    }
    return statusOf(privateFiles::createFile(service / fileName(*query.account), bytes));
}

std::int32_t SecretFileFolder::remove(const KeychainQuery& query) const {
    if (!folder_) {
        return keychainStatus::noSuchKeychain;
    }
    const auto service = *folder_ / fileName(query.service);
    if (query.account) {
        const auto file = service / fileName(*query.account);
        if (::unlink(file.c_str()) != 0) {
            const std::error_code error(errno, std::generic_category());
            if (error.value() != EISDIR) {
                return statusOf(error);
            }
            if (const auto removal = removeFolderInPlace(file)) {
                return statusOf(removal);
            }
        }
        return keychainStatus::success;
    }
    std::error_code error;
    std::filesystem::directory_iterator entries(service, error);
    if (error) {
        return statusOf(error);
    }
    bool removedAny = false;
    for (const auto& entry : entries) {
        const auto name = entry.path().filename().string();
        const bool temporary = privateFiles::isTemporaryName(name);
        if (name.starts_with(".") && !temporary) {
            continue;  // not a name this keychain gives
        }
        // A temporary file goes too, young or old: the write it belongs to may hold a secret.
        if (::unlink(entry.path().c_str()) != 0) {
            const std::error_code error(errno, std::generic_category());
            if (error.value() == ENOENT) {
                continue;  // its write ended meanwhile
            }
            if (error.value() != EISDIR) {
                return statusOf(error);
            }
            if (const auto removal = removeFolderInPlace(entry.path())) {
                return statusOf(removal);
            }
        }
        removedAny = removedAny || !temporary;
    }
    return removedAny ? keychainStatus::success : keychainStatus::itemNotFound;
}

void SecretFileFolder::removeAbandonedWrites(const std::string& service) const {
    if (folder_) {
        privateFiles::removeTemporaries(*folder_ / fileName(service), std::nullopt);
    }
}

} // namespace ov
