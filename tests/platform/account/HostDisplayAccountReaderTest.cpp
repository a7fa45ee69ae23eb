/*
 * Feeds HostDisplayAccountReader an invented machine and checks the facts it draws: whose account
 * holds the name, who is logged in automatically, and whether the running copy can serve the
 * account. Machine holds the files, accounts and record, and reader() wires them into the
 * functions of the reader's Environment. The tests fill a Machine, call factsNow(), and either
 * compare a fact directly or pass the facts on to displayAccountOwnership or
 * DisplayAccountBlockers. Nothing is read from the host, so the results do not depend on where the
 * tests run.
 */
#include "platform/account/DisplayAccountPaths.h"
#include "platform/account/HostDisplayAccountReader.h"

#include <gtest/gtest.h>

#include <map>

namespace ov::host_display_account_reader_test {
namespace {

/// A machine made of fixtures: files by path, accounts by name.
struct Machine {
    std::map<std::string, std::string> files;
    std::map<std::string, HostDisplayAccountReader::Account> accounts;
    DisplayAccountRecordReading record;
    // A system-wide folder by default, so tests about other facts do not also get the blocker for
    // a misplaced copy.
    std::string programFolder = "/usr/lib/orvane";

    // Most of the functions capture this Machine by pointer, so it must outlive the reader. They
    // look at its fields when called, not when the reader is built.
    HostDisplayAccountReader reader() const {
        HostDisplayAccountReader::Environment environment;
        environment.contents = [this](const std::filesystem::path& path) -> std::optional<std::string> {
            const auto found = files.find(path.string());
            return found == files.end() ? std::nullopt : std::optional(found->second);
        };
        // Only paths entered as files exist; a folder that contains one of them does not count
        // unless it is entered itself.
        environment.exists = [this](const std::filesystem::path& path) { return files.contains(path.string()); };
        environment.record = [this] { return record; };
        environment.account = [this](const std::string& name) -> std::optional<HostDisplayAccountReader::Account> {
            const auto found = accounts.find(name);
            return found == accounts.end() ? std::nullopt : std::optional(found->second);
        };
        // Returns the information text of all accounts without their names, which lets the reader
        // notice a full name in use under another short name.
        environment.informationOfAllAccounts = [this] {
            std::vector<std::string> all;
            for (const auto& [name, account] : accounts) {
                all.push_back(account.information);
            }
            return all;
        };
        environment.programFolder = [this] { return std::filesystem::path(programFolder); };
        // Root owns every path here, so differences in file ownership play no part in these tests.
        environment.owner = [](const std::filesystem::path&) { return std::pair<std::int64_t, std::int64_t>{0, 0}; };
        environment.release = [] { return std::optional<std::string>("6.1.0-18-amd64"); };
        environment.currentUser = [] { return CurrentUserFacts{"alice", 1000, true}; };
        return HostDisplayAccountReader(environment);
    }
};

// The identifier in its text form. The record holds it as a Uuid, while the account carries it as
// the fifth comma-separated part of its information, after the full name and three empty parts.
constexpr const char* mark = "6B1F3C2A-0D4E-4F6A-9B8C-7D6E5F4A3B2C";

// The name alone proves nothing. In the last case a record exists and "orvane" is present, but its
// fifth part holds another identifier, so the account counts as foreign. An account that is ours
// still blocks a set-up, with oldAccount in place of nameTaken.
TEST(HostDisplayAccountReader, TheAccountIsOursOnlyWhenItCarriesTheRecordsMark) {
    const auto guid = *Uuid::fromString(mark);
    const auto record = DisplayAccountRecord::make({"orvane", 1001, guid}, WallClockDate(7e8), InstallationID::random(), {});
    struct Case {
        std::string name;
        std::optional<HostDisplayAccountReader::Account> account;
        std::optional<DisplayAccountRecord> record;
        DisplayAccountOwnership ownership;
        std::vector<DisplayAccountBlocker> blockers;
    };
    const std::vector<Case> cases = {
        {"no account, no record", std::nullopt, std::nullopt, DisplayAccountOwnership::none, {}},
        {"the set-up's account", HostDisplayAccountReader::Account{1001, std::string("Orvane,,,,") + mark}, record,
         DisplayAccountOwnership::ours, {DisplayAccountBlocker::oldAccount}},
        {"someone's own orvane", HostDisplayAccountReader::Account{1002, "Someone"}, std::nullopt,
         DisplayAccountOwnership::foreign, {DisplayAccountBlocker::nameTaken}},
        {"an account made again under the name", HostDisplayAccountReader::Account{1003, "Orvane,,,,0D15EA5E-0000-4000-8000-00000000C0DE"},
         record, DisplayAccountOwnership::foreign, {DisplayAccountBlocker::nameTaken}},
    };
    for (const auto& c : cases) {
        Machine machine;
        if (c.account) {
            machine.accounts["orvane"] = *c.account;
        }
        // The reading is a pair of record and problem; here the problem is left empty even when
        // there is no record.
        machine.record = {c.record, std::nullopt};
        const auto facts = machine.reader().factsNow();
        EXPECT_EQ(displayAccountOwnership(facts), c.ownership) << c.name;
        EXPECT_EQ(DisplayAccountBlockers::of(facts), c.blockers) << c.name;
    }

    // The short name "orvane" is free here, yet bob's information begins with the full name
    // "Orvane", and that alone is enough for nameTaken.
    Machine named;
    named.accounts["bob"] = {1004, "Orvane,,,"};
    EXPECT_EQ(DisplayAccountBlockers::of(named.reader().factsNow()), std::vector{DisplayAccountBlocker::nameTaken})
        << "another account with the full name";
}

TEST(HostDisplayAccountReader, TheAutomaticLoginIsTheDisplayManagersLastWord) {
    struct Case {
        std::string name;
        std::map<std::string, std::string> files;
        std::optional<std::string> user;
    };
    // Taken from the product's own constant, so the fixture is found under whichever path the
    // reader looks up.
    const std::string dropIn(DisplayAccountPaths::lightdmDropIn);
    // In the GDM case with two [daemon] sections, the enabling line from the first still holds
    // while the second replaces alice with orvane: repeated sections are merged and the last value
    // wins. Without an enabling line the named user does not count.
    const std::vector<Case> cases = {
        {"none", {}, std::nullopt},
        {"LightDM's main file", {{"/etc/lightdm/lightdm.conf", "[Seat:*]\nautologin-user=alice\n"}}, "alice"},
        {"our drop-in wins over the main file",
         {{"/etc/lightdm/lightdm.conf", "[Seat:*]\nautologin-user=alice\n"}, {dropIn, "[Seat:*]\nautologin-user=orvane\n"}},
         "orvane"},
        {"GDM enabled, a later section winning",
         {{"/etc/gdm3/custom.conf", "[daemon]\nAutomaticLogin=alice\nAutomaticLoginEnable=true\n\n[daemon]\nAutomaticLogin=orvane\n"}},
         "orvane"},
        {"GDM named but not enabled", {{"/etc/gdm3/custom.conf", "[daemon]\nAutomaticLogin=alice\n"}}, std::nullopt},
    };
    for (const auto& c : cases) {
        Machine machine;
        machine.files = c.files;
        EXPECT_EQ(machine.reader().factsNow().autoLoginUser, c.user) << c.name;
    }
}

TEST(HostDisplayAccountReader, OnlyASystemWideCopyCanServeTheDisplayAccount) {
    Machine machine;
    auto facts = machine.reader().factsNow();
    EXPECT_TRUE(DisplayAccountBlockers::of(facts).empty());
    // The release "6.1.0-18-amd64" is used twice: its leading numbers become the version 6, 1, 0,
    // and the whole text is kept as the build.
    EXPECT_EQ(facts.systemVersion, (SystemVersion{6, 1, 0}));
    EXPECT_EQ(facts.systemBuild, "6.1.0-18-amd64");
    EXPECT_EQ(facts.currentUser.shortName, "alice");
    // A copy inside a home folder is refused, although nothing else about the machine has changed.
    machine.programFolder = "/home/alice/.local/share/orvane/versions/1.0";
    facts = machine.reader().factsNow();
    EXPECT_EQ(DisplayAccountBlockers::of(facts), std::vector{DisplayAccountBlocker::notInInstalledPlace});
    // A record that could not be accepted arrives as a problem without a record, and the facts
    // must pass that problem on instead of looking like a machine with no record.
    machine.record = {std::nullopt, DisplayAccountRecordProblem::untrusted};
    EXPECT_EQ(machine.reader().factsNow().recordProblem, DisplayAccountRecordProblem::untrusted);
}

} // namespace
} // namespace ov::host_display_account_reader_test
