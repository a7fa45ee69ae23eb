/*
 * Drives the onboarding window through a preview facade: a test publishes a snapshot, lets the
 * queued work settle, and then reads the widgets or the intents that came back. Presses travel the
 * other way, from a button through the view model to the facade, which records them. Work runs on
 * a step executor and a manual main queue, so it advances only when a test settles the scene, and
 * the moment between a press and its answer can be observed. The tests cover layout, the footer,
 * busy states, keyboard handling, closing, and who keeps the facade alive.
 */
#include "RowTextChecks.h"
#include "UiTestSupport.h"

#include "application/onboarding/OnboardingPreviewFacade.h"
#include "core/concurrency/StepExecutor.h"
#include "text/OnboardingStepWording.h"
#include "ui/controls/ConnectBusyButton.h"
#include "ui/controls/ConnectBusySwitch.h"
#include "ui/form/ConnectFormItem.h"
#include "ui/kit/Appearance.h"
#include "ui/kit/ConnectSymbolView.h"
#include "ui/kit/ConnectViews.h"
#include "ui/settings/ConnectPermissionRow.h"
#include "ui/onboarding/ConnectOnboardingBody.h"
#include "ui/onboarding/ConnectOnboardingWindow.h"
#include "ui/onboarding/ConnectProgressDots.h"

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QKeySequence>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>

namespace ov::ui {
namespace {

using presentation::OnboardingViewModel;
using Received = OnboardingPreviewFacade::Intent;

// Builds a page within a fixed flow of four steps, with Continue allowed. Tests change single
// fields afterwards, so a new default here reaches most of them.
OnboardingSnapshot snapshotOf(OnboardingStepContent::Case content, bool canGoBack = true) {
    OnboardingSnapshot snapshot;
    snapshot.steps = {OnboardingStep::welcome, OnboardingStep::controlAndFiles, OnboardingStep::cable,
                      OnboardingStep::waiting};
    snapshot.content.value = std::move(content);
    snapshot.canGoBack = canGoBack;
    snapshot.canContinue = true;
    return snapshot;
}

// Holds everything that one window needs. The application is requested before the controller is
// made, because the controller creates widgets.
struct WindowScene {
    explicit WindowScene(OnboardingSnapshot first = snapshotOf(OnboardingStepContent::Welcome{}, false)) {
        testing::offscreenApp();
        facade = std::make_shared<OnboardingPreviewFacade>(std::move(first));
        controller = std::make_unique<ConnectOnboardingWindowController>(
            OnboardingViewModel::make(facade, {main, step.executor()}));
    }
    void settle() {
        // One queue can feed the other, so rounds go on until neither has run anything. The plus
        // matters: both sides run in each round, where a logical or would skip the second. Qt's
        // events come last, so layout sees the final state.
        while (step.runReady() + main.pump() > 0) {
        }
        testing::offscreenApp().processEvents();
    }
    void publish(OnboardingSnapshot snapshot) {
        facade->setSnapshot(std::move(snapshot));
        settle();
    }
    ConnectOnboardingView& view() const { return controller->view(); }
    // Counts from the start of the scene, as the list of intents is not cleared between steps. A
    // test that presses twice therefore expects 2, not 1 and 1.
    template <class Kind>
    std::size_t received() const {
        return static_cast<std::size_t>(std::count_if(facade->receivedIntents.begin(), facade->receivedIntents.end(),
                                                      [](const Received& r) { return std::holds_alternative<Kind>(r.value); }));
    }
    /// The column's labels, top to bottom.
    std::vector<QLabel*> columnLabels() const {
        std::vector<QLabel*> labels;
        for (auto* label : view().column().findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
            // Leaves out labels that are hidden within the column; asking relative to the column
            // makes the answer independent of whether the window is on screen.
            if (label->isVisibleTo(&view().column())) {
                labels.push_back(label);
            }
        }
        // Qt returns children in their own order, not by position. The sort needs a finished
        // layout, so show and settle have to come first.
        std::sort(labels.begin(), labels.end(), [](QLabel* a, QLabel* b) { return a->y() < b->y(); });
        return labels;
    }

    // Members are destroyed in reverse order, so the controller goes first, while the facade, the
    // queue and the executor that it was given still exist.
    StepExecutor step;
    ManualMainQueue main;
    std::shared_ptr<OnboardingPreviewFacade> facade;
    std::unique_ptr<ConnectOnboardingWindowController> controller;
};

TEST(ConnectOnboardingWindowTest, ColumnPlacesHeroTitleAndMessageByThePage) {
    struct Case {
        const char* what;
        OnboardingStepContent::Case content;
        int columnTop;
        int titleTop; // within the column
    };
    // The title's place is the height of the picture plus the gap under it: 77 + 32 = 109 on the
    // welcome page and 62 + 42 = 104 on the cable page. Without a picture the title starts at 0
    // and the column itself starts lower, at 98 instead of 84.
    const Case cases[] = {
        {"welcome: the display symbol, 77 high, 32 above the title", OnboardingStepContent::Welcome{}, 84, 77 + 32},
        {"control and files: a symbol 47 high", OnboardingControlAndFilesStep{}, 84, 47 + 32},
        {"cable: the link picture, 62 high, 42 above the title", OnboardingCableStep{}, 84, 62 + 42},
        {"role: no hero", OnboardingRoleStep{}, 98, 0},
    };
    for (const auto& c : cases) {
        WindowScene scene(snapshotOf(c.content));
        scene.controller->show(nullptr);
        scene.settle();
        EXPECT_EQ(scene.view().column().y(), c.columnTop) << c.what;
        const auto labels = scene.columnLabels();
        ASSERT_GE(labels.size(), 1u) << c.what;
        EXPECT_EQ(labels[0]->y(), c.titleTop) << c.what;
        if (labels.size() > 1) {
            // QRect::bottom() is the last row inside, hence the + 1. A title at 109 with a height
            // of 30 ends at 138, and the message starts at 138 + 1 + 12 = 151.
            EXPECT_EQ(labels[1]->y(), labels[0]->geometry().bottom() + 1 + 12) << c.what << ": 12 points to the message";
        }
        // Keeps the column clear of the footer: with its last row at 400, the footer may start at
        // 416 at the earliest.
        EXPECT_LE(scene.view().column().geometry().bottom() + 16, scene.view().footer().y()) << c.what;
    }
}

TEST(ConnectOnboardingWindowTest, FooterFollowsThePresentation) {
    WindowScene scene(snapshotOf(OnboardingWaitingStep{}));
    scene.controller->show(nullptr);
    scene.settle();
    EXPECT_FALSE(scene.view().primaryButton().isVisible()) << "the waiting page has no primary button";
    EXPECT_TRUE(scene.view().backButton().isVisible());
    EXPECT_EQ(scene.view().dots().size(), QSize(52, 7)) << "4 steps";
    // The index counts from 0, and the waiting page is the fourth of the four steps, so it is 3.
    EXPECT_EQ(scene.view().dots().progress().current, 3);

    // Publishes into the open window, so the footer has to bring back the primary button and hide
    // the back button without a new window.
    scene.publish(snapshotOf(OnboardingStepContent::DisplayAccount{}, false));
    EXPECT_TRUE(scene.view().column().findChildren<QWidget*>(Qt::FindDirectChildrenOnly).empty() ||
                scene.columnLabels().empty())
        << "the Display account page shows an empty column";
    EXPECT_TRUE(scene.view().primaryButton().isVisible());
    EXPECT_FALSE(scene.view().backButton().isVisible());

    auto none = snapshotOf(OnboardingStepContent::DisplayAccount{}, false);
    // Without steps the dots take no width but keep their height of 7.
    none.steps.clear();
    scene.publish(none);
    EXPECT_EQ(scene.view().dots().size(), QSize(0, 7));
}

TEST(ConnectOnboardingWindowTest, EqualPresentationTouchesNothing) {
    WindowScene scene(snapshotOf(OnboardingControlAndFilesStep{}));
    scene.controller->show(nullptr);
    scene.settle();
    // Equality is checked in two ways: the view's own count of rebuilds stays the same, and the
    // primary button is still the same object.
    const int rebuilds = scene.view().rebuilds();
    const auto* primary = &scene.view().primaryButton();
    // A snapshot that differs in nothing the page shows.
    auto same = snapshotOf(OnboardingControlAndFilesStep{});
    // The flow is set explicitly because the page shows nothing of it; a new snapshot alone must
    // not make the view build its widgets again.
    same.flow = OnboardingFlow::firstRun;
    scene.publish(same);
    EXPECT_EQ(scene.view().rebuilds(), rebuilds);
    EXPECT_EQ(&scene.view().primaryButton(), primary);
}

TEST(ConnectOnboardingWindowTest, ButtonsSendTheirIntentsOnceAndShowBusy) {
    WindowScene scene(snapshotOf(OnboardingControlAndFilesStep{}));
    scene.controller->show(nullptr);
    scene.settle();
    auto& primary = scene.view().primaryButton();
    ASSERT_TRUE(primary.isVisible());
    ASSERT_TRUE(primary.isEnabled());
    primary.button()->click();
    // Read before settling, while the work is still queued: the model already lists one activity,
    // although the facade has not yet seen the press.
    EXPECT_EQ(scene.view().model().activities().size(), 1u);
    // Busy at once, before the facade has answered; a second press is dropped.
    EXPECT_TRUE(primary.action().isBusy);
    // Both ways of pressing are tried while the button is busy, by click and by Return. After
    // settling, one intent in total shows that neither got through.
    primary.button()->click();
    QTest::keyClick(&scene.view(), Qt::Key_Return);
    scene.settle();
    EXPECT_EQ(scene.received<Received::GoToNextStep>(), 1u);
    // The busy state has to end with the answer, or the Return press that follows would be dropped
    // as well.
    EXPECT_FALSE(primary.action().isBusy);
    // Return presses the primary button.
    QTest::keyClick(&scene.view(), Qt::Key_Return);
    scene.settle();
    EXPECT_EQ(scene.received<Received::GoToNextStep>(), 2u);
    // The back button is tested after the primary one has finished, so no other activity is under
    // way when it is pressed.
    scene.view().backButton().button()->click();
    scene.settle();
    EXPECT_EQ(scene.received<Received::GoToPreviousStep>(), 1u);
}

TEST(ConnectOnboardingWindowTest, FileSharingSwitchSendsTheValueItMovesTo) {
    struct Case {
        bool on;
        bool sends;
    };
    // Both directions are needed: a switch that sent its present value, or one fixed value, would
    // pass at most one of them.
    for (const auto& c : {Case{true, false}, Case{false, true}}) {
        OnboardingControlAndFilesStep step;
        step.sharesFiles = c.on;
        WindowScene scene(snapshotOf(step));
        scene.controller->show(nullptr);
        scene.settle();
        EXPECT_TRUE(scene.view().findChildren<QCheckBox*>().isEmpty()) << "the settings window's switch, not a checkbox";
        std::vector<ConnectBusySwitch*> toggles;
        for (QWidget* widget : scene.view().findChildren<QWidget*>()) {
            if (auto* toggle = dynamic_cast<ConnectBusySwitch*>(widget)) {
                toggles.push_back(toggle);
            }
        }
        ASSERT_EQ(toggles.size(), 1u);
        EXPECT_EQ(toggles[0]->isOn(), c.on);
        // Clicks the control inside the busy switch, as a user would, instead of setting its state
        // from code.
        QTest::mouseClick(toggles[0]->control(), Qt::LeftButton);
        scene.settle();
        ASSERT_EQ(scene.received<Received::SetSharesFiles>(), 1u);
        // The assertion above proves that one such intent exists, so the iterator can be
        // dereferenced without a check.
        const auto it = std::find_if(scene.facade->receivedIntents.begin(), scene.facade->receivedIntents.end(),
                                     [](const Received& r) { return std::holds_alternative<Received::SetSharesFiles>(r.value); });
        // The intent carries the new value, not the old one: a switch that is on sends false.
        EXPECT_EQ(std::get<Received::SetSharesFiles>(it->value).on, c.sends);
    }
}

TEST(ConnectOnboardingWindowTest, ControlAndFilesRowsLookLikeThePermissionsPagesRows) {
    OnboardingControlAndFilesStep step;
    step.desktopControl = AccessibilityPermission::granted;
    step.sharesFiles = true;
    WindowScene scene(snapshotOf(step));
    scene.controller->show(nullptr);
    scene.settle();
    std::vector<ConnectPermissionRow*> rows;
    for (QWidget* widget : scene.view().findChildren<QWidget*>()) {
        if (auto* row = dynamic_cast<ConnectPermissionRow*>(widget)) {
            rows.push_back(row);
        }
    }
    ASSERT_EQ(rows.size(), 2u);
    // Each row sits in a form item of its own, so its local y says nothing about the order. Global
    // positions can be compared.
    std::sort(rows.begin(), rows.end(), [](auto* a, auto* b) { return a->mapToGlobal(QPoint()).y() < b->mapToGlobal(QPoint()).y(); });
    // One group with a hairline between its rows, as the Permissions page draws it.
    for (std::size_t index = 0; index < rows.size(); ++index) {
        auto* item = dynamic_cast<ConnectFormItem*>(rows[index]->parentWidget());
        ASSERT_NE(item, nullptr) << "row " << index << " is not an item of a form group";
        // The hairline belongs to the item below it: row 0 has none and row 1 has one. Both the
        // item's setting and the visible line are checked.
        EXPECT_EQ(item->showsHairline(), index > 0) << "row " << index;
        EXPECT_EQ(item->hairline()->isVisible(), index > 0) << "row " << index;
    }
    // The two captions stand at one distance under their titles, whatever the trailing view.
    const auto captionGap = [](ConnectPermissionRow* row) {
        return row->caption()->geometry().top() - row->title()->geometry().bottom();
    };
    EXPECT_EQ(captionGap(rows[0]), captionGap(rows[1]));
    // The allowed status is the Permissions page's: the filled tick before the text.
    const auto control = std::find_if(rows.begin(), rows.end(), [](ConnectPermissionRow* row) {
        return row->title()->text().toStdString() == ControlAndFilesWording::controlTitle();
    });
    ASSERT_NE(control, rows.end());
    QWidget* allowed = (*control)->trailing();
    EXPECT_FALSE(allowed->accessibleName().isEmpty());
    // The reference is made on the spot from the same text, symbol name and green, so no stored
    // picture is needed. The unique_ptr deletes it at the end of the test.
    const std::unique_ptr<QWidget> pages(
        ConnectStatusLabel::make(allowed->accessibleName().toStdString(), std::string("checkmark.circle.fill"), Appearance::green()));
    const auto tick = [](QWidget& status) -> QImage {
        const auto marks = status.findChildren<ConnectSymbolView*>();
        return marks.isEmpty() ? QImage() : marks[0]->grab().toImage();
    };
    pages->show();
    scene.settle();
    const QImage shown = tick(*allowed);
    ASSERT_FALSE(shown.isNull()) << "a mark before the text";
    // Compares the pixels of the two marks, so a difference in shape, size or colour shows up.
    EXPECT_EQ(shown, tick(*pages)) << "the tick differs from the Permissions page's";
    for (ConnectPermissionRow* row : rows) {
        const std::string title = row->title()->text().toStdString();
        const auto children = row->findChildren<QWidget*>();
        // Exactly one plate is expected in each row; both none and two fail.
        EXPECT_EQ(std::count_if(children.begin(), children.end(),
                                [](QWidget* child) { return dynamic_cast<ConnectIconPlate*>(child) != nullptr; }),
                  1)
            << title << ": no icon plate";
        // The status or control ends at the row's trailing edge, as on the Permissions page.
        const QRect trailing(row->trailing()->mapTo(row, QPoint()), row->trailing()->size());
        // The trailing view is mapped into the row's coordinates first. In a row 300 wide the last
        // column is 299, and a right edge of 298 is still accepted.
        EXPECT_GE(trailing.right(), row->width() - 2) << title << ": the status sits mid-row";
    }
}

TEST(ConnectOnboardingWindowTest, ControlAndFilesCaptionsStandAsCloseUnderTheirTitlesWhateverIsBesideThem) {
    struct Case {
        const char* what;
        AccessibilityPermission desktopControl;
    };
    // Beside desktop control, its status or the button that asks for it; beside file sharing, a switch.
    for (const Case& c : {Case{"a status and a switch", AccessibilityPermission::granted},
                          Case{"a button and a switch", AccessibilityPermission::notGranted}}) {
        SCOPED_TRACE(c.what);
        OnboardingControlAndFilesStep step;
        step.desktopControl = c.desktopControl;
        step.sharesFiles = false;
        WindowScene scene(snapshotOf(step));
        scene.controller->show(nullptr);
        scene.settle();
        // The count proves that the loop checked something: without it, a page with no rows would
        // pass.
        int rows = 0;
        for (QWidget* widget : scene.view().findChildren<QWidget*>()) {
            if (auto* row = dynamic_cast<ConnectPermissionRow*>(widget)) {
                ++rows;
                testing::expectCaptionTwoPointsUnderItsTitle(*row->title(), *row->caption(),
                                                             row->title()->text().toStdString());
            }
        }
        EXPECT_EQ(rows, 2);
    }
}

TEST(ConnectOnboardingWindowTest, ClosingReportsOnceAndKeepsTheWindow) {
    WindowScene scene;
    int closed = 0;
    // Stands for the owner's reaction to a close by the user. The lambda refers to a local, and
    // the handler is removed again further down.
    scene.controller->onClose = [&] { ++closed; };
    scene.controller->show(nullptr);
    scene.settle();
    EXPECT_TRUE(scene.controller->hasBeenPlaced());
    // Moves the window away from where the first show placed it, so the second show reveals
    // whether it places the window again.
    scene.controller->window().move(40, 30);
    // Closes the window itself, as its close button would, and this must be reported once. The
    // window is used again afterwards, so closing must not delete it.
    scene.controller->window().close();
    scene.settle();
    EXPECT_EQ(closed, 1);
    scene.controller->show(nullptr);
    scene.settle();
    EXPECT_EQ(scene.controller->window().pos(), QPoint(40, 30)) << "a later show keeps the user's place";
    // With the handler removed, closing through the controller has to work without calling an
    // empty function, and the count stays at 1.
    scene.controller->onClose = nullptr;
    scene.controller->close();
    scene.settle();
    EXPECT_EQ(closed, 1);
}

TEST(ConnectOnboardingWindowTest, StepIsReportedWhileTheWindowIsOnScreen) {
    WindowScene scene;
    // Settling before the first show proves that creating the window does not report a step by
    // itself.
    scene.settle();
    EXPECT_EQ(scene.received<Received::Appeared>(), 0u);
    scene.controller->show(nullptr);
    scene.settle();
    EXPECT_EQ(scene.received<Received::Appeared>(), 1u);
    // Close and show follow each other without settling between them, and the new showing still
    // has to be reported, which makes 2.
    scene.controller->close();
    scene.controller->show(nullptr);
    scene.settle();
    EXPECT_EQ(scene.received<Received::Appeared>(), 2u);
}

TEST(ConnectOnboardingWindowTest, TallPageNeverRunsOverTheFooter) {
    OnboardingWaitingStep step;
    // The note and the denied network access add content to the waiting page, which makes its
    // column taller.
    step.opensAtLoginNote = true;
    step.localNetwork = LocalNetworkAccess::denied;
    WindowScene scene(snapshotOf(step));
    scene.controller->show(nullptr);
    scene.settle();
    EXPECT_LE(scene.view().column().geometry().bottom() + 16, scene.view().footer().y());
    const auto widgets = scene.view().findChildren<QWidget*>();
    // One attention box is expected in the whole view, so the extra content is really there while
    // the height is checked.
    EXPECT_EQ(std::count_if(widgets.begin(), widgets.end(), [](QWidget* w) { return dynamic_cast<ConnectAttentionBox*>(w); }), 1);
}

TEST(ConnectOnboardingWindowTest, FacadeGoneWhileTheWindowIsOpenChangesNothing) {
    WindowScene scene(snapshotOf(OnboardingControlAndFilesStep{}));
    scene.controller->show(nullptr);
    scene.settle();
    // A weak pointer watches the facade without keeping it alive, so what is left after the reset
    // belongs to the window's side.
    std::weak_ptr<OnboardingPreviewFacade> facade = scene.facade;
    // From here on the scene's received() must not be called, as it reads through the pointer that
    // was just emptied.
    scene.facade.reset();
    // The window's model still holds the facade: presses still reach it.
    scene.view().primaryButton().button()->click();
    scene.settle();
    ASSERT_FALSE(facade.expired());
    // Two intents: the step reported when the window appeared, and the press of the primary
    // button.
    EXPECT_EQ(facade.lock()->receivedIntents.size(), 2u);
    // Destroying the controller gives up the window's hold on the facade. Settling afterwards lets
    // queued work finish, which could still hold a reference.
    scene.controller.reset();
    scene.settle();
    EXPECT_TRUE(facade.expired());
}

} // namespace
} // namespace ov::ui

namespace ov::ui {
namespace {

// Runs the cable page twice, with Continue able to act and not. In both runs Return must leave the
// network alone, even while the network's button has the focus.
TEST(ConnectOnboardingWindowKeysTest, ReturnPressesTheCablePagesDefaultButtonAndOnlyThat) {
    // With a cable Continue can act; without one it waits, and the network is chosen only by
    // pressing its own button.
    for (const bool canContinue : {true, false}) {
        SCOPED_TRACE(canContinue ? "Continue can act" : "Continue waits");
        auto snapshot = snapshotOf(OnboardingCableStep{CableState::noThunderboltHardware(), {}});
        // Overrides the helper's default of true; this flag decides whether the primary button can
        // act.
        snapshot.canContinue = canContinue;
        WindowScene scene(snapshot);
        scene.controller->show(nullptr);
        scene.settle();
        // A QPointer becomes null when its button is deleted, so a page that is built again cannot
        // leave a dangling pointer here.
        QPointer<QPushButton> primary = scene.view().primaryButton().button();
        ASSERT_EQ(scene.view().primaryButton().action().isActionable(), canContinue);
        QPointer<QPushButton> network = [&]() -> QPushButton* {
            // The busy button declares no meta-object of its own, so Qt's lookup by type would take
            // every widget for one: each child is asked for what it is.
            for (auto* child : scene.view().column().findChildren<QWidget*>()) {
                auto* button = dynamic_cast<ConnectBusyButton*>(child);
                // The style tells the network's button from the others: it is the visible one
                // drawn as a link.
                if (button != nullptr && button->isVisible() && button->style() == ConnectBusyButton::Style::link) {
                    return button->button();
                }
            }
            return nullptr;
        }();
        ASSERT_NE(network, nullptr) << "no way to the network on the page";
        // Wherever the focus rests, the default button is drawn as the default, and only it; the
        // focus on the network's button last (Return on Continue moves to the next page).
        for (QPushButton* focused : {network.data(), primary.data()}) {
            // In a dialog Qt can pass the default role to a push button that gets the focus.
            // Trying both buttons shows that the role stays with Continue.
            focused->setFocus(Qt::TabFocusReason);
            scene.settle();
            EXPECT_TRUE(primary->isDefault()) << "Continue is not drawn as the default button";
            EXPECT_FALSE(network->isDefault());
        }
        // The loop ended on Continue, so the focus is put back on the network's button, where a
        // Return taken by the focused button would show.
        network->setFocus(Qt::TabFocusReason);
        QTest::keyClick(&scene.view(), Qt::Key_Return);
        scene.settle();
        EXPECT_EQ(scene.received<Received::UseNetworkInstead>(), 0u) << "Return took the network";
        // Return goes to the default button or nowhere: 1 step forward when Continue can act, and
        // 0 when it waits.
        EXPECT_EQ(scene.received<Received::GoToNextStep>(), canContinue ? 1u : 0u);
        // The pointer is tested again because the network's button may have been deleted while the
        // scene settled.
        if (!canContinue && network) {
            // The network's own button still answers the keyboard: Space presses the focused button.
            QTest::keyClick(network, Qt::Key_Space);
            scene.settle();
            EXPECT_EQ(scene.received<Received::UseNetworkInstead>(), 1u);
        }
    }
}

TEST(ConnectOnboardingWindowKeysTest, EscapeAndCtrlWCloseTheWindowAsTheUsersClose) {
    WindowScene scene;
    int closed = 0;
    // Counts closes reported as the user's own; both keys have to take that path and not just hide
    // the window.
    scene.controller->onClose = [&] { ++closed; };
    const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[]{{Qt::Key_Escape, Qt::NoModifier},
                                                            {Qt::Key_W, Qt::ControlModifier}};
    int expected = 0;
    for (const auto& [key, modifiers] : keys) {
        SCOPED_TRACE(QKeySequence(static_cast<int>(modifiers) | key).toString().toStdString());
        // The same window is shown again for the second key, so that key also proves that the
        // window still works after being closed.
        scene.controller->show(nullptr);
        scene.settle();
        ASSERT_TRUE(scene.controller->window().isVisible());
        // Sends the key where a typed one would arrive, at the focused widget, or at the window
        // when nothing has the focus.
        QWidget* focused = scene.controller->window().focusWidget();
        QTest::keyClick(focused ? focused : &scene.controller->window(), key, modifiers);
        scene.settle();
        EXPECT_FALSE(scene.controller->window().isVisible()) << "the window stays open";
        // The expected count rises with each key, 1 after Escape and 2 after Ctrl+W, so a close
        // reported twice fails as well as one not reported.
        EXPECT_EQ(closed, ++expected) << "the close is not reported as the user's";
    }
}

} // namespace
} // namespace ov::ui
