// The readings of command output, from recorded outputs of the tools (the other platform's tools
// have no program here, so their printed forms are the fixtures).

#include "platform/commands/SystemCommandReadings.h"

#include <gtest/gtest.h>

namespace ov::command_readings_test {
namespace {

// The status and the error text have defaults, so a test names only what differs from a clean
// exit. The braces follow the field order of SystemCommandOutput (status, output, error), which is
// not the order of the parameters here.
SystemCommandOutput out(std::string standardOutput, std::int32_t status = 0, std::string standardError = {}) {
    return {status, std::move(standardOutput), std::move(standardError)};
}

TEST(SystemCommandReadings, DirectoryValuesOnTheLineAndOnContinuationLines) {
    struct Case {
        const char* what;
        std::string attribute;
        SystemCommandOutput output;
        std::optional<std::vector<std::string>> values;
    };
    // An empty list means the read worked but the attribute was not there; nullopt means the read
    // itself failed. Text on the attribute's own line is cut at blanks, while an indented line
    // below is one value: "alice bob" gives two values, " carol d" gives "carol d". The next line
    // that is not indented ends the list.
    const std::vector<Case> cases{
        {"one value on the line", "GeneratedUID", out("GeneratedUID: 5A1E2F3C-0000-4000-8000-00000000ABCD\n"),
         std::vector<std::string>{"5A1E2F3C-0000-4000-8000-00000000ABCD"}},
        {"a value with blanks on its own line", "RealName", out("RealName:\n Orvane Display\nUniqueID: 502\n"),
         std::vector<std::string>{"Orvane Display"}},
        {"two on the line and one below", "GroupMembership", out("GroupMembership: alice bob\n carol d\nNestedGroups: x\n"),
         std::vector<std::string>{"alice", "bob", "carol d"}},
        {"no such attribute", "GeneratedUID", out("RealName: x\n"), std::vector<std::string>{}},
        {"a failed read", "GeneratedUID", out("GeneratedUID: x\n", 56), std::nullopt},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(SystemCommandReadings::directoryValues(testCase.attribute, testCase.output), testCase.values)
            << testCase.what;
    }
    // The attribute being there is not enough: its text must also parse as a UUID, or no value
    // comes back.
    EXPECT_TRUE(SystemCommandReadings::generatedUID(out("GeneratedUID: 5A1E2F3C-0000-4000-8000-00000000ABCD\n")));
    EXPECT_FALSE(SystemCommandReadings::generatedUID(out("GeneratedUID: not-a-uuid\n")));
}

TEST(SystemCommandReadings, RecordNotFoundNeedsAFailedStatus) {
    // With status 0 the marker in the output counts for nothing.
    EXPECT_FALSE(SystemCommandReadings::recordNotFound(out("eDSRecordNotFound")));
    EXPECT_TRUE(SystemCommandReadings::recordNotFound(out("", 56, "DS Error: -14136 (eDSRecordNotFound)")));
    // The number alone is enough, without the name in brackets. The status does not decide by
    // itself, as the next line has the same 56 with another number and is not a missing record.
    EXPECT_TRUE(SystemCommandReadings::recordNotFound(out("", 56, "error -14136")));
    EXPECT_FALSE(SystemCommandReadings::recordNotFound(out("", 56, "DS Error: -14009")));
}

TEST(SystemCommandReadings, PowerFailureRestartKnowsUnreadableNotListedAndTheFlag) {
    // The setting is read only below these headings; the same line without them is unreadable
    // output.
    const std::string header = "System-wide power settings:\nCurrently in use:\n standby 1\n";
    // The outer optional says whether the output could be read, the inner one whether the setting
    // was listed, and the bool is its value.
    EXPECT_EQ(SystemCommandReadings::powerFailureRestart(out(header + " autorestart 1\n")), std::optional<std::optional<bool>>(true));
    EXPECT_EQ(SystemCommandReadings::powerFailureRestart(out(header + " autorestart 0\n")), std::optional<std::optional<bool>>(false));
    // A listed name without a value counts as unreadable, not as a setting that is not listed.
    EXPECT_EQ(SystemCommandReadings::powerFailureRestart(out(header + " autorestart\n")), std::nullopt);
    // std::in_place makes an outer optional that holds an empty inner one: readable, but not
    // listed. Writing std::nullopt here would make the outer one empty and mean unreadable.
    EXPECT_EQ(SystemCommandReadings::powerFailureRestart(out(header)), std::optional<std::optional<bool>>(std::in_place));
    EXPECT_EQ(SystemCommandReadings::powerFailureRestart(out(" autorestart 1\n")), std::nullopt);
    EXPECT_EQ(SystemCommandReadings::powerFailureRestart(out(header + " autorestart 1\n", 1)), std::nullopt);

    // Here a plain optional is enough: once the heading is seen, a missing line means the machine
    // lacks the capability. Without the heading nothing can be said.
    EXPECT_EQ(SystemCommandReadings::supportsPowerFailureRestart(out("Capabilities for AC Power:\n displaysleep\n")), false);
    EXPECT_EQ(SystemCommandReadings::supportsPowerFailureRestart(out("Capabilities for AC Power:\n autorestart\n")), true);
    EXPECT_EQ(SystemCommandReadings::supportsPowerFailureRestart(out(" autorestart\n")), std::nullopt);
}

TEST(SystemCommandReadings, FirewallStateAndAnswers) {
    EXPECT_EQ(SystemCommandReadings::firewallOn(out("Firewall is enabled. (State = 1)\n")), true);
    // State 2 counts as on just as state 1 does; only 0 is off.
    EXPECT_EQ(SystemCommandReadings::firewallOn(out("Firewall is blocking all. (State = 2)\n")), true);
    EXPECT_EQ(SystemCommandReadings::firewallOn(out("Firewall is disabled. (State = 0)\n")), false);
    // The label without a digit after it gives no answer rather than off.
    EXPECT_EQ(SystemCommandReadings::firewallOn(out("State = ", 0, "")), std::nullopt);
    EXPECT_EQ(SystemCommandReadings::firewallOn(out("(State = 1)", 1)), std::nullopt);
    EXPECT_EQ(SystemCommandReadings::firewallBlocks(out("The application /Applications/Orvane.app is permitted.\n")), false);
    EXPECT_EQ(SystemCommandReadings::firewallBlocks(out("The application /Applications/Orvane.app is blocked.")), true);
    EXPECT_EQ(SystemCommandReadings::firewallBlocks(out("Unknown\n")), std::nullopt);
}

TEST(SystemCommandReadings, ScreenSharingFromTheDisabledServicesList) {
    const std::string head = "disabled services = {\n";
    // A list that has entries but does not name screen sharing reads as off. An empty list,
    // further down, gives no answer.
    EXPECT_EQ(SystemCommandReadings::screenSharingOn(out(head + "\t\"com.apple.ftpd\" => disabled\n}\n")), false);
    EXPECT_EQ(SystemCommandReadings::screenSharingOn(out(head + "\t\"com.apple.screensharing\" => enabled\n}\n")), true);
    // The list tells what is disabled, so "true" means the service is off, the opposite of
    // "enabled".
    EXPECT_EQ(SystemCommandReadings::screenSharingOn(out(head + "\t\"com.apple.screensharing\" => true\n}\n")), false);
    EXPECT_EQ(SystemCommandReadings::screenSharingOn(out(head + "}\n")), std::nullopt);
    EXPECT_EQ(SystemCommandReadings::screenSharingOn(out("\t\"com.apple.screensharing\" => enabled\n")), std::nullopt);
}

TEST(SystemCommandReadings, ScreenLockFromEitherStreamOrTheDesktopsSwitch) {
    EXPECT_EQ(SystemCommandReadings::screenLockOff(out("", 0, "2025-01-01 sysadminctl[1] screenLock is off\n")), true);
    // The sentence about the lock counts even with status 1 and on the error stream. The bare
    // words "true" and "false" below need status 0.
    EXPECT_EQ(SystemCommandReadings::screenLockOff(out("", 1, "screenLock delay is 300 seconds\n")), false);
    // The switch says whether the lock is enabled and the reading whether it is off, so the value
    // is turned round.
    EXPECT_EQ(SystemCommandReadings::screenLockOff(out("false\n")), true);
    EXPECT_EQ(SystemCommandReadings::screenLockOff(out("true\n")), false);
    EXPECT_EQ(SystemCommandReadings::screenLockOff(out("true\n", 1)), std::nullopt);
    EXPECT_EQ(SystemCommandReadings::screenLockOff(out("")), std::nullopt);
}

TEST(SystemCommandReadings, OutputLinesAreDecodedAndCutAtEveryLineBreak) {
    // The breaks are CR LF, vertical tab, form feed, U+0085 and U+2028. The literal is split
    // before "d" and "e" because a hexadecimal escape would take these letters as further digits.
    const SystemCommandOutput output{0, "a\r\nb\v\fc\xC2\x85" "d\xE2\x80\xA8" "e\n\n\xFF\n", "err"};
    // Empty lines are dropped, such as the one between the vertical tab and the form feed. The
    // lone byte FF becomes U+FFFD, and the error text is not among the lines.
    EXPECT_EQ(output.lines(), (std::vector<std::string>{"a", "b", "c", "d", "e", "\xEF\xBF\xBD"}));
    EXPECT_EQ((SystemCommandOutput{0, "x", "y"}).text(), "x\ny");
    // Cut-off and overlong sequences and surrogates are replaced, valid ones kept.
    EXPECT_EQ(SystemCommandOutput::decoded("\xE2\x82"), "\xEF\xBF\xBD\xEF\xBF\xBD");
    // The cut-off sequence and this overlong one give one replacement for each byte, but the three
    // bytes of a surrogate give a single one.
    EXPECT_EQ(SystemCommandOutput::decoded("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(SystemCommandOutput::decoded("\xED\xA0\x80"), "\xEF\xBF\xBD");
    EXPECT_EQ(SystemCommandOutput::decoded("\xE2\x82\xAC \xF0\x9F\x98\x80"), "\xE2\x82\xAC \xF0\x9F\x98\x80");
}

} // namespace
} // namespace ov::command_readings_test
