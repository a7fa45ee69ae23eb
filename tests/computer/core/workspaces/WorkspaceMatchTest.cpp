/*
 * Checks how a saved workspace is paired with what is open now: which apps to start, which open
 * window takes which saved spot, and which apps to bring forward. A spot is an index into the
 * saved list, so the result of match has one entry per saved window, empty where nothing fits.
 * freeSpot takes that same list to place a window that turns up later.
 */
#include "computer/core/workspaces/WorkspaceMatch.h"

#include "WorkspaceSamples.h"

#include <gtest/gtest.h>

namespace ov::computer::workspace_match_test {
namespace {

using namespace workspaceSamples;

// Joins bundle and name, so that two entries with the same bundle but different names stay
// distinguishable in a failed comparison.
std::vector<std::string> bundlesOf(const std::vector<SavedApp>& apps) {
    std::vector<std::string> bundles;
    for (const auto& app : apps) {
        bundles.push_back(app.bundleIdentifier + "/" + app.name);
    }
    return bundles;
}

// Reduces each spot to its window number and keeps the empty ones, because the position in the
// list is what the tests check.
std::vector<std::optional<std::uint32_t>> spotNumbers(const std::vector<std::optional<OpenWindow>>& spots) {
    std::vector<std::optional<std::uint32_t>> numbers;
    for (const auto& spot : spots) {
        numbers.push_back(spot ? std::optional<std::uint32_t>(spot->window.identity.number) : std::nullopt);
    }
    return numbers;
}

TEST(WorkspaceMatch, AppsToStart) {
    auto renamed = savedWindow("com.example.notes", "b");
    renamed.app.name = "Notes Classic";
    const std::vector<SavedWindow> saved{savedWindow("com.apple.finder", "Home"), savedWindow("com.example.notes", "a"),
                                         renamed,  savedWindow("com.example.notes", "c"),
                                         savedWindow("com.example.unread", "x"),
                                         savedWindow("com.example.minimised", "m"),
                                         savedWindow("com.example.running", "r")};
    AppWindows open;
    open.unread = {"com.example.unread"};
    open.windows.push_back(openWindow(1, "com.example.minimised", "m", 1, false));
    open.windows.back().isMinimized = true;
    open.windows.push_back(openWindow(2, "com.example.running", "other"));
    // Apps are told apart by bundle and name together: notes appears twice because of the renamed
    // entry, while window c repeats a's app and adds nothing. Finder is left out although it has
    // no open window. An app whose windows could not be read, one with just a minimised window and
    // one showing another title are not started either.
    EXPECT_EQ(bundlesOf(WorkspaceMatch::appsToStart(saved, open)),
              (std::vector<std::string>{"com.example.notes/com.example.notes app", "com.example.notes/Notes Classic"}));
}

TEST(WorkspaceMatch, ScriptedMatching) {
    const std::vector<SavedWindow> saved{savedWindow("com.example.editor", "A"), savedWindow("com.example.editor", "B"),
                                         savedWindow("com.example.editor", "D")};
    // Titles are settled before applications. Window 1 takes spot 1 for its title B, and window 2,
    // whose title matches nothing, then fills spot 0. Going by application alone would have put
    // window 1 there. Window 4 has the title A but belongs to another app, so it takes no part.
    std::vector<OpenWindow> open{openWindow(1, "com.example.editor", "B"),
                                 openWindow(2, "com.example.editor", "C"),
                                 openWindow(3, "com.example.editor", "D", 1, false),
                                 openWindow(4, "com.example.mail", "A")};
    // Off screen, neither minimised nor hidden: never matched.
    auto spots = WorkspaceMatch::match(saved, open);
    EXPECT_EQ(spotNumbers(spots), (std::vector<std::optional<std::uint32_t>>{2, 1, std::nullopt}));
    // Minimised, it takes part after the on-screen windows.
    open[2].isMinimized = true;
    EXPECT_EQ(spotNumbers(WorkspaceMatch::match(saved, open)), (std::vector<std::optional<std::uint32_t>>{2, 1, 3}));
    // An untitled window only matches by application.
    const std::vector<OpenWindow> untitled{openWindow(5, "com.example.editor", std::nullopt),
                                           openWindow(6, "com.example.editor", "A")};
    EXPECT_EQ(spotNumbers(WorkspaceMatch::match(saved, untitled)),
              (std::vector<std::optional<std::uint32_t>>{6, 5, std::nullopt}));
    // A window appearing later fills the empty spot of its application, preferring its title.
    EXPECT_EQ(WorkspaceMatch::freeSpot(openWindow(7, "com.example.editor", "zzz"), saved, spots), 2u);
    EXPECT_EQ(WorkspaceMatch::freeSpot(openWindow(7, "com.example.mail", "D"), saved, spots), std::nullopt);
    const std::vector<std::optional<OpenWindow>> twoEmpty{std::nullopt, open[0], std::nullopt};
    // Spots 0 and 2 are both free. The title D picks spot 2 over the earlier one, while the
    // untitled window in the next check takes the first free spot, 0.
    EXPECT_EQ(WorkspaceMatch::freeSpot(openWindow(8, "com.example.editor", "D"), saved, twoEmpty), 2u);
    EXPECT_EQ(WorkspaceMatch::freeSpot(openWindow(8, "com.example.editor", std::nullopt), saved, twoEmpty), 0u);
}

TEST(WorkspaceMatch, AppsToActivate) {
    const auto screens = sampleScreens();
    const SavedScreen::Identity display{SavedScreen::DisplayIdentity{tabletInstallation()}};
    const SavedScreen::Identity gone{SavedScreen::ScreenIdentity{Uuid::random()}};
    const std::vector<SavedWindow> saved{savedWindow("com.example.editor", "A"), savedWindow("com.example.mail", "M"),
                                         savedWindow("com.example.editor", "B", display),
                                         savedWindow("com.example.notes", "N", gone)};
    AppWindows open;
    open.elsewhere = {"com.example.editor", "com.example.notes"};
    // Nothing of the workspace shows: the owner of each screen's first window, once.
    EXPECT_EQ(WorkspaceMatch::appsToActivate(saved, open, screens), (std::vector<std::string>{"com.example.editor"}));
    // Mail shows on the built-in screen: that screen needs nothing.
    open.windows.push_back(openWindow(1, "com.example.mail", "M"));
    // The editor is still needed, now solely for the display, where nothing of the workspace shows
    // yet.
    EXPECT_EQ(WorkspaceMatch::appsToActivate(saved, open, screens), (std::vector<std::string>{"com.example.editor"}));
    // The editor in view anywhere needs no activation.
    open.windows.push_back(openWindow(2, "com.example.editor", "x", 1));
    // The new editor window is on screen 1, not on the display its saved window names. Being in
    // view on some screen is enough to drop the app from the list.
    EXPECT_TRUE(WorkspaceMatch::appsToActivate(saved, open, screens).empty());
    // Not running elsewhere: nothing to activate.
    AppWindows none;
    EXPECT_TRUE(WorkspaceMatch::appsToActivate(saved, none, screens).empty());
}

} // namespace
} // namespace ov::computer::workspace_match_test
