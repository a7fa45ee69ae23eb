#include "core/account/AdministratorBatchTranscript.h"
#include "platform/account/DisplayAccountPaths.h"
#include "platform/account/DisplayAccountScript.h"
#include "platform/account/HostDisplayAccountReader.h"
#include "platform/e2e/AccountNamespace.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace ov::display_account_batches_test {
namespace {

using accountns::run;

constexpr const char* programFolder = "/usr/lib/orvane-under-test";

DisplayAccountSetUp planOfThisMachine() {
    DisplayAccountFacts facts;
    facts.accountsWithFullName = 0;
    facts.application = {programFolder, true, true, 0, 0};
    facts.currentUser = {"alice", 1000, true};
    auto plan = DisplayAccountPlan::setUp(facts, InstallationID::random(), WallClockDate(7.5e8));
    plan.application = ApplicationRelocation{ApplicationRelocation::AlreadyInPlace{programFolder}};
    plan.restarts = false;
    return plan;
}

DisplayAccountScript::SetUpInputs inputsFor(const DisplayAccountSetUp& plan, const DisplayAccountPassword& password) {
    return {plan, password, "app.orvane.Orvane", "orvane", std::nullopt, std::nullopt, AccountShortName::make("alice")};
}

/// The machine as a display manager and an account of its own find it before any set-up.
const char* machineFixture =
    "/usr/sbin/useradd --create-home alice && /bin/mkdir -p /etc/lightdm /etc/gdm3 && "
    "printf '[daemon]\\nWaylandEnable=false\\nAutomaticLogin=alice\\n\\n[security]\\n' >/etc/gdm3/custom.conf && "
    "printf '[Seat:*]\\ngreeter-session=example\\n' >/etc/lightdm/lightdm.conf";

/// Runs a batch under dash as the administrator batch runner would hand it over, and reads its markers.
AdministratorBatchTranscript runUnderDash(const std::string& batch, std::ostringstream& report) {
    {
        std::ofstream("/tmp/orvane-batch.sh") << batch;
    }
    const auto output = run("/bin/dash -s </tmp/orvane-batch.sh");
    report << output;
    return AdministratorBatchTranscript::of(output);
}

/// A display-manager reader of our own: the value of `key` in `section` as the key-file rules
/// have it (later sections of the same name add to earlier ones; a later key wins).
std::string keyFileValue(const std::string& path, const std::string& section, const std::string& key) {
    std::ifstream file(path);
    std::string line;
    std::string current;
    std::string value = "<none>";
    while (std::getline(file, line)) {
        if (line.starts_with("[") && line.ends_with("]")) {
            current = line.substr(1, line.size() - 2);
        } else if (current == section && line.starts_with(key + "=")) {
            value = line.substr(key.size() + 1);
        }
    }
    return value;
}

/// `diff -r` of /etc and /home against the copies taken before, leaving out only the backups the
/// account tools keep of the files they rewrite ("passwd-" and the like) and their lock file.
std::string differencesFrom(const std::string& snapshot) {
    return run("/usr/bin/diff -r --no-dereference -x '*-' -x .pwd.lock '" + snapshot + "/etc' /etc; /usr/bin/diff -r --no-dereference '" + snapshot +
               "/home' /home; /bin/ls -A /var/lib");
}

TEST(DisplayAccountBatches, TheSetUpMakesTheAccountAndItsAutomaticLoginAndTheStopPutsTheMachineBack) {
    const auto plan = planOfThisMachine();
    const auto password = DisplayAccountPassword::random();
    const auto setUpBatch = DisplayAccountScript::setUp(inputsFor(plan, password));
    const auto outcome = accountns::inPrivateAccounts([&]() -> std::string {
        std::ostringstream report;
        bool ok = false;
        report << run(machineFixture, &ok);
        if (!ok) {
            return "fixture failed: " + report.str();
        }
        run("/bin/mkdir -p /tmp/orvane-before && /bin/cp -a /etc /home /tmp/orvane-before/");

        const auto setUp = runUnderDash(setUpBatch, report);
        report << "setup-done " << setUp.isDone << " code " << setUp.code.value_or("-") << "\n";
        report << "passwd " << run("/usr/bin/getent passwd orvane | /usr/bin/cut -d: -f1,5,6,7");
        report << "groups " << run("/usr/bin/id -nG orvane") << "alice " << run("/usr/bin/id -nG alice");
        report << "shadow " << run("/usr/bin/getent shadow orvane | /usr/bin/cut -c1-10");
        report << "lightdm " << keyFileValue(std::string(DisplayAccountPaths::lightdmDropIn), "Seat:*", "autologin-user") << "\n";
        report << "gdm " << keyFileValue("/etc/gdm3/custom.conf", "daemon", "AutomaticLogin") << " "
               << keyFileValue("/etc/gdm3/custom.conf", "daemon", "AutomaticLoginEnable") << " "
               << keyFileValue("/etc/gdm3/custom.conf", "daemon", "WaylandEnable") << "\n";
        report << "files " << run("/usr/bin/stat -c '%a %U %n' /home/orvane/.config/autostart/app.orvane.Orvane.display-account.desktop "
                                  "'/home/orvane/.local/share/orvane/Display Account Key' /var/lib/orvane/display-account.plist "
                                  "/var/lib/orvane/shared");
        report << "key " << run("/bin/cat '/home/orvane/.local/share/orvane/Display Account Key'") << "\n";
        report << "exec " << run("/bin/grep ^Exec= /home/orvane/.config/autostart/app.orvane.Orvane.display-account.desktop");
        std::ifstream recordFile{std::string(DisplayAccountPaths::recordPath)};
        const std::string recordText((std::istreambuf_iterator<char>(recordFile)), {});
        const auto record = DisplayAccountRecord::fromPropertyList(recordText);
        const auto uid = run("/usr/bin/id -u orvane");
        const auto gecos = run("/usr/bin/getent passwd orvane | /usr/bin/cut -d: -f5");
        report << "record-matches "
               << (record && record->account.uid && std::to_string(*record->account.uid) + "\n" == uid &&
                   record->account.generatedUID && gecos.find(record->account.generatedUID->uuidString()) != std::string::npos)
               << "\n";

        // This program's own reader finds the account it made and the automatic login into it.
        const auto read = HostDisplayAccountReader().factsNow();
        report << "reader " << (displayAccountOwnership(read) == DisplayAccountOwnership::ours) << " "
               << read.autoLoginUser.value_or("-") << " " << toToken(DisplayAccountBlockers::of(read).at(0)) << "\n";
        if (record) {
            DisplayAccountFacts after;
            after.record = record;
            after.accountByName = ExistingAccount{*record->account.uid, record->account.generatedUID};
            after.accountsWithFullName = 1;
            after.autoLoginUser = "orvane";
            after.application = {programFolder, true, true, 0, 0};
            const auto stop = runUnderDash(DisplayAccountScript::stop(DisplayAccountPlan::stop(*record, after)), report);
            report << "stop-done " << stop.isDone << " code " << stop.code.value_or("-") << "\n";
        }
        report << "after-stop [" << differencesFrom("/tmp/orvane-before") << "]\n";
        return report.str();
    });
    if (outcome.unavailable) {
        GTEST_SKIP() << *outcome.unavailable;
    }
    const auto& report = outcome.report;
    const auto has = [&](const std::string& text) { return report.find(text) != std::string::npos; };
    EXPECT_TRUE(has("setup-done 1 code -\n")) << report;
    EXPECT_TRUE(has("passwd orvane:Orvane,,,,")) << report;
    EXPECT_TRUE(has(":/home/orvane:/bin/bash\n")) << report;
    EXPECT_TRUE(has("groups orvane orvane-shared\nalice alice orvane-shared\n")) << report;
    EXPECT_TRUE(has("shadow orvane:$")) << report << "\n(the password was set)";
    EXPECT_TRUE(has("lightdm orvane\n")) << report;
    EXPECT_TRUE(has("gdm orvane true false\n")) << report;
    EXPECT_TRUE(has("files 644 orvane /home/orvane/.config/autostart/app.orvane.Orvane.display-account.desktop\n"
                    "600 orvane /home/orvane/.local/share/orvane/Display Account Key\n"
                    "644 root /var/lib/orvane/display-account.plist\n"
                    "1770 root /var/lib/orvane/shared\n"))
        << report;
    EXPECT_TRUE(has("key " + password.text() + "\n")) << report;
    EXPECT_TRUE(has(std::string("exec Exec=\"") + programFolder + "/orvane\" --display-account-agent\n")) << report;
    EXPECT_TRUE(has("record-matches 1\n")) << report;
    EXPECT_TRUE(has("reader 1 orvane oldAccount\n")) << report;
    EXPECT_TRUE(has("stop-done 1 code -\n")) << report;
    EXPECT_TRUE(has("after-stop []\n")) << report;
    // The password reaches chpasswd on its standard input only; nothing the batches print holds it.
    EXPECT_EQ(report.find(password.text()), report.find("key " + password.text()) + 4) << report;
}

// The key file holds the account's password: it is never readable by anyone but its owner, not
// even for the moment between its writing and its chmod. Every file the set-up writes through
// base64 is seen as base64 starts writing it, with the mode it was made with.
TEST(DisplayAccountBatches, TheKeyFileIsOwnerOnlyFromTheMomentItIsMade) {
    const auto plan = planOfThisMachine();
    const auto setUpBatch = DisplayAccountScript::setUp(inputsFor(plan, DisplayAccountPassword::random()));
    const auto outcome = accountns::inPrivateAccounts([&]() -> std::string {
        std::ostringstream report;
        bool ok = false;
        // base64 made to say, as it starts, the mode and path of the file it writes to.
        std::ofstream("/tmp/orvane-base64")
            << "#!/bin/sh\n"
               "/usr/bin/printf '%s %s\\n' \"$(/usr/bin/stat -L -c %a /proc/$$/fd/1)\" "
               "\"$(/usr/bin/readlink /proc/$$/fd/1)\" >>/tmp/orvane-made\n"
               "exec /tmp/orvane-real-base64 \"$@\"\n";
        report << run(std::string(machineFixture) +
                          " && /bin/cp /usr/bin/base64 /tmp/orvane-real-base64 && /bin/chmod 755 /tmp/orvane-base64 && "
                          "/bin/mount --bind /tmp/orvane-base64 /usr/bin/base64",
                      &ok);
        if (!ok) {
            return "fixture failed: " + report.str();
        }
        const auto setUp = runUnderDash(setUpBatch, report);
        report << "setup-done " << setUp.isDone << "\n";
        report << "made\n" << run("/bin/cat /tmp/orvane-made");
        return report.str();
    });
    if (outcome.unavailable) {
        GTEST_SKIP() << *outcome.unavailable;
    }
    const auto& report = outcome.report;
    EXPECT_NE(report.find("setup-done 1\n"), std::string::npos) << report;
    EXPECT_NE(report.find("\n600 /home/orvane/.local/share/orvane/Display Account Key\n"), std::string::npos) << report;
    EXPECT_EQ(report.find("644 /home/orvane/.local/share/orvane/Display Account Key"), std::string::npos) << report;
}

// An administrator who changes GDM's automatic login after the set-up keeps that change when the
// account is stopped: the stop looks, as it runs, whether the file still names the account, and
// only then puts the machine's own copy back. The set-up's saved copy goes either way.
TEST(DisplayAccountBatches, AStopKeepsAnAutomaticLoginAnAdministratorSetSinceTheSetUp) {
    const auto plan = planOfThisMachine();
    const auto setUpBatch = DisplayAccountScript::setUp(inputsFor(plan, DisplayAccountPassword::random()));
    const auto outcome = accountns::inPrivateAccounts([&]() -> std::string {
        std::ostringstream report;
        bool ok = false;
        report << run(machineFixture, &ok);
        if (!ok) {
            return "fixture failed: " + report.str();
        }
        const auto setUp = runUnderDash(setUpBatch, report);
        report << "setup-done " << setUp.isDone << "\n";
        std::ifstream recordFile{std::string(DisplayAccountPaths::recordPath)};
        const std::string recordText((std::istreambuf_iterator<char>(recordFile)), {});
        const auto record = DisplayAccountRecord::fromPropertyList(recordText);
        if (!record) {
            return report.str() + "no record";
        }
        DisplayAccountFacts after;
        after.record = record;
        after.accountByName = ExistingAccount{*record->account.uid, record->account.generatedUID};
        after.accountsWithFullName = 1;
        after.autoLoginUser = "orvane";
        after.application = {programFolder, true, true, 0, 0};
        // Planned while the automatic login named the account; changed before the batch runs.
        const auto stopBatch = DisplayAccountScript::stop(DisplayAccountPlan::stop(*record, after));
        run("printf '[daemon]\\nAutomaticLoginEnable=true\\nAutomaticLogin=bob\\n' >/etc/gdm3/custom.conf");
        const auto stop = runUnderDash(stopBatch, report);
        report << "stop-done " << stop.isDone << "\n";
        report << "gdm " << keyFileValue("/etc/gdm3/custom.conf", "daemon", "AutomaticLogin") << "\n";
        report << "kept [" << run("/bin/ls -A /var/lib") << "]\n";
        return report.str();
    });
    if (outcome.unavailable) {
        GTEST_SKIP() << *outcome.unavailable;
    }
    const auto& report = outcome.report;
    EXPECT_NE(report.find("setup-done 1\n"), std::string::npos) << report;
    EXPECT_NE(report.find("stop-done 1\n"), std::string::npos) << report;
    EXPECT_NE(report.find("gdm bob\n"), std::string::npos) << report << "\n(the administrator's change was lost)";
    EXPECT_NE(report.find("kept []\n"), std::string::npos) << report;
}

// A step that fails after the account exists runs the rollback: the machine's /etc and /home are
// as they were before the set-up, whatever the batch had done by then.
TEST(DisplayAccountBatches, ASetUpThatFailsPartWayLeavesEtcAndHomeAsTheyWere) {
    struct Case {
        std::string name;
        std::string arrange;
        std::string code;
        std::string lastStep;
        std::string failure;
    };
    const std::vector<Case> cases = {
        {"the account's own group exists already", "/usr/sbin/groupadd orvane", "undone", "4", "failedAndUndone"},
        {"LightDM's drop-in folder is a file", "printf '' >/etc/lightdm/lightdm.conf.d", "autologin", "7", "autoLoginRefused"},
    };
    const auto plan = planOfThisMachine();
    const auto batch = DisplayAccountScript::setUp(inputsFor(plan, DisplayAccountPassword::random()));
    for (const auto& c : cases) {
        const auto outcome = accountns::inPrivateAccounts([&]() -> std::string {
            std::ostringstream report;
            bool ok = false;
            report << run(std::string(machineFixture) + " && " + c.arrange, &ok);
            if (!ok) {
                return "fixture failed: " + report.str();
            }
            run("/bin/mkdir -p /tmp/orvane-before && /bin/cp -a /etc /home /tmp/orvane-before/");
            const auto transcript = runUnderDash(batch, report);
            std::string failedStep = "-";
            for (const auto& step : transcript.steps) {
                if (step.failedWith) {
                    failedStep = step.id;
                }
            }
            report << "failed " << failedStep << " code " << transcript.code.value_or("-") << " failure "
                   << toToken(transcript.failure()) << "\n";
            report << "after [" << differencesFrom("/tmp/orvane-before") << "]\n";
            return report.str();
        });
        if (outcome.unavailable) {
            GTEST_SKIP() << *outcome.unavailable;
        }
        const auto& report = outcome.report;
        EXPECT_NE(report.find("failed " + c.lastStep + " code " + c.code + " failure " + c.failure + "\n"), std::string::npos)
            << c.name << "\n"
            << report;
        EXPECT_NE(report.find("after []\n"), std::string::npos) << c.name << "\n" << report;
    }
}

} // namespace
} // namespace ov::display_account_batches_test
