// The Display account's batches as text: which steps a plan renders, what it refuses, where the
// password may stand, and that every batch is plain POSIX shell. They run for real in
// e2e/DisplayAccountBatchesTest.cpp.

#include "platform/account/DisplayAccountFiles.h"
#include "platform/account/DisplayAccountScript.h"
#include "platform/commands/AdministratorScript.h"
#include "platform/commands/ProcessRun.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <regex>

namespace ov::display_account_script_test {
namespace {

// The smallest set-up that can be rendered: nothing is replaced, moved or restarted, and the
// record knows neither a user number nor an identifier. Tests copy it and switch on single
// options, so anything added here also changes the step list expected of the smallest plan below.
DisplayAccountSetUp smallestPlan() {
    DisplayAccountSetUp plan;
    plan.record = DisplayAccountRecord::make({"orvane", std::nullopt, std::nullopt}, WallClockDate(7.5e8),
                                             InstallationID::random(), {});
    plan.application = ApplicationRelocation{ApplicationRelocation::AlreadyInPlace{"/usr/lib/orvane"}};
    plan.restarts = false;
    return plan;
}

// Wraps a plan in otherwise valid inputs, so a test can spoil or fill in one field at a time. The
// password is dereferenced straight from make, so callers must pass one that
// DisplayAccountPassword accepts.
DisplayAccountScript::SetUpInputs inputs(DisplayAccountSetUp plan, std::string password = "") {
    return {std::move(plan),   *DisplayAccountPassword::make(password), "app.orvane.Orvane", "orvane", std::nullopt,
            std::nullopt, AccountShortName::make("alice")};
}

// Reads the step calls out of the rendered text without running it. A line counts when it holds
// nothing but blanks and one call, so an indented "  step R3" gives "R3" while a longer line that
// mentions a step gives nothing. Repeats are kept, and the order is that of the text, which need
// not be the order of running.
std::vector<std::string> stepsOf(const std::string& batch) {
    std::vector<std::string> steps;
    const std::regex step("^ *step ([0-9R]+)$");
    std::istringstream lines(batch);
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_match(line, match, step)) {
            steps.push_back(match[1]);
        }
    }
    return steps;
}

TEST(DisplayAccountScript, TheStepsOfAPlanKeepTheirNumbers) {
    using Steps = std::vector<std::string>;
    const auto smallest = DisplayAccountScript::setUp(inputs(smallestPlan()));
    // The gaps matter: 1, 8, 9 and 11 are absent here and appear in the full plan below, while the
    // steps both plans share keep their numbers. A step left out must not shift the ones after it,
    // because progress and failures are reported by number.
    EXPECT_EQ(stepsOf(smallest), (Steps{"R0", "R1", "R2", "R3", "R7", "R8", "0", "2", "4", "5", "6", "7", "10", "12"}));
    EXPECT_EQ(smallest.find("restore_old"), std::string::npos);
    EXPECT_EQ(smallest.find("systemctl reboot"), std::string::npos);

    // Switches on each optional part. The replaced account is taken from the same record, which
    // has no identifier; the check for an unrecorded account further down depends on that.
    auto everything = smallestPlan();
    everything.replacing = DisplayAccountPlan::stop(everything.record, {});
    everything.turnsOnPowerFailureRestart = true;
    everything.bluetoothTurnedOff = {BluetoothAssistantSetting::keyboard};
    everything.allowsFirewall = true;
    everything.restarts = true;
    everything.application = ApplicationRelocation{ApplicationRelocation::Move{"/home/alice/orvane", "/opt/orvane/orvane"}};
    const auto full = DisplayAccountScript::setUp(inputs(everything));
    // R0 appears twice because stepsOf keeps repeats.
    EXPECT_EQ(stepsOf(full), (Steps{"R0", "R0", "R1", "R2", "R3", "R7", "R8", "0", "1", "2", "4", "5", "6", "7", "8", "9",
                                    "10", "11", "12"}));
    EXPECT_NE(full.find("OVWARN:start after a power cut is not available on this machine"), std::string::npos);
    // Both paths stand in single quotes, and a failed move goes to the batch's own failure handler
    // instead of letting later steps run.
    EXPECT_NE(full.find("/bin/mv '/home/alice/orvane' '/opt/orvane/orvane' || fail undone"), std::string::npos);
    // The restart waits two seconds in a background subshell with its output sent away. The batch
    // can therefore print its last line and end, and whoever reads its output sees the end, before
    // the machine goes down.
    EXPECT_NE(full.find("( /bin/sleep 2; /usr/bin/systemctl reboot ) >/dev/null 2>&1 &"), std::string::npos);

    // An earlier account without a recorded identifier is never taken for ours.
    EXPECT_NE(DisplayAccountScript::stop(*everything.replacing)
                  .find("if /bin/test -n \"$G\" && /bin/test \"$D\" = \"$G\"; then OURS=1; fi"),
              std::string::npos);
    // With a recorded identifier the batch compares against that literal value instead of the
    // value in $G. The copy keeps the record in `everything` unchanged.
    auto recorded = everything.record;
    recorded.account.generatedUID = Uuid::fromString("6B1F3C2A-0D4E-4F6A-9B8C-7D6E5F4A3B2C");
    const auto restore = DisplayAccountPlan::stop(recorded, {});
    EXPECT_NE(DisplayAccountScript::stop(restore).find("/bin/test \"$D\" = '6B1F3C2A-0D4E-4F6A-9B8C-7D6E5F4A3B2C'"),
              std::string::npos);
    // The closing line must be the very last text, newline included, and gives the seconds elapsed
    // since T0. Anything printed after it would break this check.
    EXPECT_TRUE(DisplayAccountScript::stop(restore).ends_with("echo \"OVDONE $(($(/bin/date +%s) - T0))\"\n"));
}

// Starts from inputs that render and spoils one value per case, so a refusal can be put down to
// that value. The refusal must be an AdministratorScript::Failure; another exception type would
// escape the catch and fail the test.
TEST(DisplayAccountScript, ValuesThatCouldChangeTheBatchAreRefused) {
    struct Case {
        std::string name;
        std::function<void(DisplayAccountScript::SetUpInputs&)> change;
        // The text the failure has to carry, which is not always the bad value itself. A bad
        // executable name is reported by the bundle identifier, and a bad program folder by the
        // whole program path: "/usr/../etc" comes back as "/usr/../etc/orvane".
        std::string refused;
    };
    const std::vector<Case> cases = {
        {"bundle identifier with a blank", [](auto& i) { i.bundleIdentifier = "app orvane"; }, "app orvane"},
        {"bundle identifier beginning with a hyphen", [](auto& i) { i.bundleIdentifier = "-rf"; }, "-rf"},
        {"empty executable name", [](auto& i) { i.executableName = ""; }, "app.orvane.Orvane"},
        {"executable name with a slash", [](auto& i) { i.executableName = "../sh"; }, "app.orvane.Orvane"},
        {"program folder with a line feed",
         [](auto& i) { i.setUp.application.value = ApplicationRelocation::AlreadyInPlace{"/usr/lib/x\nrm"}; },
         "/usr/lib/x\nrm/orvane"},
        {"program folder climbing out",
         [](auto& i) { i.setUp.application.value = ApplicationRelocation::AlreadyInPlace{"/usr/../etc"}; },
         "/usr/../etc/orvane"},
        {"relative picture", [](auto& i) { i.picture = "face.png"; }, "face.png"},
        {"progress file with a tab", [](auto& i) { i.progressFile = "/tmp/a\tb"; }, "/tmp/a\tb"},
    };
    for (const auto& c : cases) {
        // Built anew for each case so that one change does not carry over into the next.
        auto changed = inputs(smallestPlan());
        c.change(changed);
        try {
            (void)DisplayAccountScript::setUp(changed);
            // Reached only when setUp returned a batch instead of throwing.
            ADD_FAILURE() << c.name << " was rendered";
        } catch (const AdministratorScript::Failure& failure) {
            EXPECT_EQ(failure.text(), c.refused) << c.name;
        }
    }
}

TEST(DisplayAccountScript, ThePasswordReachesOnlyChpasswdsStandardInputAndTheKeyFile) {
    const std::string password = "Abcdefghijklmnopqrstuvw1";
    const auto batch = DisplayAccountScript::setUp(inputs(smallestPlan(), password));
    // Collects the lines that hold the password in the clear. Comparing the whole list with one
    // exact line proves two things at once: there is no second such line, and the password is
    // piped to chpasswd instead of being given as an argument to it.
    std::vector<std::string> holding;
    std::istringstream lines(batch);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(password) != std::string::npos) {
            holding.push_back(line);
        }
    }
    EXPECT_EQ(holding, std::vector<std::string>{"printf '%s\\n' 'orvane:" + password + "' | /usr/sbin/chpasswd || fail undone"});
    // The key file receives the password through base64, which is why the scan above does not find
    // it there. The umask of 077 is set before the file is created, so a new file is closed to
    // group and others, and the parentheses keep that umask from affecting the rest of the batch.
    EXPECT_NE(batch.find("( umask 077 && printf '%s' "), std::string::npos);
    EXPECT_NE(batch.find(" | /usr/bin/base64 -d >\"$H\"'/.local/share/orvane/Display Account Key' ) || fail undone"),
              std::string::npos);

    // Without a password the account is locked rather than left open.
    const auto locked = DisplayAccountScript::setUp(inputs(smallestPlan()));
    EXPECT_NE(locked.find("/usr/sbin/usermod --lock 'orvane' >/dev/null || fail undone"), std::string::npos);
    EXPECT_EQ(locked.find("chpasswd"), std::string::npos);
}

TEST(DisplayAccountScript, EveryBatchPassesShellcheckAsPosixShell) {
    // Without the tool the test is skipped, not failed, so a passing run on such a machine says
    // nothing about the shell syntax.
    if (::access("/usr/bin/shellcheck", X_OK) != 0) {
        GTEST_SKIP() << "shellcheck is not installed (scripts/setup installs it)";
    }
    auto plan = smallestPlan();
    plan.replacing = DisplayAccountPlan::stop(plan.record, {});
    plan.restarts = true;
    auto withEverything = inputs(plan, "Abcdefghijklmnopqrstuvw1");
    // The apostrophe and the blanks are deliberate: an apostrophe would end a single-quoted word
    // early if the rendering did not escape it, and an unquoted blank would split the path in two.
    withEverything.picture = "/usr/share/orvane/It's a face.png";
    withEverything.progressFile = "/tmp/orvane setup.progress";
    for (const auto& batch : {DisplayAccountScript::setUp(inputs(smallestPlan())), DisplayAccountScript::setUp(withEverything),
                              DisplayAccountScript::stop(*plan.replacing)}) {
        CommandInvocation check;
        check.executable = "/usr/bin/shellcheck";
        // "-s sh" judges the text as POSIX sh instead of guessing the shell, and "-" reads it from
        // standard input, so no batch has to be written to disk.
        check.arguments = {"-s", "sh", "-"};
        check.standardInput = batch;
        const auto output = ProcessRun::execute(check);
        // shellcheck exits with a non-zero status when it reports a finding, so warnings fail the
        // test too. The message shows the findings followed by the batch they refer to.
        EXPECT_EQ(output.status, 0) << output.text() << "\n" << batch;
    }
}

// The Exec value of a desktop entry is unescaped twice, first as a string and then as a quoted
// argument, so the path has to be escaped for both.
TEST(DisplayAccountFiles, TheAutostartEntryCarriesAnyProgramPathAsOneArgument) {
    struct Case {
        std::string path;
        std::string exec;
    };
    // Inside the double quotes a quote, backtick, dollar sign or backslash gets a backslash, and
    // then each backslash is doubled for the string level. So " becomes \\" and a single backslash
    // becomes four. A percent sign is doubled because it would otherwise begin a field code, and
    // an apostrophe needs nothing.
    const std::vector<Case> cases = {
        {"/usr/lib/orvane/orvane", R"("/usr/lib/orvane/orvane")"},
        {"/opt/It's here/orvane", R"("/opt/It's here/orvane")"},
        {R"(/opt/a"b`c$d\e/orvane)", R"("/opt/a\\"b\\`c\\$d\\\\e/orvane")"},
        {"/opt/100%/orvane", R"("/opt/100%%/orvane")"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DisplayAccountAutostartEntry::execArgument(c.path), c.exec) << c.path;
    }
    const DisplayAccountAutostartEntry entry{*AgentLabel::make("app.orvane.Orvane.display-account"), "/usr/lib/orvane/orvane"};
    EXPECT_EQ(entry.fileName(), "app.orvane.Orvane.display-account.desktop");
    // The option follows the closing quote, so it is an argument of its own and not part of the
    // path.
    EXPECT_EQ(*entry.text(), "[Desktop Entry]\nType=Application\nName=Orvane\n"
                             "Exec=\"/usr/lib/orvane/orvane\" --display-account-agent\nNoDisplay=true\n"
                             "X-GNOME-Autostart-enabled=true\nX-GNOME-AutoRestart=true\n"
                             "X-Orvane-Agent-Label=app.orvane.Orvane.display-account\n");
    // A bare program name yields no entry at all, so callers must check the result before writing
    // it.
    EXPECT_EQ((DisplayAccountAutostartEntry{*AgentLabel::make("a"), "orvane"}.text()), std::nullopt);
}

} // namespace
} // namespace ov::display_account_script_test
