#include "core/account/DisplayAccountFactsDescription.h"

#include <gtest/gtest.h>

namespace ov::display_account_facts_description_test {
namespace {

TEST(DisplayAccountFactsDescription, TheLogLineNamesEveryFactAndWhatCouldNotBeRead) {
    DisplayAccountFacts unread;
    unread.systemVersion = SystemVersion{6, 1, 0};
    EXPECT_EQ(logDescription(unread),
              "disk encryption unread, administrator no, automatic login barred by management no, account none, "
              "same full name unread, record none, automatic login off, automatic-login password file absent, "
              "restart after power failure unknown, firewall unknown, screen sharing unknown, app elsewhere, "
              "system " + unread.systemVersion.description() + " (unknown build)");

    DisplayAccountFacts known = unread;
    const auto guid = *Uuid::fromString("6B1F3C2A-0D4E-4F6A-9B8C-7D6E5F4A3B2C");
    known.diskEncryptionOn = false;
    known.currentUser.isAdministrator = true;
    known.accountByName = ExistingAccount{1001, std::nullopt};
    known.accountsWithFullName = 2;
    known.record = DisplayAccountRecord::make({"orvane", 1001, guid}, WallClockDate(7e8), InstallationID::random(), {});
    known.autoLoginUser = "orvane";
    known.application.isInOwnFolder = true;
    known.systemBuild = "6.1.0-18-amd64";
    EXPECT_EQ(logDescription(known),
              "disk encryption off, administrator yes, automatic login barred by management no, "
              "account not ours (account identifier unread), same full name 2, record with an account, "
              "automatic login the Display account, automatic-login password file absent, restart after power failure unknown, "
              "firewall unknown, screen sharing unknown, app in its own folder, "
              "system " + known.systemVersion.description() + " (6.1.0-18-amd64)");
    known.autoLoginUser = "alice";
    known.record->account.generatedUID.reset();
    known.application = {"/usr/lib/orvane", true, false, 0, 0};
    const auto line = logDescription(known);
    EXPECT_NE(line.find("record without an account"), std::string::npos) << line;
    EXPECT_NE(line.find("automatic login another account"), std::string::npos) << line;
    EXPECT_NE(line.find("app installed for this user"), std::string::npos) << line;
}

} // namespace
} // namespace ov::display_account_facts_description_test
