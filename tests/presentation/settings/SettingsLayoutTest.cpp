/*
 * Pins the heights that SettingsLayout computes for the settings tabs, along with a few window
 * constants. Most tests are tables of inputs and expected heights, and many expectations are left
 * as sums so that the share of each row stays visible. The caption tests fix where text wraps and
 * how characters are counted, which the tab heights build on.
 */
#include "presentation/settings/SettingsLayout.h"

#include <gtest/gtest.h>

namespace ov::presentation::settings_layout_test {
namespace {

namespace TabHeight = SettingsLayout::TabHeight;

TEST(SettingsLayoutTest, TabHeightsByTheirRows) {
    struct Case {
        const char* name;
        double height;
        double expected;
    };
    // The share offer costs the same 121 (508 - 387) for one line and for three; five lines add 28
    // more. For the remote tab the sum starts from 476, not from the 504 of the empty tab, so
    // filling the lists also takes away 28. There, 77 gives 60 and 76 gives 46: one step over the
    // limit costs a line of 14.
    const Case cases[] = {
        {"display, nothing optional", TabHeight::displayTab(false, false, false, std::nullopt, false, false, 0, false),
         387},
        {"display, one-line share offer", TabHeight::displayTab(false, false, false, 1, false, false, 0, false), 508},
        {"display, three-line share offer", TabHeight::displayTab(false, false, false, 3, false, false, 0, false), 508},
        {"display, five-line share offer", TabHeight::displayTab(false, false, false, 5, false, false, 0, false), 536},
        {"display, everything", TabHeight::displayTab(true, true, true, std::nullopt, true, true, 2, true),
         387 + 68 + 17 + 17 + 63 + 62 + 69 + 28},
        {"sound, no caption line", TabHeight::soundTab(0, std::nullopt, false), 202},
        {"sound, one-line microphone caption", TabHeight::soundTab(1, 1, false), 233},
        {"sound, long captions and status", TabHeight::soundTab(3, 2, true), 202 + 28 + 31 + 14 + 14},
        {"camera", TabHeight::cameraTab(2, 0), 208},
        {"connection, all", TabHeight::connectionTab(true, true, true, true), 574},
        {"connection, none", TabHeight::connectionTab(false, false, false, false), 404},
        {"remote, nothing", TabHeight::remoteTab({}, 0), 504},
        {"remote, lines and devices", TabHeight::remoteTab({{77, true}, {76, true}, {91, false}, {0, false}}, 2),
         476 + 60 + 46 + 52 + 38 + 100},
        {"about, plain", TabHeight::aboutTab(false, false, false), 283},
        {"about, status and action", TabHeight::aboutTab(true, true, false), 341},
        {"about, with an action", TabHeight::aboutTab(false, true, false), TabHeight::about},
    };
    for (const auto& c : cases) {
        // Names the row in a failure message, as all rows share one EXPECT line. The heights
        // themselves were computed while the array was built.
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(c.height, c.expected);
    }
}

TEST(SettingsLayoutTest, PermissionsCaptionsWrapEveryFiftyFiveCharacters) {
    struct Case {
        std::vector<std::string> captions;
        bool footer;
        double expected;
    };
    const std::string accented = "e\xCC\x81"; // one character of two code points
    std::string accentedRun;
    for (int i = 0; i < 56; ++i) {
        accentedRun += accented;
    }
    // A caption costs 54 with its first line and 15 for each further one: 55 letters give 48 + 54
    // = 102, 56 give 117, and 111 (2 * 55 + 1) need a third line. An empty caption still takes its
    // 54. The accented run is 56 characters but 112 code points and 168 bytes; counting either of
    // those would give more than two lines and miss 117.
    const Case cases[] = {
        {{}, false, 48},
        {{std::string(55, 'a')}, false, 102},
        {{std::string(56, 'a')}, false, 117},
        {{""}, true, 48 + 54 + 30},
        {{std::string(111, 'a')}, false, 48 + 54 + 30},
        {{accentedRun}, false, 117},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(TabHeight::permissionsTab(c.captions, c.footer), c.expected);
    }
}

TEST(SettingsLayoutTest, CaptionRowsCountKeySymbolsTwiceAndSkipEmptyLines) {
    struct Case {
        const char* name;
        std::vector<std::string> captions;
        double expected;
    };
    // With 16 for a one-row caption, each further row adds 13, and a caption without rows keeps 16
    // - 13 = 3. A row holds 75 units and a key symbol takes two, so 74 letters and one symbol make
    // 76 and wrap.
    const Case cases[] = {
        {"key symbols and letters: eight wide, one row", {"\u2318\u2325 abc"}, 16},
        {"75 characters: one row", {std::string(75, 'a')}, 16},
        {"76 characters: two rows", {std::string(76, 'a')}, 29},
        {"74 letters and a key symbol: two rows", {std::string(74, 'a') + "\u2318"}, 29},
        {"line feeds make lines, empty ones none", {"a\n\nb"}, 29},
        {"leading and trailing line feeds", {"\na\n"}, 16},
        {"an empty caption still counts", {""}, 3},
        {"two captions", {"a", "b\nc"}, 16 + 16 + 13},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(TabHeight::captionHeight(c.captions, 16), c.expected);
    }
    // The 77 letters exceed the 75 of one row, so the last caption brings a second row into the
    // total of 484.
    EXPECT_DOUBLE_EQ(TabHeight::toolboxTab(1, 2, {"x"}, {"y"}, {std::string(77, 'z')}), 347 + 37 + 41 + 13 + 16 + 30);
}

TEST(SettingsLayoutTest, WindowConstants) {
    EXPECT_EQ(SettingsLayout::width, 640);
    EXPECT_EQ(SettingsLayout::outerInset, 20);
    // Exact comparison is fine here, because halves have an exact binary form.
    EXPECT_EQ(TabHeight::advanced, 1268.5);
    EXPECT_EQ(TabHeight::advancedAwaitingDisplay, 574.5);
}

} // namespace
} // namespace ov::presentation::settings_layout_test
