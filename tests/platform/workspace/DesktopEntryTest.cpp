/*
 * Checks the text of desktop entry files in both directions: turning an argument list into an Exec
 * value, splitting such a value back into arguments, and reading one group of a file into its
 * keys. Values that cannot be carried, or do not stand for a fixed list of arguments, must give
 * nothing rather than an approximation.
 */
#include "platform/workspace/DesktopEntry.h"

#include <gtest/gtest.h>

namespace ov::desktop_entry_test {
namespace {

using desktopEntry::execArguments;
using desktopEntry::execValue;
using desktopEntry::readMainGroup;

// Two layers of escaping meet here. Quoting puts a backslash before a quote, dollar, backtick or
// backslash, and the string layer then doubles that backslash: a quote becomes \\" and one
// backslash becomes four. A percent sign is doubled even without quotes, as it would otherwise
// start a field code.
TEST(DesktopEntryTest, ExecValuesQuoteWhatDesktopFilesReserve) {
    struct Row {
        std::string path;
        std::string exec;
    };
    const Row rows[] = {
        {"/usr/bin/orvane", "/usr/bin/orvane"},
        {"/opt/My Apps/orvane", R"("/opt/My Apps/orvane")"},
        {"/opt/100%/orvane", "/opt/100%%/orvane"},
        {"/opt/100% sure/orvane", R"("/opt/100%% sure/orvane")"},
        {"/opt/say \"hi\"/orvane", R"("/opt/say \\"hi\\"/orvane")"},
        {"/opt/it's/orvane", R"("/opt/it's/orvane")"},
        {"/opt/back\\slash/orvane", R"("/opt/back\\\\slash/orvane")"},
        {"/opt/$HOME/`id`/orvane", R"("/opt/\\$HOME/\\`id\\`/orvane")"},
        {"/opt/two\nlines/orvane", R"("/opt/two\nlines/orvane")"},
        {"/opt/tab\there/orvane", R"("/opt/tab\there/orvane")"},
        {"/opt/~user;a|b&c>d<e*f?g#h(i)/orvane", R"("/opt/~user;a|b&c>d<e*f?g#h(i)/orvane")"},
        {"/opt/Ünïcødé/orvane", "/opt/Ünïcødé/orvane"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        const auto exec = execValue({row.path});
        ASSERT_TRUE(exec);
        EXPECT_EQ(*exec, row.exec);
        // Splitting undoes both layers, so the original path comes back as a single argument.
        EXPECT_EQ(execArguments(*exec), std::vector<std::string>{row.path});
    }
    EXPECT_EQ(execValue({"/usr/bin/orvane", "--a b"}), R"(/usr/bin/orvane "--a b")");
    EXPECT_EQ(execArguments(R"(/usr/bin/orvane "--a b")"), (std::vector<std::string>{"/usr/bin/orvane", "--a b"}));
}

// Refused are an empty program, bytes that are not valid UTF-8 (among them the overlong \xc0\xaf),
// and control characters. The explicit length 10 keeps the NUL and the x after it in the string.
TEST(DesktopEntryTest, WhatNoDesktopFileCanCarryIsRefused) {
    for (const std::string& path : {std::string(), std::string("/opt/\xff/orvane"), std::string("/opt/\xc0\xaf/orvane"),
                                   std::string("/opt/bell\a/orvane"), std::string("/opt/cr\r/orvane"),
                                   std::string("/opt/nul\0x", 10)}) {
        EXPECT_FALSE(execValue({path})) << path;
    }
    EXPECT_FALSE(execValue({}));
}

// In order: a field code, an unclosed quote, a bare dollar sign, an unknown string escape, an
// unknown escape inside quotes and a lone backslash at the end.
TEST(DesktopEntryTest, ExecValuesThatAreNotAFixedArgumentListReadAsNone) {
    for (const std::string_view value : {"/usr/bin/orvane %u", "\"/unclosed", "/usr/bin/or$vane", "/a\\q",
                                         R"("/opt/\\q")", "/trailing\\"}) {
        EXPECT_FALSE(execArguments(value)) << value;
    }
}

// The first of two equal keys wins, spaces around the equals sign go, and a carriage return after
// the header is tolerated. Keys of other groups, before or after, must not leak in.
TEST(DesktopEntryTest, TheMainGroupIsReadWithItsEscapes) {
    const auto keys = readMainGroup("# made by hand\n[Other]\nExec=/elsewhere\n[Desktop Entry]\r\nName = Orvane\\sDisplay\n"
                                    "Exec=/usr/bin/orvane\nExec=/second\nComment=two\\nlines\n\n[Desktop Action x]\nExec=/x\n");
    ASSERT_TRUE(keys);
    EXPECT_EQ(keys->at("Name"), "Orvane Display");
    EXPECT_EQ(keys->at("Exec"), "/usr/bin/orvane");
    EXPECT_EQ(keys->at("Comment"), "two\nlines");
    EXPECT_FALSE(readMainGroup("[Other]\nExec=/x\n"));
    // One malformed line makes the whole group unreadable, rather than being skipped.
    EXPECT_FALSE(readMainGroup("[Desktop Entry]\nthis line has no equals sign\n"));
    EXPECT_FALSE(readMainGroup("[Desktop Entry\nExec=/x\n"));
    // An action's group, read by its name; a name that only starts like it is another group.
    const auto action = desktopEntry::readGroup("[Desktop Entry]\nExec=/a\n[Desktop Action Quitting]\nExec=/b\n"
                                                "[Desktop Action Quit]\nExec=/c\n",
                                                "Desktop Action Quit");
    ASSERT_TRUE(action);
    EXPECT_EQ(action->at("Exec"), "/c");
    EXPECT_EQ(action->size(), 1u);
}

} // namespace
} // namespace ov::desktop_entry_test
