/*
 * Drives a WindowReturnBook with hand-built window lists, screen lists and times, then checks
 * which records it keeps and which steps it plans. A window passes through the book in a fixed
 * order: remember when its display goes, evacuated when its new frame is read, followed while
 * nobody is seen, plan when the display is back, and end to drop the record. Snapshots are kept
 * beside these records, and stored() merges the two. Times are plain numbers, so a test decides
 * whether a person was seen before or after a record's date.
 */
#include "computer/core/windows/WindowReturnBook.h"

#include "../arrangement/ArrangementSamples.h"
#include "WindowSamples.h"

#include <gtest/gtest.h>

namespace ov::computer::window_return_book_test {
namespace {

using namespace samples;
using WindowEnd = WindowReturnEnd;
using WindowWait = WindowReturnWait;

// The keys are the process ids used by the windows in these tests. A new test needs its id added
// here: record() looks the bundle up with at(), which throws std::out_of_range for an id that is
// not listed.
const std::unordered_map<std::int32_t, ListedProcess> listedProcesses{
    {10, process("app.notes")}, {11, process("app.mail")}, {12, process("app.term")}};

// Leaving personSeenAt out means nobody has been seen at all, which the book treats differently
// from a sighting later than a record's date. The process list is the same for every look, so a
// test varies only windows, screens and times.
WindowReturnContext look(std::vector<ListedWindow> windows, std::vector<ScreenArea> screens, double now,
                         std::optional<double> personSeenAt = std::nullopt) {
    return {std::move(windows), std::move(screens), listedProcesses, WallClockDate(now),
            personSeenAt ? std::optional(WallClockDate(*personSeenAt)) : std::nullopt};
}

std::vector<ScreenArea> withDisplay() {
    return {ownScreen(), displayScreen()};
}
std::vector<ScreenArea> withoutDisplay() {
    return {ownScreen()};
}

WindowReturnRecord record(std::uint32_t number, std::int32_t pid, DesktopRect frame, double rememberedAt,
                          const InstallationID& display = installationA()) {
    // The record claims the display's frame from displayScreen() whichever installation is passed,
    // and the 100 equals the start value that process() gives by default. Records built with the
    // same number and pid therefore differ just in frame, date and display.
    return {display,
            number,
            pid,
            100,
            listedProcesses.at(pid).bundleIdentifier,
            frame,
            displayScreen().frame,
            std::nullopt,
            WallClockDate(rememberedAt)};
}

TEST(WindowReturnBook, DisplayLeavesAndReturnsAndItsWindowsComeBack) {
    WindowReturnBook book;
    // The display spans x 1920 to 3360 and y 0 to 900. Window 40 sits 100 in from its left and top
    // edges, window 41 covers it exactly, and window 42 lies inside it. Window 43 is on the own
    // screen, so neither the snapshot nor remember takes it: two records in the first case, three
    // in the second.
    const auto notes = window(40, 10, frame(2020, 100, 800, 600));
    const auto maximised = window(41, 11, frame(1920, 0, 1440, 900));
    const auto minimisedLater = window(42, 12, frame(2500, 300, 400, 300));
    const auto elsewhere = window(43, 10, frame(100, 100, 300, 300));

    // Connected: the snapshot leaves out the maximised window.
    book.snapshot(installationA(), displayScreen(),
                  look({notes, maximised, minimisedLater, elsewhere}, withDisplay(), 0));
    EXPECT_EQ(book.stored().records.size(), 2u);
    EXPECT_TRUE(book.waitingWindows().empty());

    // The display leaves: its three windows are remembered, the maximised one included.
    EXPECT_EQ(book.remember(installationA(), displayScreen(),
                            look({notes, maximised, minimisedLater, elsewhere}, withDisplay(), 10)),
              3);
    EXPECT_EQ(book.unattendedCount(installationA(), std::nullopt), 3);

    // The system moves them onto the own screen; a later look follows them while nobody is seen.
    const auto notesEvacuated = window(40, 10, frame(100, 100, 800, 600));
    const auto maximisedEvacuated = window(41, 11, frame(0, 0, 1920, 1080));
    book.followed(std::vector<ListedWindow>{notesEvacuated}, withoutDisplay(), std::nullopt);
    EXPECT_EQ(book.records(installationA())[0].evacuatedFrame, std::nullopt) << "following never reads first";
    // This call gives evacuatedFrame its first value. It has to come before followed can have an
    // effect, because followed only updates a frame that has already been read.
    book.evacuated(
        std::vector<ListedWindow>{notesEvacuated, maximisedEvacuated, window(42, 12, frame(300, 300, 400, 300))},
        withoutDisplay(), std::nullopt);
    const auto shuffled = window(40, 10, frame(150, 120, 800, 600));
    // The records date from 10. A sighting at 5 is older than that, so the move to (150, 120) is
    // taken over as the new evacuated frame. The next call has a sighting at 11, after the record,
    // so its move to (600, 600) is ignored.
    book.followed(std::vector<ListedWindow>{shuffled}, withoutDisplay(), WallClockDate(5.0));
    EXPECT_EQ(book.records(installationA())[0].evacuatedFrame, shuffled.frame);
    book.followed(std::vector<ListedWindow>{window(40, 10, frame(600, 600, 800, 600))}, withoutDisplay(),
                  WallClockDate(11.0));
    EXPECT_EQ(book.records(installationA())[0].evacuatedFrame, shuffled.frame) << "attended since: not followed";
    // All three records still exist, but a sighting at 11 is later than their date of 10, so none
    // counts as unattended.
    EXPECT_EQ(book.unattendedCount(installationA(), WallClockDate(11.0)), 0);

    // The display returns, on a screen of twice the size. The mail window is back in full screen
    // already; the terminal is minimised.
    const auto bigger = screenArea(2, frame(1920, 0, 2880, 1800));
    const auto steps = book.plan(
        installationA(), bigger,
        look({shuffled, window(41, 11, frame(1920, 0, 2880, 1800)), window(42, 12, frame(300, 300, 400, 300), false)},
             {ownScreen(), bigger}, 20, std::nullopt));
    // The target is scaled from the old display to the new one. Window 40 was 100 right of and 100
    // below the display's corner at 800 by 600; with both sides doubled that becomes 200, 200 and
    // 1600 by 1200, added to the screen's origin at x 1920. The step carries the window as it is
    // listed now, not as it was remembered.
    EXPECT_EQ(steps, (std::vector<WindowReturnStep>{
                         WindowReturnStep::moving(shuffled, frame(1920 + 200, 200, 1600, 1200)),
                         WindowReturnStep::ending({41, 11}, WindowEnd::alreadyBack),
                         WindowReturnStep::waiting({42, 12}, WindowWait::notOnScreen),
                     }));
    // No record has number 40 under process 11: a window is identified by number and process
    // together. The two calls after it name real records, which leaves the minimised window 42
    // waiting.
    book.end({40, 11});
    book.end({40, 10});
    book.end({41, 11});
    EXPECT_EQ(book.waitingWindows(), (std::unordered_set<WindowIdentity>{{42, 12}}));
}

TEST(WindowReturnBook, PersonMovedWindowsStayWhereTheyArePut) {
    WindowReturnBook book;
    const auto notes = window(40, 10, frame(2020, 100, 800, 600));
    book.remember(installationA(), displayScreen(), look({notes}, withDisplay(), 10));
    book.evacuated(std::vector<ListedWindow>{window(40, 10, frame(100, 100, 800, 600))}, withoutDisplay(),
                   std::nullopt);

    // The same book is planned several times with different inputs. That works because plan only
    // reports steps: the record is still there after an ending step, and it takes a call to end to
    // drop it.
    const auto planWith = [&](DesktopRect now, std::optional<double> seen) {
        return book.plan(installationA(), displayScreen(), look({window(40, 10, now)}, withDisplay(), 30, seen));
    };
    // Moved by a person after the evacuation: left alone.
    EXPECT_EQ(planWith(frame(500, 500, 800, 600), 20.0),
              (std::vector{WindowReturnStep::ending({40, 10}, WindowEnd::movedSinceEvacuation)}));
    // Moved, but nobody has been seen: moved back.
    EXPECT_EQ(planWith(frame(500, 500, 800, 600), std::nullopt),
              (std::vector{WindowReturnStep::moving(window(40, 10, frame(500, 500, 800, 600)), notes.frame)}));
    // Moved by a person to exactly where the record would put it on the own screen: moved back.
    const auto whereRecordPuts = WindowGeometry::returned(placement(book.records(installationA())[0]), ownScreen());
    EXPECT_EQ(planWith(whereRecordPuts, 20.0),
              (std::vector{WindowReturnStep::moving(window(40, 10, whereRecordPuts), notes.frame)}));
    // Gone, or another process under the same id: closed.
    EXPECT_EQ(book.plan(installationA(), displayScreen(), look({}, withDisplay(), 30)),
              (std::vector{WindowReturnStep::ending({40, 10}, WindowEnd::closed)}));
}

// Window 40 is off screen and window 41 is on screen, yet both wait for the same reason. An unread
// evacuation is reported ahead of notOnScreen, so the off-screen state does not show until the
// evacuation has been read.
TEST(WindowReturnBook, EvacuationsNotReadYet) {
    WindowReturnBook book;
    book.remember(installationA(), displayScreen(),
                  look({window(40, 10, frame(2020, 100, 800, 600)), window(41, 11, frame(2100, 100, 300, 300))},
                       withDisplay(), 10));
    // Hidden and unread: still waits for the evacuation.
    EXPECT_EQ(
        book.plan(installationA(), displayScreen(),
                  look({window(40, 10, frame(100, 100, 800, 600), false), window(41, 11, frame(100, 100, 300, 300))},
                       withoutDisplay(), 20)),
        (std::vector{WindowReturnStep::waiting({40, 10}, WindowWait::evacuationNotRead),
                     WindowReturnStep::waiting({41, 11}, WindowWait::evacuationNotRead)}));
    // Window 40 is on no listed screen: unchanged. Window 41 has gone before its evacuation was read.
    book.evacuated(std::vector<ListedWindow>{window(40, 10, frame(9000, 9000, 10, 10))}, withoutDisplay(),
                   std::nullopt);
    // The list passed to evacuated holds window 40 alone. Window 41 is missing from it and loses
    // its record, while window 40 is listed at (9000, 9000), outside the own screen, and keeps its
    // record with the evacuation still unread.
    EXPECT_EQ(book.waitingWindows(), (std::unordered_set<WindowIdentity>{{40, 10}}));
    EXPECT_EQ(book.records(installationA())[0].evacuatedFrame, std::nullopt);
    // Following does not drop a record whose evacuation is unread.
    book.followed(std::vector<ListedWindow>{}, withoutDisplay(), std::nullopt);
    EXPECT_EQ(book.waitingWindows().size(), 1u);
}

TEST(WindowReturnBook, RememberingAWindowThatStillWaitsForAnotherDisplay) {
    // Each run starts with a fresh book in which window 40 belongs to display B, remembered at 10
    // and evacuated onto display A's screen at (2020, 100). Display A then leaves at 50, and the
    // book must choose which display keeps the window.
    const auto scenario = [](std::optional<double> seen, DesktopRect windowNow) {
        WindowReturnBook book;
        book.remember(installationB(), ownScreen(),
                      look({window(40, 10, frame(100, 100, 800, 600))}, withDisplay(), 10));
        book.evacuated(std::vector<ListedWindow>{window(40, 10, frame(2020, 100, 800, 600))}, withDisplay(),
                       std::nullopt);
        const auto count =
            book.remember(installationA(), displayScreen(), look({window(40, 10, windowNow)}, withDisplay(), 50, seen));
        // If B has no record left, A's record has replaced it, so the pair returns whichever one
        // survived. Calling front() on A's records relies on that replacement having happened.
        return std::pair{count, book.records(installationB()).empty() ? book.records(installationA()).front()
                                                                      : book.records(installationB()).front()};
    };
    // Nobody seen: the earlier record stays, only refreshed.
    const auto [keptCount, kept] = scenario(std::nullopt, frame(2300, 200, 800, 600));
    // The count covers newly remembered windows. Refreshing B's record moves its date from 10 to
    // 50 but adds nothing, so the result is 0.
    EXPECT_EQ(keptCount, 0);
    EXPECT_EQ(kept.display, installationB());
    EXPECT_EQ(kept.rememberedAt, WallClockDate(50));
    // Seen, but the window is still where the system put it: stays.
    EXPECT_EQ(scenario(20.0, frame(2021, 100, 800, 600)).second.display, installationB());
    // Seen, and moved away from both its evacuated frame and its return place: replaced.
    const auto [replacedCount, replaced] = scenario(20.0, frame(2300, 200, 800, 600));
    EXPECT_EQ(replacedCount, 1);
    EXPECT_EQ(replaced.display, installationA());
}

TEST(WindowReturnBook, SnapshotsRefreshOnChangeOrAge) {
    WindowReturnBook book;
    const auto notes = window(40, 10, frame(2020, 100, 800, 600));
    book.snapshot(installationA(), displayScreen(), look({notes}, withDisplay(), 0));
    // An unchanged window is refreshed by age. At 599 the snapshot from 0 stays as it is. The
    // later call at 1199 comes exactly 600 after the refresh at 599, which is old enough to renew
    // the date.
    book.snapshot(installationA(), displayScreen(), look({notes}, withDisplay(), 599));
    EXPECT_EQ(book.stored().records.at(0).rememberedAt, WallClockDate(0));
    // A shift of one in x counts as a change here and renews the date at once, although the same
    // shift counts as unmoved when an evacuated frame is compared.
    book.snapshot(installationA(), displayScreen(),
                  look({window(40, 10, frame(2021, 100, 800, 600))}, withDisplay(), 599));
    EXPECT_EQ(book.stored().records.at(0).rememberedAt, WallClockDate(599));
    book.snapshot(installationA(), displayScreen(),
                  look({window(40, 10, frame(2021, 100, 800, 600))}, withDisplay(), 1199));
    EXPECT_EQ(book.stored().records.at(0).rememberedAt, WallClockDate(1199));

    // Another display's snapshot and records survive forgetting this one.
    book.snapshot(installationB(), ownScreen(), look({window(50, 11, frame(10, 10, 100, 100))}, withDisplay(), 0));
    book.forget(installationA());
    const auto stored = book.stored();
    ASSERT_EQ(stored.records.size(), 1u);
    EXPECT_EQ(stored.records[0].display, installationB());
}

TEST(WindowReturnBook, CarriedAcrossARestart) {
    // Measured from the restart at 1000, window 40 is 800 old, window 41 exactly 1800 and window
    // 42 1800.5, so only window 42 is dropped. Window 43 is dated after the restart and is still
    // taken. Duplicates collapse to one record per window, which leaves three.
    const WindowReturnRecords carried{
        7,
        {record(40, 10, frame(2020, 100, 10, 10), 200), record(40, 10, frame(2030, 100, 10, 10), 200),
         record(41, 11, frame(2020, 100, 10, 10), 1000 - 1800), record(42, 12, frame(2020, 100, 10, 10), 1000 - 1800.5),
         record(43, 10, frame(2020, 100, 10, 10), 5000), record(43, 10, frame(2050, 100, 10, 10), 5001)}};
    const WindowReturnBook book(carried, WallClockDate(1000));
    const auto stored = book.stored();
    // The book reports its own version rather than passing on the 7 it was given.
    EXPECT_EQ(stored.schemaVersion, 1);
    ASSERT_EQ(stored.records.size(), 3u);
    EXPECT_EQ(stored.records[0].frame, frame(2020, 100, 10, 10)) << "the first of equal dates";
    EXPECT_EQ(stored.records[1].window, 41u) << "exactly 1800 s old is taken";
    EXPECT_EQ(stored.records[2].frame, frame(2050, 100, 10, 10)) << "the later of two";

    // Records win over snapshots of the same window, and come out by number, then process.
    WindowReturnBook mixed(carried, WallClockDate(1000));
    // The snapshot of window 40 is dated 900 and its carried record 200, yet the record's frame is
    // the one stored: the kind of entry decides, not the date. Window 39 has no record, so its
    // snapshot joins 40, 41 and 43.
    mixed.snapshot(
        installationA(), displayScreen(),
        look({window(40, 10, frame(2500, 500, 10, 10)), window(39, 12, frame(2500, 500, 10, 10))}, withDisplay(), 900));
    const auto both = mixed.stored().records;
    ASSERT_EQ(both.size(), 4u);
    EXPECT_EQ(both[0].window, 39u);
    EXPECT_EQ(both[1].frame, frame(2020, 100, 10, 10));
}

TEST(WindowReturnTokens, CaseNames) {
    EXPECT_EQ(toToken(WindowReturnWait::evacuationNotRead), "evacuationNotRead");
    EXPECT_EQ(toToken(WindowReturnEnd::movedSinceEvacuation), "movedSinceEvacuation");
}

} // namespace
} // namespace ov::computer::window_return_book_test
