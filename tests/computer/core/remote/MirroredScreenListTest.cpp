/*
 * Checks which displays a remote viewer is offered, in what order and under what name and kind,
 * and which screen is shown at the start or after the list changes. One helper builds a plain
 * online display, and the tests then set just the flags they study. Another reduces a list to its
 * identifiers, so that membership and order are compared in one step. The lists built by screens
 * are then fed to start and following, which pick a screen from them.
 */
#include "computer/core/remote/MirroredScreenList.h"

#include <gtest/gtest.h>

namespace ov::mirrored_screen_list_test {
namespace {

using computer::ArrangedDisplay;
using computer::SystemDisplayID;

// The display sits at height 0 and is 1920 wide, so x alone decides where it comes in viewing
// order. The main, built-in, ours and mirrors fields keep their defaults until a test sets them.
ArrangedDisplay arranged(std::uint32_t id, std::int64_t x, std::string name = "Screen") {
    ArrangedDisplay display;
    display.display = SystemDisplayID{id};
    display.frame = DesktopRect{{x, 0}, {1920, 1080}};
    display.isActive = true;
    display.isOnline = true;
    display.name = std::move(name);
    display.pixelSize = PixelSize{3840, 2160};
    return display;
}

std::vector<std::uint32_t> ids(const std::vector<RemoteScreen>& screens) {
    std::vector<std::uint32_t> result;
    for (const auto& s : screens) {
        result.push_back(s.id);
    }
    return result;
}

TEST(MirroredScreenListTest, ListsTheScreensAViewerIsOffered) {
    auto builtIn = arranged(1, 0, "Built-in Retina Display");
    builtIn.isBuiltIn = true;
    builtIn.isMain = true;
    auto ours = arranged(2, 1920, "Orvane");
    ours.isOurs = true;
    auto mirroring = arranged(3, 1920, "Studio");
    // Mirroring another display is what keeps this one off the list, although it is online and
    // active.
    mirroring.mirrors = SystemDisplayID{1};
    auto offline = arranged(4, -1920);
    offline.isActive = offline.isOnline = false;
    auto asleep = arranged(5, -1920, "Asleep");
    asleep.isActive = asleep.isOnline = false;
    // Inactive and offline like display 4, yet the sleep flag keeps it on the list.
    asleep.isAsleep = true;

    const auto named = MirroredScreenList::screens({builtIn, ours, mirroring, offline, asleep},
                                                   {{SystemDisplayID{2}, "Studio Display"}});
    // Left to right the frames start at -1920, 0 and 1920, which gives 5, 1, 2. Display 3 drops
    // out as a mirror and display 4 as offline without being asleep.
    EXPECT_EQ(ids(named), (std::vector<std::uint32_t>{5, 1, 2}));
    EXPECT_EQ(named[2].kind, RemoteScreenKind::display);
    // The name comes from the map passed beside the displays, not from the display's own name
    // field.
    EXPECT_EQ(named[2].name, "Studio Display");
    EXPECT_EQ(named[1].kind, RemoteScreenKind::builtIn);
    EXPECT_EQ(named[0].kind, RemoteScreenKind::external);

    // Unnamed and mirrored by the built-in panel: the panel's name and kind.
    auto panel = arranged(6, 0, "Built-in Retina Display");
    panel.isBuiltIn = true;
    panel.mirrors = SystemDisplayID{2};
    const auto mirrored = MirroredScreenList::screens({ours, panel}, {});
    // Asserted rather than expected, because the checks below index the first element.
    ASSERT_EQ(mirrored.size(), 1u);
    // The panel lends its name and kind, but the entry keeps the identifier of the display being
    // mirrored.
    EXPECT_EQ(mirrored[0].id, 2u);
    EXPECT_EQ(mirrored[0].name, "Built-in Retina Display");
    EXPECT_EQ(mirrored[0].kind, RemoteScreenKind::builtIn);
    // Unnamed and unmirrored: left out.
    EXPECT_TRUE(MirroredScreenList::screens({ours}, {}).empty());
}

TEST(MirroredScreenListTest, KeepsTheMainScreenAmongSixteen) {
    std::vector<ArrangedDisplay> displays;
    for (std::uint32_t id = 1; id <= 18; ++id) {
        // Frames move right with the identifier, so viewing order equals identifier order.
        // Eighteen displays are two more than the list holds.
        displays.push_back(arranged(id, static_cast<std::int64_t>(id) * 1920));
    }
    displays[17].isMain = true; // the last in viewing order
    const auto screens = MirroredScreenList::screens(displays, {});
    ASSERT_EQ(screens.size(), 16u);
    EXPECT_EQ(screens.front().id, 1u);
    EXPECT_EQ(screens[14].id, 15u);
    // The main screen takes the last of the sixteen places: 1 to 15 stay, 16 and 17 are dropped,
    // and 18 closes the list.
    EXPECT_EQ(screens.back().id, 18u);
}

TEST(MirroredScreenListTest, StartingAndFollowingLists) {
    auto main = arranged(1, 0);
    main.isMain = true;
    // Display 2 lies to the left and comes first, so a fallback to display 1 below shows that the
    // main screen is picked and not the first one.
    const auto screens = MirroredScreenList::screens({arranged(2, -1920), main}, {});
    EXPECT_EQ(MirroredScreenList::start(screens, 2u)->shown(), 2u);
    // No screen 9 is listed, so the wish gives way to the main screen.
    EXPECT_EQ(MirroredScreenList::start(screens, 9u)->shown(), 1u);
    EXPECT_EQ(MirroredScreenList::start(screens, std::nullopt)->cause(), RemoteScreenCause::start);
    EXPECT_EQ(MirroredScreenList::start({}, 2u), std::nullopt);

    // A screen that is still listed stays shown, and the cause passed in is kept.
    const auto kept = MirroredScreenList::following(screens, 2, RemoteScreenCause::pointer);
    EXPECT_EQ(kept->shown(), 2u);
    EXPECT_EQ(kept->cause(), RemoteScreenCause::pointer);
    const auto removed = MirroredScreenList::following(screens, 7, RemoteScreenCause::chosen);
    EXPECT_EQ(removed->shown(), 1u);
    // Losing the screen replaces the cause passed in, so the viewer's earlier choice is not
    // reported as the reason for the move.
    EXPECT_EQ(removed->cause(), RemoteScreenCause::removed);
    EXPECT_EQ(MirroredScreenList::following({}, 7, RemoteScreenCause::chosen), std::nullopt);
}

} // namespace
} // namespace ov::mirrored_screen_list_test
