#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ov {

/// The statuses the secret store answers with, named as the keychain names them. Statuses of the
/// file system that have no name here are the positive `errno` value.
namespace keychainStatus {
inline constexpr std::int32_t success = 0;
inline constexpr std::int32_t param = -50;
inline constexpr std::int32_t userCanceled = -128;
inline constexpr std::int32_t notAvailable = -25291;
inline constexpr std::int32_t authFailed = -25293;
inline constexpr std::int32_t noSuchKeychain = -25294;
inline constexpr std::int32_t duplicateItem = -25299;
inline constexpr std::int32_t itemNotFound = -25300;
inline constexpr std::int32_t interactionNotAllowed = -25308;
} // namespace keychainStatus

/// Which items an operation touches: every item of the service, or one account's.
struct KeychainQuery {
    std::string service;
    std::optional<std::string> account;
};

/// The secrets of this user as files: "<folder>/<service>/<account>", each 0600 in 0700 folders,
/// names escaped so that no service or account text can leave its folder. Writes replace a file
/// atomically; nothing is ever readable by another user.
///
/// A folder where a secret's file belongs is damage: it reads as an item without bytes (which no
/// reader takes for a valid secret), and the next write or removal of that item replaces it.
class SecretFileFolder {
public:
    /// "$XDG_DATA_HOME/orvane/Keychain", or "~/.local/share/orvane/Keychain" when XDG_DATA_HOME is
    /// unset or not absolute; none when neither can be found.
    static std::optional<std::filesystem::path> defaultFolder();

    explicit SecretFileFolder(std::optional<std::filesystem::path> folder);

    struct Match {
        std::int32_t status = keychainStatus::success;
        std::optional<std::vector<std::uint8_t>> bytes;
    };
    Match copyMatching(const KeychainQuery& query) const;
    /// `itemNotFound` when the item does not exist.
    std::int32_t update(const KeychainQuery& query, const std::vector<std::uint8_t>& bytes) const;
    /// `duplicateItem` when the item exists.
    std::int32_t add(const KeychainQuery& query, const std::vector<std::uint8_t>& bytes) const;
    /// Without an account, every item of the service and every temporary file of a write to it.
    /// `itemNotFound` when nothing matched.
    std::int32_t remove(const KeychainQuery& query) const;

    /// Removes the temporary files of the service's items that a write cut short by a crash left
    /// behind (they may hold a secret); one changed within the last minute may be a write at work
    /// and stays.
    void removeAbandonedWrites(const std::string& service) const;

    /// A service or account as one file name: letters, digits, "-", "_" and inner "." as they are,
    /// everything else (and a leading ".") as "%XX"; the empty text as "%".
    static std::string fileName(const std::string& text);

private:
    std::optional<std::filesystem::path> folder_;
};

} // namespace ov
