#include "computer/core/windows/OwnScreenWindowBook.h"

#include "../arrangement/ArrangementSamples.h"
#include "WindowSamples.h"

#include <gtest/gtest.h>

namespace ov::computer::own_screen_window_book_test {
namespace {

using namespace samples;
using Skip = OwnScreenWindowSkip;

SystemDisplayID id(std::uint32_t n) {
    return SystemDisplayID{n};
}

WindowReturnContext look(std::vector<ListedWindow> windows, std::vector<ScreenArea> screens) {
    return {std::move(windows),
            std::move(screens),
            {{10, process("app.notes")}, {11, process("app.mail")}, {12, process("app.term")}},
            WallClockDate(1000),
            std::nullopt};
}

TEST(OwnScreenWindowBook, ReadsFollowingScreensOnceAndPlansTheWayBack) {
    OwnScreenWindowBook book;
    const OwnScreenWindowBook::Owners owners{{id(2), installationA()}};
    const auto notes = window(40, 10, frame(2000, 100, 600, 400));
    const auto mail = window(41, 11, frame(2100, 200, 700, 500));
    const auto filling = window(42, 12, frame(1921, 1, 1438, 899));
    const auto excluded = window(43, 12, frame(2000, 300, 300, 300));
    const auto onOwnScreen = window(44, 10, frame(100, 100, 300, 300));
    auto context = look({notes, mail, filling, excluded, onOwnScreen}, {ownScreen(), displayScreen()});

    EXPECT_EQ(book.read(context, {id(2)}, {excluded.identity}, owners), 2);
    EXPECT_EQ(book.count(), 2);
    EXPECT_EQ(book.readScreens(), (DisplayIDSet{id(2)}));
    // Nothing newly following: nothing read, even though windows moved.
    context.windows[0].frame = frame(10, 10, 600, 400);
    EXPECT_EQ(book.read(context, {id(2)}, {}, owners), 0);

    // Screen 2 comes back as screen 5 for the same installation; the notes window moved away,
    // the mail window is minimised.
    const auto returned = screenArea(5, frame(1920, 0, 1440, 900));
    auto later = look({window(40, 10, frame(10, 10, 600, 400)), window(41, 11, frame(2100, 200, 700, 500), false)},
                      {ownScreen(), returned});
    const OwnScreenWindowBook::Placed placed{{installationA(), id(5)}};
    EXPECT_EQ(book.screens(placed), (DisplayIDSet{id(5)}));
    EXPECT_EQ(book.plan(later, placed),
              (std::vector<OwnScreenWindowStep>{
                  OwnScreenWindowStep::move(later.windows[0], notes.frame, returned.visibleFrame),
                  OwnScreenWindowStep::skip(mail.identity, Skip::notOnScreen)}));
    // Not placed: the old number is used, and it is gone. Gone screens come before hidden windows.
    EXPECT_EQ(book.screens({}), (DisplayIDSet{id(2)}));
    EXPECT_EQ(book.plan(later, {}),
              (std::vector<OwnScreenWindowStep>{OwnScreenWindowStep::skip(notes.identity, Skip::screenGone),
                                                OwnScreenWindowStep::skip(mail.identity, Skip::screenGone)}));

    // Back where it was kept; the other one's application restarted.
    auto back = later;
    back.windows[0].frame = frame(2001, 101, 600, 400);
    back.processes[11].start = 200;
    EXPECT_EQ(book.plan(back, placed),
              (std::vector<OwnScreenWindowStep>{OwnScreenWindowStep::skip(notes.identity, Skip::alreadyBack),
                                                OwnScreenWindowStep::skip(mail.identity, Skip::closed)}));
    book.end(notes.identity);
    book.end(notes.identity);
    EXPECT_EQ(book.count(), 1);
}

TEST(OwnScreenWindowBook, FirstReadOfAWindowStays) {
    OwnScreenWindowBook book;
    const auto third = screenArea(3, frame(3360, 0, 1000, 800));
    const auto notes = window(40, 10, frame(2000, 100, 600, 400));
    // Screen 3 is following but not listed yet: it stays unread.
    EXPECT_EQ(book.read(look({notes}, {ownScreen(), displayScreen()}), {id(2), id(3)}, {}, {}), 1);
    EXPECT_EQ(book.readScreens(), (DisplayIDSet{id(2)}));
    // Now listed, with the same window dragged onto it: read, but the window keeps its first frame.
    auto moved = window(40, 10, frame(3400, 100, 600, 400));
    const auto other = window(50, 12, frame(3500, 100, 300, 300));
    const auto unknownProcess = window(51, 99, frame(3500, 500, 100, 100));
    EXPECT_EQ(
        book.read(look({moved, other, unknownProcess}, {ownScreen(), displayScreen(), third}), {id(2), id(3)}, {}, {}),
        1);
    const auto steps = book.plan(look({moved, other}, {ownScreen(), displayScreen(), third}), {});
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0], OwnScreenWindowStep::move(moved, notes.frame, displayScreen().visibleFrame));
    EXPECT_EQ(steps[1], OwnScreenWindowStep::skip(other.identity, Skip::alreadyBack));
}

TEST(OwnScreenWindowSkip, Tokens) {
    EXPECT_EQ(toToken(OwnScreenWindowSkip::screenGone), "screenGone");
    EXPECT_EQ(allCases<OwnScreenWindowSkip>().size(), 4u);
}

} // namespace
} // namespace ov::computer::own_screen_window_book_test
