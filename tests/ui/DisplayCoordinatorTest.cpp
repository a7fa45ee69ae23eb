/*
 * Checks how the display coordinator turns application and stage snapshots into windows:
 * onboarding, the stage, the settings and the program menu. CoordinatorScene joins the
 * coordinator, the onboarding host and the shell to a fake application facade and to windows that
 * write into a journal. A test calls start(), then publishes an application snapshot or sends a
 * stage one, lets queued work settle, and compares the journal and what is shown. The journal's
 * order counts: an old onboarding window has to be closed and released before the next is shown.
 * After stop() further snapshots must have no effect.
 */
#include "UiTestSupport.h"

#include "ui/shell/AppMainMenu.h"
#include "text/MenuWording.h"
#include "text/OnboardingWording.h"
#include "text/StageWording.h"
#include "ui/shell/DisplayCoordinator.h"

#include <QAction>
#include <QMenu>
#include <QApplication>
#include <QMenuBar>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ov::ui::display_coordinator_test {
namespace {

using namespace testing;
using presentation::testing::stageWindow;

/// An onboarding window that writes what is done to it into a shared journal.
class JournalOnboardingWindow final : public OnboardingPresenting {
public:
    // The number tells the windows apart in the journal, as in "show 2". The journal is held by
    // reference and has to outlive the window.
    JournalOnboardingWindow(int number, std::vector<std::string>& journal) : number_(number), journal_(journal) {}
    void show(QScreen*) override { journal_.push_back("show " + std::to_string(number_)); }
    void close() override {
        journal_.push_back("close " + std::to_string(number_));
        // A real window reports its own closing too; the host must not take it for the user's.
        if (onClose) {
            onClose();
        }
    }
    // Plays the person closing the window. It runs the same onClose as close() but writes no
    // "close" line, so a journal holding just "user closed" shows that the host took it as the
    // user's act.
    void userCloses() {
        if (onClose) {
            onClose();
        }
    }

private:
    int number_;
    std::vector<std::string>& journal_;
};

// Records each request to open the settings. An entry of nullopt means they were opened with no
// particular tab; an empty list means they were not opened at all.
class JournalSettings final : public SettingsPresenting {
public:
    void show(std::optional<SettingsTab> tab, QScreen*) override { shown.push_back(tab); }
    void close() override { ++closes; }
    std::vector<std::optional<SettingsTab>> shown;
    int closes = 0;
};

// Exists because the main menu needs an About facade to be built. Its actions finish at once and
// its snapshot stays at the default.
class MenuAboutFake final : public AboutFacade {
public:
    const AboutSnapshot& snapshot() const override { return published.value(); }
    SnapshotPublisher<AboutSnapshot> snapshots() const override { return published.publisher(); }
    void appeared() override {}
    void acknowledgementsAppeared() override {}
    asio::awaitable<void> checkForUpdates() override { co_return; }
    asio::awaitable<void> installUpdate() override { co_return; }
    asio::awaitable<void> openWebsite() override { co_return; }
    PublishedSnapshot<AboutSnapshot> published{AboutSnapshot{}};
};

// Builds the snapshot of a display. Raising requests while the flow stays the same asks for the
// open onboarding window to come forward again; a null flow means that no onboarding is under way.
AppCoordinatorSnapshot appSnapshotOf(std::optional<OnboardingFlow> flow = std::nullopt, std::int64_t requests = 0,
                                       bool offersLogOut = false) {
    AppCoordinatorSnapshot snapshot;
    snapshot.role = Role::display;
    snapshot.onboarding = flow;
    snapshot.onboardingRequests = requests;
    snapshot.offersLogOut = offersLogOut;
    return snapshot;
}

// A stage with one computer's window. The same number and name are used on each call, so sending
// it again with another phase changes the existing window instead of adding a second.
StageSnapshot computersOnStage(StagePhase phase) {
    StageSnapshot snapshot;
    snapshot.windows = {stageWindow(1, "Studio", phase)};
    return snapshot;
}

/// A coordinator over a shell scene, a fake application coordinator and journalled windows.
struct CoordinatorScene {
    // Wires everything but does not start the coordinator, so a test can choose the moment. The
    // first snapshot is already in the fake by then, and start() reads it from there.
    explicit CoordinatorScene(AppCoordinatorSnapshot first = appSnapshotOf(), bool withMenu = false)
        : app(std::move(first)) {
        // The host gets three callbacks: one that makes a window, one for a closing by the user
        // and one for letting the window go. The last two write to the same journal as the
        // windows, which makes their order relative to "show" and "close" visible.
        host = OnboardingWindowHost::make(
            [this] {
                // The counter is raised before use, so the first window is number 1. The scene
                // keeps its own reference to each window, and a test can still act on one the host
                // has dropped.
                auto window = std::make_shared<JournalOnboardingWindow>(++made, journal);
                windows.push_back(window);
                return window;
            },
            [this] { journal.push_back("user closed"); }, [this] { journal.push_back("released"); });
        if (withMenu) {
            menu = std::make_shared<AppMainMenu>(about, [](std::optional<SettingsTab>) {}, [] {}, shell.step.executor());
        }
        coordinator = DisplayCoordinator::make(
            {shell.shell, menu, nullptr, shell.step.executor(), settings, host, &app});
    }
    // Ends the following while the facade, the shell and the journal still exist.
    ~CoordinatorScene() { coordinator->stop(); }
    // Settling runs the work queued by the new value, so its effects can be checked as soon as
    // this returns.
    void publish(AppCoordinatorSnapshot snapshot) {
        app.published.setValue(std::move(snapshot));
        shell.settle();
    }

    // The order of the members matters: they are destroyed from the bottom up, so the coordinator,
    // menu and host go before the journal, facades and shell they refer to.
    ShellScene shell;
    AppCoordinatorFake app;
    MenuAboutFake about;
    std::vector<std::string> journal;
    std::vector<std::shared_ptr<JournalOnboardingWindow>> windows;
    int made = 0;
    std::shared_ptr<JournalSettings> settings = std::make_shared<JournalSettings>();
    std::shared_ptr<OnboardingWindowHost> host;
    std::shared_ptr<AppMainMenu> menu;
    std::shared_ptr<DisplayCoordinator> coordinator;
};

TEST(DisplayCoordinatorTest, WithoutOnboardingTheFirstSnapshotShowsTheStageInsideStart) {
    CoordinatorScene scene;
    scene.coordinator->start();
    // Nothing is settled between start() and this check, so the stage has to be shown within the
    // call itself.
    EXPECT_TRUE(scene.shell.shell->isShown()) << "before any stage snapshot arrives";
    EXPECT_FALSE(scene.host->isOpen());
    EXPECT_TRUE(scene.journal.empty());
}

TEST(DisplayCoordinatorTest, OnboardingComesFirstUntilAComputerHasAWindow) {
    CoordinatorScene scene(appSnapshotOf(OnboardingFlow::firstRun));
    scene.coordinator->start();
    EXPECT_FALSE(scene.shell.shell->isShown());
    EXPECT_TRUE(scene.host->isOpen());
    EXPECT_EQ(scene.journal, (std::vector<std::string>{"show 1"}));

    // A computer's window is reason enough to show the stage, even while a first run is open
    // beside it.
    scene.shell.send(computersOnStage(StagePhase::connecting()));
    EXPECT_TRUE(scene.shell.shell->isShown()) << "a computer's window shows the stage during onboarding";
    EXPECT_TRUE(scene.host->isOpen()) << "onboarding goes on";

    // Takes away the computer's window first and the flow second, so neither reason for the
    // earlier change is left and the stage has to stay by itself.
    scene.shell.send(StageSnapshot{});
    scene.publish(appSnapshotOf());
    EXPECT_TRUE(scene.shell.shell->isShown()) << "once shown the stage stays";
    // The fake window reports its own closing from close(), yet no "user closed" stands here: the
    // host tells its own closing from the person's.
    EXPECT_EQ(scene.journal, (std::vector<std::string>{"show 1", "close 1", "released"}));
}

TEST(DisplayCoordinatorTest, OnboardingWindowFollowsTheFlowAndItsRequests) {
    CoordinatorScene scene;
    scene.coordinator->start();
    // One published snapshot and what it alone should add to the journal, which is cleared before
    // each step.
    struct Step {
        std::optional<OnboardingFlow> flow;
        std::int64_t requests;
        std::vector<std::string> journal;
        const char* why;
    };
    // Both the flow and the request count are compared with the step before. Going from 0 to 1
    // within the first run shows window 1 again; changing the flow at an unchanged count of 1
    // replaces it with window 2; a count of 2 without a flow does nothing.
    const std::vector<Step> steps{
        {OnboardingFlow::firstRun, 0, {"show 1"}, "a flow begins: a window is made and shown"},
        {OnboardingFlow::firstRun, 1, {"show 1"}, "asked again: the same window comes forward"},
        {OnboardingFlow::firstRun, 1, {}, "nothing new: nothing happens"},
        {OnboardingFlow::addDisplay, 1, {"close 1", "released", "show 2"}, "another flow: a new window"},
        {std::nullopt, 1, {"close 2", "released"}, "no flow: the window closes"},
        {std::nullopt, 2, {}, "still no flow: nothing more"},
    };
    for (const auto& step : steps) {
        scene.journal.clear();
        scene.publish(appSnapshotOf(step.flow, step.requests));
        EXPECT_EQ(scene.journal, step.journal) << step.why;
        EXPECT_EQ(scene.host->isOpen(), step.flow.has_value()) << step.why;
    }
    // Two flows made two windows; the repeated request made none.
    EXPECT_EQ(scene.made, 2);
}

TEST(DisplayCoordinatorTest, UserClosingTheOnboardingWindowOnlyReportsIt) {
    CoordinatorScene scene(appSnapshotOf(OnboardingFlow::firstRun));
    scene.coordinator->start();
    ASSERT_EQ(scene.windows.size(), 1u);
    // Kept for its identity, to show that reopening brings back this very window and not a new
    // one.
    auto* first = scene.host->window();
    scene.windows[0]->userCloses();
    EXPECT_EQ(scene.journal, (std::vector<std::string>{"show 1", "user closed"}));
    // The host counts as open although the person closed the window: the flow has not ended, and
    // the window is kept for reopening.
    EXPECT_TRUE(scene.host->isOpen());

    scene.coordinator->reopen();
    EXPECT_EQ(scene.host->window(), first) << "the same window comes back";
    EXPECT_EQ(scene.made, 1);
    EXPECT_EQ(scene.journal.back(), "show 1");

    // A window the host has let go of reports nothing more.
    auto dropped = scene.windows[0];
    // The flow ends, so the host closes its window and lets it go. The journal is cleared
    // afterwards, leaving just what the late closing might add.
    scene.publish(appSnapshotOf());
    scene.journal.clear();
    dropped->userCloses();
    EXPECT_TRUE(scene.journal.empty());
}

TEST(DisplayCoordinatorTest, ClosingTheFirstRunsWindowUncoversAStageThatSaysWhatIsLeftToDo) {
    // An empty action means that the waiting screen is expected to carry no button.
    struct Case {
        bool holdsAdvertising;
        std::string title;
        std::optional<std::string> action;
        const char* why;
    };
    const Case cases[] = {
        {true, StageWording::setUpUnfinishedTitle(), StageWording::continueSetUpTitle(),
         "before its cable step nothing can find the display: set-up is offered, not waiting"},
        {false, OnboardingWording::waitingTitle(), std::nullopt, "from its cable step on: the waiting screen"},
    };
    for (const auto& c : cases) {
        auto first = appSnapshotOf(OnboardingFlow::firstRun);
        first.onboardingHoldsAdvertising = c.holdsAdvertising;
        CoordinatorScene scene(first);
        scene.coordinator->start();
        // Even with a stage snapshot in hand the stage stays covered, because an empty one holds
        // no computer's window that would call for it.
        scene.shell.send(StageSnapshot{});
        EXPECT_FALSE(scene.shell.shell->isShown()) << c.why << ": the first run's window stands alone";
        scene.windows[0]->userCloses();
        ASSERT_TRUE(scene.shell.shell->isShown()) << c.why << ": closing it uncovers the stage";
        const auto& waiting = scene.shell.shell->viewModel().state().waiting;
        EXPECT_EQ(waiting.title, c.title) << c.why;
        // Both the notice and its action may be absent. Either case becomes an empty optional,
        // which can be compared with the expected one directly.
        const auto shownAction = waiting.notice && waiting.notice->action
                                     ? std::optional<std::string>(waiting.notice->action->title)
                                     : std::nullopt;
        EXPECT_EQ(shownAction, c.action) << c.why;
        // Without a button there is nothing to press, so the second case ends here.
        if (!c.action) {
            continue;
        }
        // The button brings the same window back where it was; the stage stays behind it.
        scene.journal.clear();
        // Sends the request the button carries, as pressing it would, so the way from the waiting
        // screen back to the onboarding window is covered as well.
        scene.shell.shell->viewModel().trigger(waiting.notice->action->request);
        scene.shell.settle();
        EXPECT_EQ(scene.journal, (std::vector<std::string>{"show 1"})) << c.why;
        EXPECT_EQ(scene.made, 1);
        // Showing the window again also takes back the mark that the person had closed it.
        EXPECT_FALSE(scene.host->wasClosedByUser());
        EXPECT_TRUE(scene.shell.shell->isShown());
        // Once the cable step lets computers find the display, the stage waits for them.
        first.onboardingHoldsAdvertising = false;
        scene.publish(first);
        EXPECT_EQ(scene.shell.shell->viewModel().state().waiting.title, OnboardingWording::waitingTitle());
    }
}

TEST(DisplayCoordinatorTest, ReopenGoesWhereTheSnapshotSays) {
    struct Case {
        std::optional<Role> role;
        std::optional<OnboardingFlow> flow;
        bool onboardingShown;
        bool settingsShown;
    };
    // A flow goes first; without one a display returns to its stage, while a computer, or a
    // program with no role yet, gets the settings.
    const std::vector<Case> cases{
        {Role::display, OnboardingFlow::firstRun, true, false},
        {Role::display, std::nullopt, false, false},
        {Role::computer, std::nullopt, false, true},
        {std::nullopt, std::nullopt, false, true},
    };
    for (const auto& c : cases) {
        AppCoordinatorSnapshot snapshot = appSnapshotOf(c.flow);
        snapshot.role = c.role;
        CoordinatorScene scene(snapshot);
        scene.coordinator->start();
        // start() may already have shown the stage or an onboarding window. Closing the one and
        // clearing the journal of the other leaves what reopen() does by itself.
        scene.shell.shell->closeStage();
        scene.journal.clear();
        scene.coordinator->reopen();
        EXPECT_EQ(!scene.journal.empty(), c.onboardingShown);
        // The inner braces matter: a list with one nullopt is one opening without a tab, while the
        // empty list is no opening.
        EXPECT_EQ(scene.settings->shown, c.settingsShown ? std::vector<std::optional<SettingsTab>>{std::nullopt}
                                                         : std::vector<std::optional<SettingsTab>>{});
        const bool stageShown = !c.onboardingShown && !c.settingsShown;
        EXPECT_EQ(scene.shell.shell->isShown(), stageShown);
    }
}

TEST(DisplayCoordinatorTest, LogOutItemFollowsTheSnapshotAndThePicture) {
    CoordinatorScene scene(appSnapshotOf(), true);
    scene.coordinator->start();
    QAction* logOut = scene.menu->logOut();
    ASSERT_NE(logOut, nullptr);
    EXPECT_FALSE(logOut->isVisible());
    // Whether the item is visible follows the published snapshot at once, with no need to open the
    // menu.
    scene.publish(appSnapshotOf(std::nullopt, 0, true));
    EXPECT_TRUE(logOut->isVisible());

    QMenu* appMenu = scene.menu->menuBar()->actions()[0]->menu();
    // Stands for opening the menu, which is when the item's enabled state is brought up to date;
    // the signal is sent by hand so that no popup has to appear. It is sent again after the stage
    // changes.
    Q_EMIT appMenu->aboutToShow();
    EXPECT_TRUE(logOut->isEnabled()) << "the waiting screen shows no picture";
    scene.shell.send(computersOnStage(StagePhase::connected()));
    Q_EMIT appMenu->aboutToShow();
    EXPECT_FALSE(logOut->isEnabled()) << "a computer's picture is on the stage";

    scene.publish(appSnapshotOf(std::nullopt, 0, false));
    EXPECT_FALSE(logOut->isVisible());
}

TEST(DisplayCoordinatorTest, StopClosesEverythingAndStopsFollowing) {
    CoordinatorScene scene(appSnapshotOf(OnboardingFlow::firstRun));
    scene.coordinator->start();
    // Brings up the stage beside the onboarding window, so that stop() has both to close.
    scene.shell.send(computersOnStage(StagePhase::connecting()));
    ASSERT_TRUE(scene.shell.shell->isShown());
    scene.journal.clear();
    // The scene's destructor calls stop() once more, so it has to bear being called twice.
    scene.coordinator->stop();
    EXPECT_EQ(scene.journal, (std::vector<std::string>{"close 1", "released"}));
    EXPECT_EQ(scene.settings->closes, 1);
    EXPECT_FALSE(scene.shell.shell->isShown());

    scene.journal.clear();
    // A different flow would normally make and show window 2, so an empty journal proves that the
    // snapshot went unheard.
    scene.publish(appSnapshotOf(OnboardingFlow::addDisplay));
    EXPECT_TRUE(scene.journal.empty()) << "no longer following";
}

TEST(DisplayCoordinatorTest, ACoordinatorFacadeThatComesLaterIsFollowedAtOnce) {
    ShellScene shell;
    // The request count already stands at 3 when the facade arrives. It must lead to a single
    // "show 1", as earlier requests are not replayed.
    AppCoordinatorFake app{appSnapshotOf(OnboardingFlow::firstRun, 3)};
    std::vector<std::string> journal;
    // The callback for a closing by the user is left empty and the one for the release is not
    // given, so the host has to work without them.
    auto host = OnboardingWindowHost::make(
        [&journal] { return std::make_shared<JournalOnboardingWindow>(1, journal); }, {});
    // The facade at the end of the list is left out, which makes it null until follow() supplies
    // one.
    auto coordinator = DisplayCoordinator::make(
        {shell.shell, nullptr, nullptr, shell.step.executor(), std::make_shared<NoSettingsWindow>(), host});
    coordinator->start();
    EXPECT_FALSE(shell.shell->isShown()) << "no coordinator yet: no one knows whether a first run opens";
    coordinator->follow(app);
    // Checked without settling: follow() has to take over the facade's present snapshot before it
    // returns.
    EXPECT_EQ(coordinator->current(), app.snapshot());
    EXPECT_TRUE(host->isOpen());
    EXPECT_EQ(journal, (std::vector<std::string>{"show 1"}));
    EXPECT_FALSE(shell.shell->isShown()) << "the first run's window stands alone";
    // The next coordinator uses the same shell and host, so this one has to close its windows and
    // let go first.
    coordinator->stop();

    // A returning user's coordinator opens no flow: the stage shows as it comes.
    AppCoordinatorFake returning{appSnapshotOf()};
    auto later = DisplayCoordinator::make(
        {shell.shell, nullptr, nullptr, shell.step.executor(), std::make_shared<NoSettingsWindow>(), host});
    later->start();
    // The stage stays hidden until a facade shows that no first run is due; follow() below settles
    // that and shows it.
    EXPECT_FALSE(shell.shell->isShown());
    later->follow(returning);
    EXPECT_TRUE(shell.shell->isShown());
    later->stop();
}

/// The titles of a menu's items that show, separators left out.
std::vector<std::string> shownTitles(const QMenu& menu) {
    std::vector<std::string> titles;
    for (const QAction* action : menu.actions()) {
        // Hidden items have to be left out as well: the log-out item stays in the menu's list of
        // actions even when it is not offered.
        if (!action->isSeparator() && action->isVisible()) {
            titles.push_back(action->text().toStdString());
        }
    }
    return titles;
}

TEST(DisplayCoordinatorTest, ARightClickOnAStageWindowOpensTheProgramMenu) {
    // On the waiting screen and on a computer's message screen alike.
    for (const StageSnapshot& stage : {StageSnapshot{}, computersOnStage(StagePhase::connecting())}) {
        CoordinatorScene scene(appSnapshotOf(), true);
        scene.coordinator->start();
        scene.shell.send(stage);
        // Stops the test before the first controller is taken from an empty list.
        ASSERT_FALSE(scene.shell.shell->windows().controllers().empty());
        QWidget& window = scene.shell.shell->windows().controllers()[0]->window();
        // At 800 by 600 the click at (400, 300) lands in the middle of the window. It has to be
        // shown first, as the click goes to its native window handle.
        window.resize(800, 600);
        window.show();
        scene.shell.settle();
        QTest::mouseClick(window.windowHandle(), Qt::RightButton, Qt::NoModifier, QPoint(400, 300));
        scene.shell.settle();
        QWidget* popup = QApplication::activePopupWidget();
        ASSERT_NE(popup, nullptr) << "a menu opened";
        EXPECT_EQ(popup, scene.menu->applicationMenu());
        using namespace MenuWording;
        // No log-out title is expected, because the scene's snapshot does not offer it.
        EXPECT_EQ(shownTitles(*scene.menu->applicationMenu()),
                  (std::vector<std::string>{aboutTitle(), checkForUpdatesTitle(), settingsTitle(), hideTitle(),
                                            showAllTitle(), quitTitle()}));
        // An open popup would still be the active one in the next round and would take its click.
        popup->close();
        scene.shell.settle();
    }
}

TEST(DisplayCoordinatorTest, OpenedAgainAfterHideTheProgramShowsEveryWindowItHid) {
    struct Case {
        const char* what;
        std::optional<OnboardingFlow> flow;
    };
    // With an open flow, reopening leads to the onboarding window instead of the stage. Both
    // destinations have to bring back the other hidden windows too.
    const Case cases[] = {
        {"the stage is the destination", std::nullopt},
        {"an onboarding flow is open", OnboardingFlow::firstRun},
    };
    for (const auto& c : cases) {
        CoordinatorScene scene(appSnapshotOf(c.flow), true);
        scene.coordinator->start();
        scene.shell.send(computersOnStage(StagePhase::connecting()));
        ASSERT_TRUE(scene.shell.shell->isShown()) << c.what;
        QWidget& stage = scene.shell.shell->windows().controllers()[0]->window();
        QWidget settings;  // another window of the program, such as the settings, with the keyboard
        settings.resize(300, 200);
        settings.show();
        scene.shell.settle();
        settings.activateWindow();
        // Activation arrives through the event loop, so it is awaited. Without it there would be
        // no known window to give the keyboard back to.
        ASSERT_TRUE(spinUntil([&] { return QApplication::activeWindow() == &settings; })) << c.what;
        AppMainMenu::hideAll();
        scene.shell.settle();
        // Makes sure that both windows really were hidden, or the checks after reopen() would
        // prove nothing.
        ASSERT_TRUE(stage.isMinimized()) << c.what;
        ASSERT_TRUE(settings.isMinimized()) << c.what;

        scene.coordinator->reopen();  // what a second start asks of the running copy
        scene.shell.settle();
        EXPECT_FALSE(stage.isMinimized()) << c.what << ": the stage window is back";
        EXPECT_FALSE(settings.isMinimized()) << c.what << ": so is every other window";
        // Restoring several windows can leave any of them active, so it is not enough that all are
        // back: the one that was active before the hiding has to end up active.
        EXPECT_TRUE(spinUntil([&] { return QApplication::activeWindow() == &settings; }))
            << c.what << ": the window that had the keyboard has it again, on top";
    }
}

TEST(DisplayCoordinatorTest, OpenedAgainTheProgramLeavesTheWindowThePersonWorksInInFront) {
    CoordinatorScene scene(appSnapshotOf(), true);
    scene.coordinator->start();
    scene.shell.send(computersOnStage(StagePhase::connected()));
    ASSERT_TRUE(scene.shell.shell->isShown());
    QWidget& stage = scene.shell.shell->windows().controllers()[0]->window();
    QWidget settings;  // the settings window, say, open over the computer's picture with the keyboard
    settings.resize(300, 200);
    settings.show();
    scene.shell.settle();
    settings.activateWindow();
    ASSERT_TRUE(spinUntil([&] { return QApplication::activeWindow() == &settings; }));

    scene.coordinator->reopen();  // a second start, with nothing hidden
    scene.shell.settle();
    EXPECT_TRUE(stage.isVisible());
    // The wait is expected to run out: it watches for the keyboard leaving the settings window, up
    // to the limit of 500, because a stage that takes it may do so some turns after reopen()
    // returns.
    EXPECT_FALSE(spinUntil([&] { return QApplication::activeWindow() != &settings; }, 500))
        << "the stage took the keyboard from the window the person works in";
}

TEST(DisplayCoordinatorTest, AComputersFirstPictureShowsItsHiddenStageWindow) {
    CoordinatorScene scene(appSnapshotOf(), true);
    scene.coordinator->start();
    // The window is made while the computer is still connecting, so it can be hidden before any
    // picture has arrived.
    scene.shell.send(computersOnStage(StagePhase::connecting()));
    QWidget& stage = scene.shell.shell->windows().controllers()[0]->window();
    scene.shell.settle();
    AppMainMenu::hideAll();
    scene.shell.settle();
    ASSERT_TRUE(stage.isMinimized());
    // Nothing calls reopen() here. The change from connecting to connected has to be enough to
    // restore the window.
    scene.shell.send(computersOnStage(StagePhase::connected()));
    // The reference was taken before the phase changed. If the shell had made a new window for the
    // picture, the check below would look at the wrong one.
    ASSERT_EQ(&scene.shell.shell->windows().controllers()[0]->window(), &stage) << "the same window";
    EXPECT_FALSE(stage.isMinimized()) << "the picture brings its window back";
}

} // namespace
} // namespace ov::ui::display_coordinator_test
