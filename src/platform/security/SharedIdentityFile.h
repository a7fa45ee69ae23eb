#pragma once

#include "ports/security/SharedIdentity.h"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace ov {

/// The one record through which every account of this machine presents the same connection
/// identity, the Display account included: a hidden file in a shared folder, owned by the account
/// that claimed it, given to a group the sharing accounts belong to, mode 0640.
///
/// Every reader checks the folder and the record strictly before it trusts them: the folder must
/// belong to root or to this process's user and, when others may write it, carry the sticky bit;
/// the record must be a regular file reached without a symbolic link, writable by its owner only,
/// at most 4,096 bytes, and decode to exactly one identity. A record that fails is never used; its
/// reason comes back as `unusable`. A claim publishes its file by a hard link, so a record is never
/// overwritten and, of several accounts claiming at once, exactly one wins and every other one reads
/// the winner's record. Nothing is logged here and nothing throws.
class SharedIdentityFile final : public SharedIdentityStore {
public:
    /// The shared folder of this machine. The Display account's set-up makes it (root-owned, given
    /// to `sharedGroupName`, mode 1770); where it does not exist, nothing is shared: the record
    /// reads as missing, and a claim cannot be published.
    static constexpr std::string_view sharedFolder = "/var/lib/orvane/shared";
    /// The group of the accounts that share the identity: the Display account and the account that
    /// set it up.
    static constexpr std::string_view sharedGroupName = "orvane-shared";
    static constexpr std::size_t maximumBytes = 4096;

    /// The outcome of checking folder and record.
    struct Valid {
        SharedIdentity identity;
    };
    struct Unusable {
        std::string reason;
    };
    struct Missing {};
    /// Undecodable, and owned by this process's user, who may therefore replace it.
    struct DamagedOwn {};
    using Inspection = std::variant<Valid, Unusable, Missing, DamagedOwn>;

    /// Touches no file. `group` names the sharing group; it is looked up when a claim needs it.
    SharedIdentityFile(asio::any_io_executor executor, std::filesystem::path folder, std::string suiteName,
                       std::string group = std::string(sharedGroupName));

    const std::filesystem::path& folder() const noexcept { return folder_; }
    /// "." + suite name + ".identity.plist" in the folder.
    const std::filesystem::path& recordPath() const noexcept { return recordPath_; }

    /// Both run their file work on the executor given at construction.
    asio::awaitable<SharedIdentityReading> read() override;
    asio::awaitable<SharedIdentityReading> claim(SharedIdentity identity) override;

    /// The same work, done on the calling thread.
    Inspection inspect() const;
    SharedIdentityReading readNow() const;
    SharedIdentityReading claimNow(const SharedIdentity& identity) const;

    /// The record's bytes for `identity`: a property list holding "schema" 1, "installation" (the
    /// upper-case UUID text) and "identitySeed" (the 32 seed bytes). None when it cannot be written.
    static std::optional<std::string> encode(const SharedIdentity& identity);
    /// The identity of a record's bytes; none unless "schema" is an integer of 1 or more,
    /// "installation" a UUID text and "identitySeed" exactly 32 bytes. Other keys are ignored.
    static std::optional<SharedIdentity> decode(std::string_view bytes);

private:
    std::optional<std::uint32_t> groupID() const;

    asio::any_io_executor executor_;
    std::filesystem::path folder_;
    std::filesystem::path recordPath_;
    std::string suiteName_;
    std::string group_;
};

} // namespace ov
