#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ov {

/// Why an operation on the secret files failed.
struct SecretFileError {
    enum class Kind {
        /// No folder for the secrets could be found (no data folder, no home).
        noFolder,
        /// The secret has no file.
        notFound,
        /// The secret has a file already.
        exists,
        /// The file system refused this user (EACCES, EPERM).
        denied,
        /// The file system is read-only.
        readOnly,
        /// Any other failure of the file system; `code` says which.
        system,
    };

    Kind kind = Kind::system;
    /// The file system's `errno` value; 0 for `noFolder`.
    int code = 0;

    /// The failure of a file-system error.
    static SecretFileError of(std::error_code error);

    friend bool operator==(const SecretFileError&, const SecretFileError&) = default;
};

/// The secrets of this user as files: "<folder>/<service>/<account>", each 0600 in 0700 folders,
/// names escaped so that no service or account text can leave its folder. Writes replace a file
/// atomically; nothing is ever readable by another user.
///
/// A folder where a secret's file belongs is damage: it reads as a secret without bytes (which no
/// reader takes for a valid secret), and the next write or removal of that secret replaces it.
class SecretFileFolder {
public:
    using Bytes = std::vector<std::uint8_t>;

    /// "$XDG_DATA_HOME/orvane/Keychain", or "~/.local/share/orvane/Keychain" when XDG_DATA_HOME is
    /// unset or not absolute; none when neither can be found. The folder keeps the name the first
    /// versions gave it, so that their secrets are found.
    static std::optional<std::filesystem::path> defaultFolder();

    explicit SecretFileFolder(std::optional<std::filesystem::path> folder);

    /// The secret's bytes; `notFound` when it has no file.
    std::expected<Bytes, SecretFileError> read(const std::string& service, const std::string& account) const;
    /// Replaces the secret's bytes; `notFound` when it has no file.
    std::expected<void, SecretFileError> replace(const std::string& service, const std::string& account,
                                                 const Bytes& bytes) const;
    /// Makes the secret's file; `exists` when it has one.
    std::expected<void, SecretFileError> create(const std::string& service, const std::string& account,
                                                const Bytes& bytes) const;
    /// Removes the secret's file; `notFound` when it has none.
    std::expected<void, SecretFileError> remove(const std::string& service, const std::string& account) const;
    /// Removes every secret of the service and every temporary file of a write to it; `notFound`
    /// when the service had no secret.
    std::expected<void, SecretFileError> removeAll(const std::string& service) const;

    /// Removes the temporary files of the service's secrets that a write cut short by a crash left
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
