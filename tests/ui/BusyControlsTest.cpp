/*
 * Checks controls that show a spinner while work is under way, with the clock replaced by timers
 * that fire only on request. The delay reports a busy state once its wait has ended and the end of
 * it at once; the switch is driven through such a wait, while the button shows its spinner
 * immediately. Tests that need the manual clock install it as the default schedule before they
 * make a control, and the default is put back afterwards. The rest compares geometry, item lists
 * and a rendered picture, which are valid only after Qt has processed its events.
 */
#include "UiTestSupport.h"

#include "ui/controls/ConnectArrowsBadge.h"
#include "ui/controls/ConnectBusyButton.h"
#include "ui/controls/ConnectBusyDelay.h"
#include "ui/controls/ConnectBusyPopUp.h"
#include "ui/controls/ConnectBusySwitch.h"
#include "ui/kit/ConnectSpinner.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QImage>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace ov::ui::busy_controls_test {
namespace {

/// Timers the test fires by hand: a wait only ends when the test says its time has come.
struct ManualTimers {
    // Shared between the list and the cancel function, so either may outlive the other.
    struct Wait {
        std::chrono::milliseconds wait;
        std::function<void()> fire;
        bool cancelled = false;
    };
    ConnectBusyDelay::Schedule schedule() {
        // The returned function keeps a pointer to these timers, so they must live for as long as
        // anything can still schedule on it.
        return [this](std::chrono::milliseconds wait, std::function<void()> fire) -> std::function<void()> {
            waits.push_back(std::make_shared<Wait>(Wait{wait, std::move(fire)}));
            auto made = waits.back();
            // Cancelling only sets a flag. The entry stays in the list, where a test can still
            // count it and read its length.
            return [made] { made->cancelled = true; };
        };
    }
    /// Fires every wait that is still pending.
    void elapse() {
        // A copy, because a callback may schedule a new wait and grow the list during the loop.
        // Such a wait is left for the next call.
        const auto pending = waits;
        for (const auto& wait : pending) {
            // Read when the loop gets here, so a callback that ran earlier in the same pass can
            // still cancel this one.
            if (!wait->cancelled && wait->fire) {
                // Taken out and cleared before it runs, so a wait fires once even if its callback
                // calls elapse again. The explicit null is needed because a moved-from function
                // has no guaranteed state.
                auto fire = std::move(wait->fire);
                wait->fire = nullptr;
                fire();
            }
        }
    }
    std::vector<std::shared_ptr<Wait>> waits;
};

/// Every busy control made in the test waits on the manual timers.
struct ManualTimersInstalled {
    // Saves the shared default before the body replaces it. A control has to be made after this
    // object to get the manual timers.
    ManualTimersInstalled() : saved(ConnectBusyDelay::standardSchedule()) {
        testing::offscreenApp();
        ConnectBusyDelay::standardSchedule() = timers.schedule();
    }
    // Without this, the default schedule would go on pointing at timers that are about to be
    // destroyed.
    ~ManualTimersInstalled() { ConnectBusyDelay::standardSchedule() = saved; }
    ManualTimers timers;
    ConnectBusyDelay::Schedule saved;
};

TEST(ConnectBusyDelayTest, ShowsOnlyABusyStateThatOutlastsTheDelayAndEndsItAtOnce) {
    ManualTimers timers;
    std::vector<bool> shown;
    // No application object is needed here: the delay takes its schedule directly and shows its
    // state through a callback.
    ConnectBusyDelay delay([&](bool busy) { shown.push_back(busy); }, timers.schedule());

    delay.set(true);
    delay.set(true);
    ASSERT_EQ(timers.waits.size(), 1u) << "the same flag again does not restart the wait";
    EXPECT_EQ(timers.waits.front()->wait, std::chrono::milliseconds(250));
    EXPECT_TRUE(shown.empty());
    // The end is reported at once, even though the start never was, so the list holds a single
    // false.
    delay.set(false);
    EXPECT_TRUE(timers.waits.front()->cancelled);
    timers.elapse();
    EXPECT_EQ(shown, std::vector<bool>{false}) << "a short write never shows the spinner";

    // Traced: true starts a second wait and reports nothing, elapsing adds true, and the end adds
    // false. With the false from before, that makes three entries.
    delay.set(true);
    timers.elapse();
    delay.set(false);
    EXPECT_EQ(shown, (std::vector<bool>{false, true, false}));
}

TEST(ConnectBusyDelayTest, AWaitThatEndsAfterTheDelayIsGoneShowsNothing) {
    ManualTimers timers;
    int shown = 0;
    {
        // The inner scope destroys the delay while its wait is still pending. The timers and the
        // counter live on outside it, so a late call would be counted.
        ConnectBusyDelay delay([&](bool) { ++shown; }, timers.schedule());
        delay.set(true);
    }
    timers.elapse();
    EXPECT_EQ(shown, 0);
}

TEST(ConnectBusySwitchTest, DisablesItselfOnlyWhileItsSpinnerShowsAndThenTakesTheRequestedState) {
    ManualTimersInstalled installed;
    ConnectBusySwitch toggle("Encrypt connections");
    toggle.show();
    toggle.setBusy(true);
    EXPECT_FALSE(toggle.isSpinning());
    EXPECT_TRUE(toggle.control()->isEnabled()) << "still usable while waiting";
    // The spinner and the disabling come together when the wait ends, not when busy is set.
    installed.timers.elapse();
    EXPECT_TRUE(toggle.isSpinning());
    EXPECT_TRUE(toggle.spinner()->isAnimating());
    EXPECT_FALSE(toggle.control()->isEnabled());
    // The owner's wish and the spinner are separate conditions: the control is enabled only when
    // the owner allows it and nothing spins.
    toggle.setEnabledRequested(true);
    EXPECT_FALSE(toggle.control()->isEnabled()) << "a spinning switch stays disabled";
    toggle.setBusy(false);
    EXPECT_FALSE(toggle.isSpinning());
    EXPECT_TRUE(toggle.control()->isEnabled());

    // The other way round: a wish to be disabled, made before the busy time, must survive it.
    toggle.setEnabledRequested(false);
    toggle.setBusy(true);
    installed.timers.elapse();
    toggle.setBusy(false);
    EXPECT_FALSE(toggle.control()->isEnabled()) << "the owner's disabled state holds after busy";
}

TEST(ConnectBusySwitchTest, TellsAUsersToggleButNotAStateSetFromAView) {
    ManualTimersInstalled installed;
    ConnectBusySwitch toggle("Show statistics");
    std::vector<bool> changes;
    toggle.onChange = [&](bool on) { changes.push_back(on); };
    toggle.show();
    // Set from code, so no change is told. The switch is now on, which is why the first click
    // reports false and the second true.
    toggle.setOn(true);
    EXPECT_TRUE(changes.empty());
    QTest::mouseClick(toggle.control(), Qt::LeftButton);
    QTest::mouseClick(toggle.control(), Qt::LeftButton);
    EXPECT_EQ(changes, (std::vector<bool>{false, true}));
}

TEST(ConnectBusyButtonTest, ShowsItsSpinnerAtOnceBeforeTheTitleAndRefusesPressesWhileBusyOrDisabled) {
    testing::offscreenApp();
    int presses = 0;
    // Makes the same action with other flags each time. All of them share one press counter, so a
    // press that slips through in any state shows up.
    const auto action = [&](bool enabled, bool busy) {
        return presentation::TitledAction("Export Diagnostics…", enabled, busy, std::nullopt, [&] { ++presses; });
    };
    ConnectBusyButton button(action(true, false), ConnectBusyButton::Style::primary);
    button.show();
    QTest::mouseClick(button.button(), Qt::LeftButton);
    EXPECT_EQ(presses, 1);
    EXPECT_TRUE(button.button()->isDefault()) << "Return presses a primary button";
    EXPECT_EQ(button.button()->accessibleName().toStdString(), "Export Diagnostics…");

    // The spinner follows busy alone, even on a disabled button. The remaining pair, enabled and
    // idle, is checked before and after the loop.
    struct Case {
        bool enabled;
        bool busy;
        bool spins;
    };
    for (const Case& c : {Case{true, true, true}, Case{false, false, false}, Case{false, true, true}}) {
        button.update(action(c.enabled, c.busy));
        // Lets the layout settle, since the spinner's place is measured below.
        testing::offscreenApp().processEvents();
        EXPECT_FALSE(button.button()->isEnabled());
        EXPECT_EQ(button.spinner()->isVisible(), c.spins);
        // Tries both ways to press, from code and with the mouse. The counter must stay at the 1
        // from the idle press above.
        button.button()->click();
        QTest::mouseClick(button.button(), Qt::LeftButton);
        EXPECT_EQ(presses, 1) << "enabled " << c.enabled << " busy " << c.busy;
        if (c.spins) {
            EXPECT_EQ(button.button()->iconSize().width(), ConnectBusyButton::spinnerRoom()) << "room before the title";
            // A widget's geometry is relative to its parent, so this comparison relies on the
            // spinner and the inner button having the same parent.
            const QRect spinner = button.spinner()->geometry();
            EXPECT_TRUE(button.button()->geometry().contains(spinner)) << "inside the button";
            // Halving odd and even heights can round differently, hence the pixel of tolerance.
            EXPECT_NEAR(spinner.center().y(), button.button()->geometry().center().y(), 1);
        }
    }
    button.update(action(true, false));
    EXPECT_TRUE(button.button()->isEnabled());
    EXPECT_FALSE(button.spinner()->isVisible());
    EXPECT_TRUE(button.button()->icon().isNull()) << "the room goes with the spinner";
}

TEST(ConnectBusyButtonTest, KeepsItsWidthAndItsNeighboursPlaceWhenItTurnsBusy) {
    testing::offscreenApp();
    const auto action = [](const char* title, bool busy) {
        return presentation::TitledAction(title, true, busy, std::nullopt, [] {});
    };
    for (const auto style : {ConnectBusyButton::Style::standard, ConnectBusyButton::Style::primary}) {
        // A short and a long title in each of two styles give four rows. A title as short as "OK"
        // leaves little spare width for the spinner.
        for (const char* title : {"OK", "Export Diagnostics…"}) {
            QWidget row;
            auto* layout = new QHBoxLayout(&row);
            auto* button = new ConnectBusyButton(action(title, false), style);
            auto* neighbour = new ConnectBusyButton(action("Show Logs", false), ConnectBusyButton::Style::standard);
            layout->addWidget(button);
            layout->addWidget(neighbour);
            // The stretch takes the free width of the row, so both buttons stand at their natural
            // size. Without it they could share the spare space, and a button that wants more room
            // when busy might not show it.
            layout->addStretch(1);
            row.resize(600, 60);
            row.show();
            testing::offscreenApp().processEvents();
            // Measured only after the events have run; before that the layout may not have placed
            // anything.
            const QRect idle = button->geometry();
            const int neighbourX = neighbour->x();
            button->update(action(title, true));
            testing::offscreenApp().processEvents();
            EXPECT_EQ(button->geometry(), idle) << title << ": the busy button widened";
            EXPECT_EQ(neighbour->x(), neighbourX) << title << ": its neighbour moved";
            EXPECT_TRUE(button->button()->geometry().contains(button->spinner()->geometry())) << title;
            button->update(action(title, false));
            testing::offscreenApp().processEvents();
            EXPECT_EQ(button->geometry(), idle) << title << ": idle again";
        }
    }
}

TEST(ConnectBusyButtonTest, NeverGetsNarrowerThanItsMinimumLabelWidth) {
    testing::offscreenApp();
    ConnectBusyButton button(presentation::TitledAction("OK", true, false, std::nullopt, [] {}),
                             ConnectBusyButton::Style::standard, false, 120.0);
    // The same title without a minimum, so the wider size hint can come only from the 120 given
    // above.
    ConnectBusyButton plain(presentation::TitledAction("OK", true, false, std::nullopt, [] {}),
                            ConnectBusyButton::Style::standard);
    EXPECT_GE(button.button()->minimumWidth(), 120);
    EXPECT_GT(button.sizeHint().width(), plain.sizeHint().width());
}

TEST(ConnectBusyPopUpTest, ReplacesItsItemsOnlyForOtherTitlesAndIgnoresAnIndexOutsideThem) {
    ManualTimersInstalled installed;
    ConnectBusyPopUp popUp;
    int rebuilt = 0;
    // Counts removals and not insertions, so filling the empty list for the first time leaves the
    // count at 0.
    QObject::connect(popUp.control()->model(), &QAbstractItemModel::rowsRemoved, [&] { ++rebuilt; });
    const std::vector<std::string> levels{"Standard", "Detailed", "Debug"};
    popUp.setTitles(levels, 0);
    popUp.setTitles(levels, 2);
    EXPECT_EQ(rebuilt, 0) << "the same titles keep the items";
    EXPECT_EQ(popUp.control()->currentIndex(), 2);
    // Three titles allow 0 to 2, so this tries one below, one just past the end and one far
    // outside. Each must leave the choice at 2.
    for (const int outside : {-1, 3, 40}) {
        popUp.setTitles(levels, outside);
        EXPECT_EQ(popUp.control()->currentIndex(), 2) << outside;
    }
    // Other titles replace the items in one removal, and the index applies to the new list: 1 is
    // now "Debug".
    popUp.setTitles({"Standard", "Debug"}, 1);
    EXPECT_EQ(rebuilt, 1);
    EXPECT_EQ(popUp.control()->count(), 2);
    EXPECT_EQ(popUp.control()->currentIndex(), 1);

    std::vector<int> chosen;
    popUp.onChange = [&](int index) { chosen.push_back(index); };
    // Changes both the items and their number while the callback is in place, a case where a combo
    // box's own index signals could leak out as a choice.
    popUp.setTitles(levels, 1);
    EXPECT_TRUE(chosen.empty()) << "setting from a view tells nothing";
    // Qt sends this signal only when a user picks an item, so emitting it plays the part of a
    // click in the open menu.
    Q_EMIT popUp.control()->activated(2);
    EXPECT_EQ(chosen, std::vector<int>{2});
}

TEST(ConnectBusyPopUpTest, ClickingTheChevronBadgeOpensTheMenu) {
    ManualTimersInstalled installed;
    ConnectBusyPopUp popUp;
    popUp.setTitles({"Standard", "Detailed", "Debug"}, 0);
    popUp.show();
    // The badge is a widget of its own, so a click on it has to be passed on for the list to open.
    QTest::mouseClick(popUp.badge(), Qt::LeftButton);
    EXPECT_TRUE(testing::spinUntil([&] { return popUp.control()->view()->isVisible(); }));
    popUp.control()->hidePopup();
}


TEST(ConnectBusyPopUpTest, ItsMenuShowsEveryItemWholeAndTheCurrentOneReadably) {
    ManualTimersInstalled installed;
    ConnectBusyPopUp popUp;
    popUp.setTitles({"Standard", "Detailed", "Debug"}, 1);
    popUp.show();
    popUp.control()->showPopup();
    QAbstractItemView* menu = popUp.control()->view();
    // Row positions and widths can be relied on only once the list is on screen.
    ASSERT_TRUE(testing::spinUntil([&] { return menu->isVisible(); }));
    for (int row = 0; row < popUp.control()->count(); ++row) {
        const QModelIndex item = menu->model()->index(row, 0);
        const QString text = item.data().toString();
        // What the menu's items need, their padding and mark included.
        const int needed = std::max(menu->sizeHintForColumn(0), menu->fontMetrics().horizontalAdvance(text));
        EXPECT_GE(menu->visualRect(item).width(), needed) << text.toStdString() << " is cut";
        // The row's own width is not enough: a row wider than the visible area would still be cut
        // at its edge.
        EXPECT_GE(menu->viewport()->width(), needed) << text.toStdString() << " is cut";
    }
    // The current item's text against its highlight: white on light grey cannot be read.
    const QImage shot = menu->viewport()->grab().toImage();
    // Row 1 is the current item, as chosen by the index given to setTitles.
    const QRect current = menu->visualRect(menu->model()->index(1, 0));
    // Taken two pixels in from the left edge at mid-height, to meet the highlight and not the
    // text.
    const QColor back = shot.pixelColor(current.left() + 2, current.center().y());
    // Lightness runs from 0 for black to 1 for white, so this rules out the lightest quarter.
    EXPECT_LT(back.lightnessF(), 0.75) << "the current item's highlight is too light for light text: " << back.name().toStdString();
    popUp.control()->hidePopup();
}

} // namespace
} // namespace ov::ui::busy_controls_test
