/*
 * Stores each secret as one file, at a path built from the escaped service and account names, and
 * reports failures as SecretFileError values. Operations first check that a base folder is known,
 * then work through privateFiles or direct system calls, whose errno values SecretFileError::of
 * sorts into kinds. A folder found where a secret's file belongs is tolerated on reading and
 * cleared by replace and the removals.
 */
#include "platform/security/SecretFileFolder.h"
#include "platform/account/HomeFolder.h"

#include "platform/store/PrivateFiles.h"

#include <fmt/format.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ov {

// Compares raw numbers, so the error must carry an errno value. The code is kept beside the kind,
// which lets a caller still tell EACCES from EPERM under denied.
SecretFileError SecretFileError::of(std::error_code error) {
    switch (error.value()) {
    case ENOENT:
        return {Kind::notFound, ENOENT};
    case EEXIST:
        return {Kind::exists, EEXIST};
    case EACCES:
    case EPERM:
        return {Kind::denied, error.value()};
    case EROFS:
        return {Kind::readOnly, EROFS};
    default:
        return {Kind::system, error.value()};
    }
}

namespace {

// Secrets are small; a bigger file is not one of ours.
constexpr std::size_t secretLimit = 1024 * 1024;

std::unexpected<SecretFileError> secretFailure(std::error_code error) { return std::unexpected(SecretFileError::of(error)); }

std::expected<void, SecretFileError> secretOutcome(std::error_code error) {
    if (error) {
        return secretFailure(error);
    }
    return {};
}

constexpr std::unexpected<SecretFileError> noSecretFolder{SecretFileError{SecretFileError::Kind::noFolder, 0}};

// Removes what stands at `file` when it is a folder, the damage a write or removal replaces.
// Success when there is no folder there.
std::error_code removeFolderInPlace(const std::filesystem::path& file) {
    struct stat status {};
    // lstat looks at the entry itself, so a symbolic link to a folder does not count as a folder.
    // A failing lstat also gives success, and the caller's next file operation reports the
    // trouble.
    if (::lstat(file.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        return {};
    }
    std::error_code error;
    std::filesystem::remove_all(file, error);
    return error;
}

// A leading dot is refused because names starting with one are left to temporary and foreign
// files; removeAll relies on this. It also keeps "." and ".." from becoming path steps.
bool isPlain(char c, bool first) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           (c == '.' && !first);
}

} // namespace

std::optional<std::filesystem::path> SecretFileFolder::defaultFolder() {
    // An empty value is not absolute either, so it falls through to the home folder.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && std::filesystem::path(data).is_absolute()) {
        return std::filesystem::path(data) / "orvane" / "Keychain";
    }
    if (const auto home = homeFolder()) {
        return *home / ".local" / "share" / "orvane" / "Keychain";
    }
    return std::nullopt;
}

SecretFileFolder::SecretFileFolder(std::optional<std::filesystem::path> folder) : folder_(std::move(folder)) {}

// Distinct texts get distinct names, because "%" is itself escaped, as "%25". For example, ".a/b"
// becomes "%2Ea%2Fb": the dot is first and the slash is not plain. A lone "%" can therefore stand
// for the empty text without a clash.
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
            // Without the cast, a byte above 7F would be negative where char is signed and would
            // not format as two hex digits.
            name += fmt::format("%{:02X}", static_cast<unsigned char>(c));
        }
    }
    return name;
}

std::expected<SecretFileFolder::Bytes, SecretFileError> SecretFileFolder::read(const std::string& service,
                                                                              const std::string& account) const {
    if (!folder_) {
        return noSecretFolder;
    }
    auto read = privateFiles::readFile(*folder_ / fileName(service) / fileName(account), secretLimit);
    // Tested before the general error, which would otherwise turn the damaged entry into a system
    // failure instead of an empty secret.
    if (read.error.value() == EISDIR) {
        return Bytes();
    }
    if (read.error) {
        return secretFailure(read.error);
    }
    return std::move(read.bytes);
}

std::expected<void, SecretFileError> SecretFileFolder::replace(const std::string& service, const std::string& account,
                                                               const Bytes& bytes) const {
    if (!folder_) {
        return noSecretFolder;
    }
    const auto serviceFolder = *folder_ / fileName(service);
    const auto file = serviceFolder / fileName(account);
    struct stat status {};
    // Checked before anything is written, so replacing a missing secret gives notFound and leaves
    // creation to create. A folder at this path counts as existing.
    if (::lstat(file.c_str(), &status) != 0) {
        return secretFailure({errno, std::generic_category()});
    }
    if (const auto error = privateFiles::ensureFolder(serviceFolder)) {
        return secretFailure(error);
    }
    // Does nothing for an ordinary file, so the old secret stays in place until replaceFile puts
    // the new one there.
    if (const auto error = removeFolderInPlace(file)) {
        return secretFailure(error);
    }
    return secretOutcome(privateFiles::replaceFile(file, bytes));
}

std::expected<void, SecretFileError> SecretFileFolder::create(const std::string& service, const std::string& account,
                                                              const Bytes& bytes) const {
    if (!folder_) {
        return noSecretFolder;
    }
    const auto serviceFolder = *folder_ / fileName(service);
    if (const auto error = privateFiles::ensureFolder(serviceFolder)) {
        return secretFailure(error);
    }
    // There is no check beforehand; an existing file comes back as EEXIST, which becomes exists.
    return secretOutcome(privateFiles::createFile(serviceFolder / fileName(account), bytes));
}

std::expected<void, SecretFileError> SecretFileFolder::remove(const std::string& service,
                                                              const std::string& account) const {
    if (!folder_) {
        return noSecretFolder;
    }
    const auto file = *folder_ / fileName(service) / fileName(account);
    if (::unlink(file.c_str()) != 0) {
        const std::error_code error(errno, std::generic_category());
        // On Linux, unlink answers a folder with EISDIR. Other errors are final, including the
        // ENOENT that becomes notFound.
        if (error.value() != EISDIR) {
            return secretFailure(error);
        }
        if (const auto removal = removeFolderInPlace(file)) {
            return secretFailure(removal);
        }
    }
    return {};
}

// Stops at the first entry it cannot remove, so a failure can leave some secrets deleted and
// others still there. Calling it again continues with what is left.
std::expected<void, SecretFileError> SecretFileFolder::removeAll(const std::string& service) const {
    if (!folder_) {
        return noSecretFolder;
    }
    const auto serviceFolder = *folder_ / fileName(service);
    std::error_code error;
    std::filesystem::directory_iterator entries(serviceFolder, error);
    // A service that never had a folder ends here, with ENOENT and so notFound.
    if (error) {
        return secretFailure(error);
    }
    bool removedAny = false;
    for (const auto& entry : entries) {
        const auto name = entry.path().filename().string();
        const bool temporary = privateFiles::isTemporaryName(name);
        if (name.starts_with(".") && !temporary) {
            continue;  // not a name this folder gives
        }
        // A temporary file goes too, young or old: the write it belongs to may hold a secret.
        if (::unlink(entry.path().c_str()) != 0) {
            const std::error_code error(errno, std::generic_category());
            if (error.value() == ENOENT) {
                continue;  // its write ended meanwhile
            }
            if (error.value() != EISDIR) {
                return secretFailure(error);
            }
            if (const auto removal = removeFolderInPlace(entry.path())) {
                return secretFailure(removal);
            }
        }
        // Temporary files are deleted but not counted: a folder holding nothing else is emptied
        // and still reports notFound.
        removedAny = removedAny || !temporary;
    }
    if (!removedAny) {
        return std::unexpected(SecretFileError{SecretFileError::Kind::notFound, ENOENT});
    }
    return {};
}

// Returns nothing, so opening a store does not fail on account of this cleanup's outcome; without
// a base folder it does nothing.
void SecretFileFolder::removeAbandonedWrites(const std::string& service) const {
    if (folder_) {
        privateFiles::removeTemporaries(*folder_ / fileName(service), std::nullopt);
    }
}

} // namespace ov
