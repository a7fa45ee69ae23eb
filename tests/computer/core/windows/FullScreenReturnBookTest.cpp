/*
 * Checks the book that remembers which full-screen windows stood on a display when it left, so
 * that they can be put back when it returns. The order of calls matters: remember records the
 * windows, evacuated notes where the system moved them, and plan compares that with the current
 * windows and proposes one step per record. Planning changes nothing in the book; a record goes
 * only through end or forget, or when remember takes the window over for another display. The
 * records can also be stored and loaded again between these calls.
 */
#include "computer/core/windows/FullScreenReturnBook.h"

#include "../arrangement/ArrangementSamples.h"
#include "WindowSamples.h"

#include <gtest/gtest.h>

namespace ov::computer::full_screen_return_book_test {
namespace {

using namespace samples;
using End = FullScreenReturnEnd;

// Process 12 is the application passed to remember as its own, whose windows are not recorded.
// Process 99 is missing from the map, so a window of that process has no known owner.
const FullScreenReturnBook::Processes processes{
    {10, process("app.video")}, {11, process("app.slides")}, {12, process("app.orvane")}, {13, process("app.term")}};

ListedWindow fullScreen(std::uint32_t number, std::int32_t pid, const ScreenArea& screen = displayScreen()) {
    return window(number, pid, screen.frame);
}

TEST(FullScreenReturnBook, RemembersOnlyOtherApplicationsFullScreenWindows) {
    FullScreenReturnBook book;
    auto panel = fullScreen(43, 13);
    panel.layer = 25;
    // Each window fails for a different reason: 40 does not fill the screen, 41 belongs to the own
    // application, 43 is on layer 25, and 44 has an unknown process.
    const std::vector<ListedWindow> windows{window(40, 10, frame(2000, 100, 300, 300)), fullScreen(41, 12), panel,
                                            fullScreen(44, 99)};
    EXPECT_TRUE(book.remember(installationA(), displayScreen(), windows, processes, "app.orvane").empty());
    EXPECT_TRUE(book.records().empty());
    EXPECT_FALSE(book.hasRecords(installationA()));
}

TEST(FullScreenReturnBook, DisplayLeavesAndReturnsAndItsWindowsComeBackInOrder) {
    FullScreenReturnBook book;
    const auto slidesOnB = fullScreen(50, 11, ownScreen());
    book.remember(installationB(), ownScreen(), std::vector{slidesOnB}, processes, "app.orvane");

    // The terminal is listed first, so it comes back first.
    const std::vector<ListedWindow> leaving{fullScreen(45, 13), window(46, 11, frame(2000, 10, 30, 30)),
                                            fullScreen(40, 10), window(50, 11, frame(1921, 1, 1439, 899))};
    EXPECT_EQ(book.remember(installationA(), displayScreen(), leaving, processes, "app.orvane"),
              (std::unordered_set<WindowIdentity>{{45, 13}, {40, 10}, {50, 11}}));
    // Window 50 moved over from B's list to the end.
    ASSERT_EQ(book.records().size(), 3u);
    EXPECT_EQ(book.records()[0].window, 45u);
    EXPECT_EQ(book.records()[2].window, 50u);
    EXPECT_EQ(book.records()[2].display, installationA());
    EXPECT_EQ(book.records()[2].order, 3);
    EXPECT_FALSE(book.hasRecords(installationB()));

    // Evacuated: the video onto the own screen; the terminal's window lies on no screen yet.
    const std::vector<ScreenArea> ownOnly{ownScreen()};
    // Window 45 at x 9000 touches no listed screen, so its evacuated frame stays empty and can
    // still be filled in by a later call. Windows 40 and 50 lie on the own screen and are noted
    // now.
    book.evacuated(std::vector{window(40, 10, ownScreen().frame), window(45, 13, frame(9000, 0, 10, 10)),
                               window(50, 11, frame(0, 0, 1920, 1080))},
                   ownOnly);
    book.evacuated(std::vector{window(40, 10, frame(5, 5, 10, 10))}, ownOnly);
    EXPECT_EQ(book.records()[1].evacuatedFrame, ownScreen().frame) << "read once, never changed";
    EXPECT_FALSE(book.records()[0].evacuatedFrame);

    const auto stored = book.stored();
    EXPECT_EQ(stored.schemaVersion, 1);
    // Equality after reloading covers the empty evacuated frame of 45 as well as the two that are
    // set, so a restart in the middle of an absence loses nothing.
    FullScreenReturnBook restarted(stored);
    EXPECT_EQ(restarted, book);

    // The display returns. 45 still waits; 40 sits where it was put; 50's application is hidden.
    auto hidden = processes;
    hidden[11].isHidden = true;
    const std::vector<ScreenArea> screens{ownScreen(), displayScreen()};
    const std::vector<ListedWindow> now{window(40, 10, ownScreen().frame), window(45, 13, frame(9000, 0, 10, 10)),
                                        window(50, 11, frame(0, 0, 1920, 1080))};
    const auto& records = book.records();
    // One step is returned per record, in record order. 45 has no evacuated frame and does not
    // fill the screen, so it waits. 40 still has its evacuated frame, so it is restored, and the
    // step names the screen it comes from.
    EXPECT_EQ(book.plan(installationA(), displayScreen(), now, hidden, screens),
              (std::vector<FullScreenReturnStep>{FullScreenReturnStep::waitForEvacuation(records[0]),
                                                 FullScreenReturnStep::restore(records[1], now[0], ownScreen()),
                                                 FullScreenReturnStep::ending(records[2], End::appHidden)}));
    // 50 moved after its evacuation; 40's application restarted; 45 is back in full screen.
    const std::vector<ListedWindow> later{window(40, 10, ownScreen().frame), fullScreen(45, 13),
                                          window(50, 11, frame(10, 10, 500, 500))};
    auto restartedVideo = processes;
    // A changed start time means the process number now belongs to another run of the application.
    // The old window counts as closed, although a window with the same number sits in the expected
    // place.
    restartedVideo[10].start = 999;
    EXPECT_EQ(
        book.plan(installationA(), displayScreen(), later, restartedVideo, screens),
        (std::vector<FullScreenReturnStep>{FullScreenReturnStep::ending(records[0], End::alreadyBack),
                                           FullScreenReturnStep::ending(records[1], End::closed),
                                           FullScreenReturnStep::ending(records[2], End::changedSinceEvacuation)}));

    // Ending needs an equal record; forgetting takes the display's records.
    auto unequal = records[1];
    // The copy names the same window and display but lacks the evacuated frame. Ending it must
    // remove nothing, so a step planned from an outdated record cannot delete the current one.
    unequal.evacuatedFrame.reset();
    book.end(unequal);
    EXPECT_EQ(book.records().size(), 3u);
    const auto video = records[1];
    book.end(video);
    EXPECT_EQ(book.records().size(), 2u);
    book.forget(installationA());
    EXPECT_TRUE(book.records().empty());
}

TEST(FullScreenReturnBook, RestoreFromNoScreenAndPlanOrderFollowsOrder) {
    FullScreenWindowRecords stored;
    // The order values 5 and 2 are the reverse of the list order, so window 41 must be planned
    // before 40. The record with order 0 belongs to the other installation and must not appear at
    // all.
    stored.records = {{installationA(), 40, 10, 100, "app.video", 5, frame(8000, 8000, 10, 10)},
                      {installationA(), 41, 11, 100, "app.slides", 2, frame(0, 0, 10, 10)},
                      {installationB(), 42, 11, 100, "app.slides", 0, std::nullopt}};
    const FullScreenReturnBook book(stored);
    const std::vector<ListedWindow> windows{window(40, 10, frame(8000, 8000, 10, 10)),
                                            window(41, 11, frame(0, 0, 10, 10))};
    const auto steps = book.plan(installationA(), displayScreen(), windows, processes, std::vector{ownScreen()});
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].record.window, 41u);
    // The window is still exactly where it was evacuated to, but that place lies on none of the
    // screens passed in. It is restored all the same, with no source screen in the step.
    EXPECT_EQ(steps[1], FullScreenReturnStep::restore(stored.records[0], windows[0], std::nullopt));
}

TEST(FullScreenReturnEnd, Tokens) {
    EXPECT_EQ(toToken(FullScreenReturnEnd::changedSinceEvacuation), "changedSinceEvacuation");
    EXPECT_EQ(toToken(FullScreenReturnEnd::mirrored), "mirrored");
}

} // namespace
} // namespace ov::computer::full_screen_return_book_test
