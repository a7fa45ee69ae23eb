#pragma once

#include "ports/account/DisplayAccountPorts.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ov {

/// Reads the facts a Display account set-up decides on, from this machine's files and user
/// database: the record, the account named "orvane" and the identifier in its user-information
/// field, how many accounts carry the full name, which account the display manager logs in
/// automatically, where this program is installed and who runs it. Never fails: what cannot be
/// read is absent. The other platform's facts have fixed answers here: no whole-disk lock blocks
/// automatic login, no management bars it, no power-cut restart, Bluetooth assistant or
/// per-program firewall exists to change.
class HostDisplayAccountReader final : public DisplayAccountReader {
public:
    struct Account {
        std::int64_t uid = 0;
        /// The user-information (GECOS) field.
        std::string information;
    };
    /// The system access, so that the reading logic runs on fixtures.
    struct Environment {
        std::function<std::optional<std::string>(const std::filesystem::path&)> contents;
        std::function<bool(const std::filesystem::path&)> exists;
        std::function<DisplayAccountRecordReading()> record;
        std::function<std::optional<Account>(const std::string& name)> account;
        /// The user-information field of every account.
        std::function<std::vector<std::string>()> informationOfAllAccounts;
        /// The folder this program's executable is in.
        std::function<std::filesystem::path()> programFolder;
        std::function<std::optional<std::pair<std::int64_t, std::int64_t>>(const std::filesystem::path&)> owner;
        /// The kernel's release text ("6.1.0-18-amd64").
        std::function<std::optional<std::string>()> release;
        std::function<CurrentUserFacts()> currentUser;

        static Environment live();
    };

    explicit HostDisplayAccountReader(Environment environment = Environment::live());

    asio::awaitable<DisplayAccountRecordReading> record() override;
    asio::awaitable<CurrentUserFacts> currentUser() override;
    asio::awaitable<DisplayAccountFacts> facts() override;

    /// The facts, read on the calling thread.
    DisplayAccountFacts factsNow() const;
    /// The account the display manager logs in by itself: LightDM's (its drop-in folder, then its
    /// main file) or GDM's when its automatic login is enabled; the last one named wins.
    std::optional<std::string> autoLoginUser() const;

private:
    Environment environment_;
};

} // namespace ov
