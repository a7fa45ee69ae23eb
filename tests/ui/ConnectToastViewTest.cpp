/*
 * Follows a toast through its life: how long it stays, how it slides and fades, what shape it
 * takes and how its text is cut to the space it has. The fixture provides a shown parent and a
 * fixed motion setting, toast() attaches a view to that parent, and update() then offers it an
 * item or none. Fades and expiry run on real timers, so the tests spin the event loop until
 * settled() or a condition holds. The sequence number decides whether an item is new: the same
 * item again neither restarts its time nor brings it back after it expired.
 */
#include "UiTestSupport.h"

#include "ui/kit/DesktopMotion.h"
#include "ui/stage/ConnectToastView.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace ov::ui {
namespace {

using presentation::StageToastItem;

// With the default sequence, two calls with the same text give equal items, which is what the
// tests of a repeated offer rely on. The second field, the symbol, is left empty.
StageToastItem item(std::string text, std::int64_t sequence = 1, std::optional<std::string> hint = std::nullopt) {
    return StageToastItem{std::move(text), std::nullopt, sequence, std::move(hint)};
}

class ConnectToastViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Fixes full motion whatever the desktop is set to. The override is static and would leak
        // into later tests, so TearDown gives it back.
        DesktopMotion::overrideForTesting(false);
        parent.resize(800, 500);
        // A child widget counts as visible only when its parent is shown, and settled() depends on
        // isVisible().
        parent.show();
    }
    void TearDown() override { DesktopMotion::overrideForTesting(std::nullopt); }

    /// A toast whose time is `seconds`, attached to the test's parent.
    ConnectToastView& toast(std::optional<double> seconds) {
        auto* view = new ConnectToastView(seconds);
        view->attach(&parent);
        return *view;
    }
    // wantsVisible() changes at once while visibility and opacity follow with the animation, so
    // both must have caught up. Returns false if that does not happen before the wait ends.
    static bool settled(const ConnectToastView& view) {
        return testing::spinUntil([&] {
            return view.isVisible() == view.wantsVisible() && view.opacity() == (view.wantsVisible() ? 1 : 0);
        });
    }

    // Members are constructed in the order they are declared, so this creates the application
    // before parent, and a QWidget without an application aborts the program. SetUp would be too
    // late, since it runs after the fixture's members are constructed.
    struct ApplicationFirst {
        ApplicationFirst() { testing::offscreenApp(); }
    } application;
    QWidget parent;
};

// Seconds become whole milliseconds, so 0.75 gives 750. A finite time too long for the timer's
// int, such as 1e300, is held at INT_MAX, while infinity and negative times give no expiry at all.
// The hint matters only where the toast has no time of its own in these cases.
TEST_F(ConnectToastViewTest, TimeFollowsTheHintAndLongTimesAreClampedToTheTimer) {
    struct Case {
        const char* what;
        std::optional<double> visibleFor;
        std::optional<std::string> hint;
        std::optional<std::int64_t> expiry;
    };
    const Case cases[] = {
        {"without a hint: 2 s", std::nullopt, std::nullopt, 2000},
        {"with a hint: 5 s", std::nullopt, "Press the key", 5000},
        {"its own time", 0.75, std::nullopt, 750},
        {"a time beyond the clock's range waits as long as the timer can", 1e300, std::nullopt, INT_MAX},
        {"an infinite time never ends", std::numeric_limits<double>::infinity(), std::nullopt, std::nullopt},
        {"a negative time never ends", -3, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        auto& view = toast(c.visibleFor);
        view.update(item("Hello", 1, c.hint));
        EXPECT_EQ(view.expiryMilliseconds(), c.expiry) << c.what;
        EXPECT_TRUE(view.wantsVisible()) << c.what;
        // Removes this round's toast, and its pending expiry with it, before the next one is
        // attached to the same parent.
        delete &view;
    }
}

// One view is updated in place, so the shape must change with the item and not only at
// construction. The accessible name joins text and hint with a line break.
TEST_F(ConnectToastViewTest, ShapeFollowsTheHint) {
    auto& view = toast(std::nullopt);
    view.update(item("Connected"));
    EXPECT_TRUE(view.isCapsule());
    EXPECT_EQ(view.verticalInset(), 9);
    view.update(item("Connected", 2, "Press Escape to leave"));
    EXPECT_FALSE(view.isCapsule());
    EXPECT_EQ(view.verticalInset(), 12);
    EXPECT_EQ(view.accessibleName(), "Connected\nPress Escape to leave");
}

TEST_F(ConnectToastViewTest, SameItemAgainDoesNotRestartItsTime) {
    auto& view = toast(0.2);
    view.update(item("Hello"));
    ASSERT_TRUE(settled(view));
    // Offered again and again until its time runs out: it still ends on time.
    QElapsedTimer timer;
    timer.start();
    // The toast is offered about every 10 ms against a time of 200 ms. If each offer restarted the
    // clock it would never expire, the loop would stop only at its 3000 ms guard, and the 1500 ms
    // limit below would fail.
    while (view.wantsVisible() && timer.elapsed() < 3000) {
        view.update(item("Hello"));
        testing::offscreenApp().processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_FALSE(view.wantsVisible());
    EXPECT_LT(timer.elapsed(), 1500);
}

TEST_F(ConnectToastViewTest, ExpiredItemStaysHiddenUntilAnotherOrNoneComes) {
    auto& view = toast(0.05);
    view.update(item("Hello", 1));
    ASSERT_TRUE(testing::spinUntil([&] { return !view.wantsVisible(); }));
    // The stage keeps offering the item after its time: hidden.
    view.update(item("Hello", 1));
    EXPECT_FALSE(view.wantsVisible());
    // Another sequence number is a new toast.
    view.update(item("Hello", 2));
    EXPECT_TRUE(view.wantsVisible());
    // The second toast must have expired too, or the following steps would not show that an empty
    // update clears the memory of an expired item.
    ASSERT_TRUE(testing::spinUntil([&] { return !view.wantsVisible(); }));
    // No item clears the expired one: the same item later shows again.
    view.update(std::nullopt);
    view.update(item("Hello", 2));
    EXPECT_TRUE(view.wantsVisible());
}

TEST_F(ConnectToastViewTest, SlidesWhileFadingUnlessMotionIsReduced) {
    struct Case {
        const char* what;
        bool reduces;
        int startTop;
        int hiddenTop;
    };
    const Case cases[] = {
        {"with motion it slides in from above the top", false, ConnectToastView::hiddenTop, ConnectToastView::hiddenTop},
        {"with reduced motion it fades in place", true, ConnectToastView::shownTop, ConnectToastView::shownTop},
    };
    for (const auto& c : cases) {
        // Set before the toast is made and updated, replacing the fixture's value for this round.
        DesktopMotion::overrideForTesting(c.reduces);
        auto& view = toast(10);
        view.update(item("Hello"));
        // No events have been processed since the update, so this reads the starting position of
        // the animation: above the top with motion, already in place without it.
        EXPECT_EQ(view.topInset(), c.startTop) << c.what;
        EXPECT_EQ(view.opacity(), 0) << c.what;
        ASSERT_TRUE(settled(view)) << c.what;
        EXPECT_EQ(view.topInset(), ConnectToastView::shownTop) << c.what;
        EXPECT_EQ(view.opacity(), 1) << c.what;
        view.update(std::nullopt);
        ASSERT_TRUE(settled(view)) << c.what;
        EXPECT_FALSE(view.isVisible()) << c.what;
        EXPECT_EQ(view.topInset(), c.hiddenTop) << c.what;
        delete &view;
    }
}

TEST_F(ConnectToastViewTest, HideReversedBeforeItEndsLeavesTheToastShown) {
    auto& view = toast(10);
    view.update(item("One", 1));
    ASSERT_TRUE(settled(view));
    view.update(std::nullopt);
    // Follows the hide with no event loop in between, so the hide has been started but cannot have
    // finished.
    view.update(item("Two", 2));
    ASSERT_TRUE(settled(view));
    // The condition is never true, so this simply lets 400 ms of events pass. A leftover end of
    // the first hide would have time to fire and take the new toast away.
    testing::spinUntil([] { return false; }, 400);
    EXPECT_TRUE(view.isVisible());
    EXPECT_EQ(view.opacity(), 1);
}

// With margins of 24 on both sides, a parent 120 wide leaves 72 pixels, far less than the text
// needs, so the toast has to shrink and cut its line rather than spill out.
TEST_F(ConnectToastViewTest, NarrowParentKeepsTheToastInsideItsMargins) {
    parent.resize(120, 300);
    auto& view = toast(10);
    view.update(item("A very long toast text that does not fit a narrow tile at all"));
    ASSERT_TRUE(settled(view));
    EXPECT_GE(view.x(), 24);
    EXPECT_LE(view.geometry().right(), 120 - 24);
    EXPECT_TRUE(view.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(view.drawnText().endsWith(QChar(0x2026))) << "a line with no room is cut with an ellipsis";
}

TEST_F(ConnectToastViewTest, ALineThatFitsIsDrawnWhole) {
    // Texts whose widths fall on every fraction of a pixel, with the stage's symbols and without,
    // at the full screen's zoom and the small window's.
    const char* const texts[] = {
        "Test Computer joined", "Studio joined", "iMac joined", "Ada\u2019s MacBook Pro joined", "Mini joined",
        "Connected via Ethernet \u00b7 Highest quality", "Connected via Wi-Fi \u00b7 High quality",
        "Connected via Thunderbolt \u00b7 Medium quality", "W", "il", "Wake your computer",
    };
    const std::optional<std::string> symbols[] = {std::nullopt, "display", "laptopcomputer", "desktopcomputer", "network"};
    auto& view = toast(10);
    for (const double scale : {1.0, 0.5, 0.37}) {
        view.setScale(scale);
        // Each update takes the next number and is therefore a new toast: 11 texts with 5 symbol
        // choices use 1 to 55 at each zoom.
        std::int64_t sequence = 0;
        for (const char* text : texts) {
            for (const auto& symbol : symbols) {
                view.update(StageToastItem{text, symbol, ++sequence, std::nullopt});
                // Comparing with the whole text catches a width rounded down by a fraction of a
                // pixel, which would put an ellipsis on a line that has room.
                EXPECT_EQ(view.drawnText().toStdString(), text)
                    << "at the zoom " << scale << " with the symbol " << symbol.value_or("none");
            }
        }
    }
}

// A notice naming a computer that does not fit its tile gives up the end of the name, never its own
// words: the "joined" stays whole after the shortened name, at every zoom; a line with no name is
// cut at its end as before.
TEST_F(ConnectToastViewTest, ANarrowTileShortensTheNameAndKeepsTheWordsWhole) {
    const std::string name = "EvilSecond lineTab[31mRED]0;PWN\u2026";
    const std::string text = name + " joined";
    auto& view = toast(10);
    std::int64_t sequence = 0;
    for (const double scale : {1.0, 0.5}) {
        view.setScale(scale);
        for (const int width : {300, 360, 420}) {
            SCOPED_TRACE("zoom " + std::to_string(scale) + ", tile " + std::to_string(width));
            // The tile shrinks with the zoom, 300 becoming 150 at 0.5, so text and tile keep about
            // the same proportion and the name has to give way at both zooms.
            parent.resize(static_cast<int>(width * scale), 300);
            // The span covers the name from its start, with size() counting bytes and not
            // characters, and leaves " joined" outside the part that may be shortened.
            view.update(StageToastItem{text, "laptopcomputer", ++sequence, std::nullopt,
                                       StageToastItem::NameSpan{0, name.size()}});
            const auto drawn = view.drawnText().toStdString();
            ASSERT_TRUE(drawn.ends_with("\u2026 joined")) << drawn;
            EXPECT_LT(drawn.size(), text.size()) << drawn;
            EXPECT_TRUE(drawn.starts_with("EvilSec")) << drawn;
        }
    }
    // The zoom is still 0.5 from the last round; only the tile grows, so the line comes back whole
    // because of the room and not because of the scale.
    parent.resize(2000, 300);
    view.update(
        StageToastItem{text, "laptopcomputer", ++sequence, std::nullopt, StageToastItem::NameSpan{0, name.size()}});
    EXPECT_EQ(view.drawnText().toStdString(), text) << "where it fits, the line is whole";
}

TEST_F(ConnectToastViewTest, ToastGoneBeforeItsTimeEndsNothing) {
    auto* view = &toast(0.05);
    view->update(item("Hello"));
    // Destroyed right after the update, while its expiry of 50 ms is still pending.
    delete view;
    // The expiry ended with the toast: nothing fires into a destroyed view.
    EXPECT_FALSE(testing::spinUntil([] { return false; }, 150));
}

} // namespace
} // namespace ov::ui
