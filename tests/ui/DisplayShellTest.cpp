/*
 * Checks how the display shell turns stage snapshots into windows, full screen, question panels
 * and menu items. Most tests build a ShellScene, push a StageSnapshot into it with send, and read
 * the outcome from the shell's window controllers and panels. Answers come back through callbacks
 * or are recorded on the scene's facade, whose vectors are then compared. Effects that need the
 * event loop are waited for with settle or spinUntil, so the order of showing, sending and waiting
 * matters. The last test builds no scene and drives one window controller directly.
 */
#include "UiTestSupport.h"

#include "presentation/files/FilesApprovalFacade.h"
#include "ui/kit/AnswerGuard.h"
#include "ui/shell/AppMainMenu.h"
#include "ui/shell/DisplayCoordinator.h"

#include <QAction>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace ov::ui::display_shell_test {
namespace {

using namespace testing;
using presentation::QuitOrigin;
using presentation::StageAlert;
using presentation::testing::stageWindow;

// Leaves the other fields at their defaults, so a test states only its windows and presentation. A
// test that needs a question sets desktopControlAsker on the returned snapshot before sending it.
StageSnapshot shellSnapshot(std::vector<StageWindow> windows, StagePresentation presentation) {
    StageSnapshot snapshot;
    snapshot.windows = std::move(windows);
    snapshot.presentation = presentation;
    return snapshot;
}

TEST(DisplayShellTest, StatesWhileHiddenAreNotAppliedAndShowingAppliesTheCurrentOne) {
    ShellScene scene;
    // Sent before showStage on purpose: the state reaches a hidden shell, and the empty controller
    // list below shows that no window was made for it.
    scene.send(shellSnapshot({stageWindow(1, "Studio", StagePhase::connecting())}, StagePresentation::standard));
    EXPECT_TRUE(scene.shell->windows().controllers().empty());
    // No second send follows, so the one controller and its title can only come from the snapshot
    // that arrived while the stage was hidden.
    scene.shell->showStage();
    ASSERT_EQ(scene.shell->windows().controllers().size(), 1u);
    EXPECT_EQ(scene.shell->windows().controllers()[0]->window().windowTitle().toStdString(), "Studio \u2013 Orvane");
}

TEST(DisplayShellTest, ShowingTheStageAgainBringsAStageMadeSmallBackToFullScreen) {
    ShellScene scene;
    // No snapshot has been sent, yet showing still gives one controller: the waiting stage, which
    // exists without any computer.
    scene.shell->showStage();
    ASSERT_EQ(scene.shell->windows().controllers().size(), 1u);
    auto& stage = *scene.shell->windows().controllers()[0];
    ASSERT_TRUE(spinUntil([&] { return stage.isSettledInFullScreen(); })) << "the waiting stage goes full screen";
    // The person leaves full screen (F11): without a picture the stage stays as they made it.
    stage.window().showNormal();
    // A negative wait: the predicate must stay false for the whole limit, so a passing run spends
    // all of that time here.
    ASSERT_FALSE(spinUntil([&] { return stage.isFullScreen(); }, 500)) << "the stage went back by itself";
    // A way back to the program (a second start) shows it as it was before it was made small.
    scene.shell->showStage();
    // The same call that first opened the stage must also restore it. Waiting is needed because
    // the window reaches full screen only after events have run.
    EXPECT_TRUE(spinUntil([&] { return stage.isSettledInFullScreen(); }));
}

TEST(DisplayShellTest, QuitsAreConfirmedOnlyWhenTheUserAsksAndAPictureShows) {
    ShellScene scene;
    scene.shell->showStage();
    // Collects the answers in call order, so its size tells whether a question is still open and
    // its last element tells how the latest one ended.
    std::vector<bool> answers;
    const auto record = [&](bool quits) { answers.push_back(quits); };
    scene.shell->confirmQuit(QuitOrigin::user, record);
    EXPECT_EQ(answers, std::vector<bool>{true}) << "nothing shown: quit at once";

    // A connected window is what turns a user's quit into a question. The call above ran without
    // one and was answered true straight away.
    scene.send(shellSnapshot({stageWindow(1, "Studio", StagePhase::connected())}, StagePresentation::standard));
    scene.shell->confirmQuit(QuitOrigin::user, record);
    // The second request arrives while the first question is open. Both callbacks stay waiting, so
    // the vector still holds only the one answer from before.
    scene.shell->confirmQuit(QuitOrigin::user, record);
    ASSERT_NE(scene.shell->quitPanel().dialog(), nullptr);
    EXPECT_EQ(answers.size(), 1u);
    // A log-out is not questioned, and it settles what is pending: one earlier true, two for the
    // waiting user requests and one for this call make the four expected values.
    scene.shell->confirmQuit(QuitOrigin::logOut, record);
    EXPECT_EQ(answers, (std::vector<bool>{true, true, true, true})) << "another origin answers the open question too";

    // The earlier question has been answered, so this request must open a fresh one. Its button is
    // looked up by object name, which the panel therefore has to keep.
    scene.shell->confirmQuit(QuitOrigin::user, record);
    auto* cancel = scene.shell->quitPanel().dialog()->findChild<QPushButton*>("cancelButton");
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    EXPECT_EQ(answers.back(), false);

    scene.shell->confirmQuit(QuitOrigin::user, record);
    scene.shell->closeStage();
    EXPECT_EQ(answers.back(), false) << "closing the stage answers no";
}

TEST(DisplayShellTest, KioskLogOutRetriesAfterAFailureAndKeepsYielding) {
    ShellScene scene;
    // Kiosk mode comes from the snapshot's presentation and is sent before showing, so the stage
    // already opens as a kiosk.
    scene.send(shellSnapshot({stageWindow(1, "Studio", StagePhase::connected())}, StagePresentation::kiosk));
    scene.shell->showStage();
    ASSERT_TRUE(spinUntil([&] { return scene.shell->windows().isSettledInFullScreen(); }));
    // Asserted rather than expected, because the lines after it dereference the result.
    ASSERT_TRUE(scene.shell->kiosk());
    EXPECT_EQ(scene.shell->kiosk()->dock, presentation::KioskBar::hidden);

    // The facade's reply to a log-out request: false makes the attempt fail, which must bring the
    // question back instead of dropping it.
    scene.facade.logOutAnswer = false;
    scene.shell->askToLogOut(DisplayAccountLogOutOrigin::menu);
    ASSERT_TRUE(scene.shell->logOutPanel().isShowing());
    // The bar goes from hidden to autoHide for as long as the question is open, so kiosk options
    // have to be read again after each change of state.
    EXPECT_EQ(scene.shell->kiosk()->dock, presentation::KioskBar::autoHide) << "a question is up";
    // Buttons are pressed by index, and index 0 confirms: the facade records one request. The
    // settle afterwards lets the failed reply arrive and the question reopen.
    scene.shell->logOutPanel().press(0);
    scene.settle();
    EXPECT_EQ(scene.facade.logOuts.size(), 1u);
    ASSERT_TRUE(scene.shell->logOutPanel().isShowing()) << "asked again after the failure";
    scene.facade.logOutAnswer = true;
    scene.shell->logOutPanel().press(0);
    scene.settle();
    EXPECT_EQ(scene.facade.logOuts.size(), 2u);
    // A successful reply does not end the yielding. It is checked twice, once on the shell and
    // once on the window controller, since the shell's state has to reach its windows as well.
    EXPECT_TRUE(scene.shell->yieldsForLogOut());
    EXPECT_TRUE(scene.shell->windows().controllers()[0]->yieldsToSystemPrompt());
}

TEST(DisplayShellTest, DesktopControlQuestionAnswersThroughTheViewModel) {
    ShellScene scene;
    scene.shell->showStage();
    auto snapshot = shellSnapshot({}, StagePresentation::standard);
    // The first field is the claim number that the recorded answer must carry, and the vector is
    // the 32-byte key behind the fingerprint in the text. The twin below keeps the name but
    // changes both, so the name alone must not be taken as identity.
    snapshot.desktopControlAsker = DesktopControlAsk{7, "Studio", std::vector<std::uint8_t>(32, 7), true};
    scene.send(snapshot);
    ASSERT_TRUE(scene.shell->desktopControlPanel().isShowing());
    // The first button is the grant and says so; the safe answer, the default, is the second.
    QDialog* question = scene.shell->desktopControlPanel().dialog();
    ASSERT_NE(question, nullptr);
    const auto* grant = question->findChild<QPushButton*>(QStringLiteral("alertButton0"));
    const auto* notNow = question->findChild<QPushButton*>(QStringLiteral("alertButton1"));
    // Both lookups are checked together before either button is dereferenced.
    ASSERT_TRUE(grant && notNow);
    EXPECT_EQ(grant->text().toStdString(), "Allow");
    EXPECT_EQ(notNow->text().toStdString(), "Not Now");
    EXPECT_TRUE(notNow->isDefault());
    const auto* guard = AnswerGuard::of(*question);
    ASSERT_NE(guard, nullptr) << "the question holds off hasty clicks";

    // A computer of the same name takes the claim's place: a new question, whose hold starts
    // again, and whose answer names the new claim.
    snapshot.desktopControlAsker = DesktopControlAsk{8, "Studio", std::vector<std::uint8_t>(32, 9), true};
    scene.send(snapshot);
    QDialog* twin = scene.shell->desktopControlPanel().dialog();
    ASSERT_NE(twin, nullptr);
    // Only the addresses are compared. Nothing reads the first dialog after the second send, so
    // the test does not depend on it still existing.
    EXPECT_NE(twin, question);
    ASSERT_NE(AnswerGuard::of(*twin), nullptr);
    // Read directly after the send, with no settle in between, so the new question's hold is seen
    // at its start.
    EXPECT_FALSE(AnswerGuard::of(*twin)->isOpen()) << "the twin's question takes no click at first";
    // Takes the last label found in the dialog as the message. A label added after it in the
    // dialog would be read here instead.
    const auto* message = twin->findChildren<QLabel*>().back();
    // The groups are joined by no-break spaces (U+00A0), so searching for the same digits with
    // ordinary spaces would find nothing.
    EXPECT_NE(message->text().toStdString().find("8C0C\u00A0C17A\u00A00494\u00A02CC4"), std::string::npos)
        << "the question shows the key's fingerprint";
    // Index 1 is the "Not Now" button, so the facade records false for claim 8. Comparing whole
    // one-element vectors also proves that claim 7, whose question was replaced, got no recorded
    // answer.
    scene.shell->desktopControlPanel().press(1);
    scene.settle();
    EXPECT_EQ(scene.facade.desktopAnswers, std::vector<bool>{false});
    EXPECT_EQ(scene.facade.desktopAnswerClaims, std::vector<std::int64_t>{8});
    EXPECT_FALSE(scene.shell->desktopControlPanel().isShowing());
}

/// A stage window that takes the keyboard while a question waits (a second computer's first
/// picture, a click on the stage) sends the question back on top with the keyboard, whichever of
/// the questions is open.
TEST(DisplayShellTest, AStageWindowTakingTheKeyboardGivesItBackToTheOpenQuestion) {
    ShellScene scene;
    scene.send(shellSnapshot({stageWindow(1, "Studio", StagePhase::connected())}, StagePresentation::standard));
    scene.shell->showStage();
    ASSERT_FALSE(scene.shell->windows().controllers().empty());
    QWidget& stage = scene.shell->windows().controllers()[0]->window();
    // Qt reports the focus as a QWindow, so a widget is compared through its window handle.
    const auto focusIsOn = [](QWidget& widget) { return QGuiApplication::focusWindow() == widget.windowHandle(); };

    const auto askFiles = [&] {
        // The result of the wait below is not checked here: if the dialog never appears, the
        // lambda returns null and the caller's assertion stops the test.
        scene.shell->ask(StageAlert{"Share files with Studio?", "", {"Share", "Don't Share"}, 1, 1}, [](int) {});
        // The question shows once it has stood a moment.
        spinUntil([&] { return scene.shell->filesPanel().dialog() != nullptr; });
        return scene.shell->filesPanel().dialog();
    };
    const auto askDesktopControl = [&] {
        // Repeats the connected window next to the asker, because a snapshot states the whole
        // stage. Leaving the window out would describe a stage without the computer whose window
        // the test holds by reference.
        auto snapshot = shellSnapshot({stageWindow(1, "Studio", StagePhase::connected())}, StagePresentation::standard);
        snapshot.desktopControlAsker = DesktopControlAsk{7, "Studio", std::vector<std::uint8_t>(32, 7), true};
        scene.send(snapshot);
        return scene.shell->desktopControlPanel().dialog();
    };
    // Each entry opens its own kind of question and returns its dialog, so both panels go through
    // the same steps.
    for (const auto& ask : std::vector<std::function<QDialog*()>>{askFiles, askDesktopControl}) {
        QDialog* question = ask();
        ASSERT_NE(question, nullptr);
        ASSERT_TRUE(spinUntil([&] { return focusIsOn(*question); })) << "the question takes the keyboard when it opens";

        // The stage may hold the focus only briefly before the question takes it back. Recording
        // each change proves that it did have it, which looking at the current focus window could
        // miss.
        std::vector<QWindow*> focused;
        const auto watch = QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged,
                                            [&](QWindow* window) { focused.push_back(window); });
        stage.activateWindow();
        ASSERT_TRUE(spinUntil([&] { return std::find(focused.begin(), focused.end(), stage.windowHandle()) != focused.end(); }))
            << "the stage window took the keyboard";
        EXPECT_TRUE(spinUntil([&] { return focusIsOn(*question); })) << "the question has the keyboard again";
        // The connected lambda refers to the vector of this round, so it must be disconnected
        // before that vector goes out of scope.
        QObject::disconnect(watch);
        // Cancels both panels whichever was opened, so no question from this round is left to take
        // the focus in the next one.
        scene.shell->filesPanel().cancel();
        scene.shell->desktopControlPanel().cancel();
        scene.settle();
    }
}

// Stands in for the program's about data. A test writes a new snapshot to published, and whoever
// subscribed through snapshots receives it; the update check does nothing but count.
class AboutFake final : public AboutFacade {
public:
    const AboutSnapshot& snapshot() const override { return published.value(); }
    SnapshotPublisher<AboutSnapshot> snapshots() const override { return published.publisher(); }
    void appeared() override {}
    void acknowledgementsAppeared() override {}
    // An asio awaitable starts only when it is awaited or spawned, so the count rises when the
    // executor runs it, not when the menu item is triggered.
    asio::awaitable<void> checkForUpdates() override {
        ++checks;
        co_return;
    }
    asio::awaitable<void> installUpdate() override { co_return; }
    asio::awaitable<void> openWebsite() override { co_return; }
    PublishedSnapshot<AboutSnapshot> published{AboutSnapshot{}};
    int checks = 0;
};

TEST(DisplayShellTest, CoordinatorInstallsTheMenuAndShowsTheStage) {
    ShellScene scene;
    AboutFake about;
    std::vector<std::optional<SettingsTab>> settings;
    int quits = 0;
    auto menu = std::make_shared<AppMainMenu>(about, [&](std::optional<SettingsTab> tab) { settings.push_back(tab); },
                                              [&] { ++quits; }, scene.step.executor());
    // Kept as a variable because the test later changes one field and publishes it again. The
    // first-run flow must be in it before start, as that is what keeps the stage hidden at first.
    AppCoordinatorSnapshot first;
    first.onboarding = OnboardingFlow::firstRun;
    AppCoordinatorFake app{first};
    auto coordinator = DisplayCoordinator::make({scene.shell, menu, nullptr, scene.step.executor(),
                                                 std::make_shared<NoSettingsWindow>(), OnboardingWindowHost::make({}, {}),
                                                 &app});
    coordinator->start();
    EXPECT_FALSE(scene.shell->isShown()) << "the first-run window comes first";
    scene.send(shellSnapshot({stageWindow(1, "Studio", StagePhase::connecting())}, StagePresentation::standard));
    EXPECT_TRUE(scene.shell->isShown()) << "a computer's window shows the stage anyway";

    ASSERT_NE(menu->menuBar(), nullptr);
    EXPECT_EQ(menu->menuBar()->actions().size(), 4) << "program, Edit, Window, Help";
    ASSERT_NE(menu->logOut(), nullptr);
    EXPECT_FALSE(menu->logOut()->isVisible());
    // The action list includes hidden items, so the place of the log-out item can be checked while
    // it is still invisible.
    const auto appActions = menu->menuBar()->actions()[0]->menu()->actions();
    const auto settingsAt = appActions.indexOf(menu->settingsItem());
    EXPECT_EQ(appActions.indexOf(menu->logOut()), settingsAt + 1) << "right after Settings";
    first.offersLogOut = true;
    // No settle follows: the menu must react to the published value within this call.
    app.published.setValue(first);
    EXPECT_TRUE(menu->logOut()->isVisible());

    // The update item follows the status: disabled hides it, while upToDate shows it, since one
    // can still check again.
    about.published.setValue(AboutSnapshot{AppVersion{}, UpdateStatus::disabled(), {}});
    EXPECT_FALSE(menu->checkForUpdates()->isVisible());
    about.published.setValue(AboutSnapshot{AppVersion{}, UpdateStatus::upToDate(), {}});
    EXPECT_TRUE(menu->checkForUpdates()->isVisible());
    menu->checkForUpdates()->trigger();
    // Triggering only starts the check; the count is read after the executor has had its turn.
    scene.settle();
    EXPECT_EQ(about.checks, 1);
    // The first item of the first menu opens the settings on the about tab. The vector has exactly
    // one entry, so nothing earlier in the test asked for the settings.
    menu->menuBar()->actions()[0]->menu()->actions()[0]->trigger();
    EXPECT_EQ(settings, (std::vector<std::optional<SettingsTab>>{SettingsTab::about}));
}

TEST(DisplayShellTest, RefusedFullScreenIsRetriedForAsLongAsItIsRefusedAndToldAtEachDoubling) {
    // There is no ShellScene here to set up the application, and Qt needs one before a widget can
    // be made.
    offscreenApp();
    StageWindowPresentation presentation;
    std::vector<std::string> logged;
    presentation.log = [&](const std::string& line) { logged.push_back(line); };
    auto controller = StageWindowController::make({0, 0, 400, 300}, presentation);
    // Set after make because the callback hands out the controller itself, which does not exist
    // before.
    presentation.windows = [&] { return std::vector<std::shared_ptr<StageWindowController>>{controller}; };
    for (int i = 0; i < 20; ++i) {
        // Each call reports one refused transition, without waiting for the retry in between. A
        // line is logged when the count reaches a power of two, so 20 refusals give five lines,
        // and the next would come at 32.
        controller->transitionEnded(false);
    }
    // The stage shows no computer yet: the waiting stage; refusals 1, 2, 4, 8 and 16 are told.
    EXPECT_EQ(logged, (std::vector<std::string>{
                          "the waiting stage window: leaving full screen refused once; trying again every second",
                          "the waiting stage window: leaving full screen refused 2 times in a row; trying again every second",
                          "the waiting stage window: leaving full screen refused 4 times in a row; trying again every second",
                          "the waiting stage window: leaving full screen refused 8 times in a row; trying again every second",
                          "the waiting stage window: leaving full screen refused 16 times in a row; trying again every "
                          "second"}));
    EXPECT_EQ(controller->consecutiveFailures(), 20);
    EXPECT_TRUE(controller->isRetryPending()) << "still trying after many refusals";
    // A retry is still pending here, so the controller is closed before the test's locals go away.
    controller->close();
}

} // namespace
} // namespace ov::ui::display_shell_test
