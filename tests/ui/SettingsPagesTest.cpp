// Apart from the stage's test support: the settings view states and the stage's view state are
// not compiled into one file.
#include "OffscreenApp.h"
#include "RowTextChecks.h"

#include "application/settings/AdvancedSettingsPreviewFacade.h"
#include "application/settings/GeneralSettingsPreviewFacade.h"
#include "application/settings/PermissionsSettingsPreviewFacade.h"
#include "ports/identity/ConnectionIdentity.h"
#include "core/concurrency/MainQueue.h"
#include "core/concurrency/StepExecutor.h"
#include "text/AboutWording.h"
#include "text/AdvancedWording.h"
#include "text/DisplayFilesWording.h"
#include "text/SettingsWording.h"
#include "ui/controls/ConnectBusyButton.h"
#include "ui/controls/ConnectBusyPopUp.h"
#include "ui/controls/ConnectBusySwitch.h"
#include "ui/kit/AnswerGuard.h"
#include "ui/kit/ConnectSpinner.h"
#include "ui/form/ConnectFormRow.h"
#include "ui/form/ConnectFormSection.h"
#include "ui/settings/ConnectAboutPage.h"
#include "ui/settings/ConnectAcknowledgementsSheet.h"
#include "ui/settings/ConnectAdvancedPage.h"
#include "ui/settings/ConnectFilesSection.h"
#include "ui/settings/ConnectGeneralPage.h"
#include "ui/settings/ConnectPermissionRow.h"
#include "ui/settings/ConnectPermissionsPage.h"
#include "ui/settings/ConnectSettingsPages.h"
#include "ui/settings/ConnectStageLayoutSection.h"
#include "ui/settings/DiagnosticsExportWindows.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QFontInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>
#include <QLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace ov::ui::settings_pages_test {
namespace {

using AdvancedIntent = AdvancedSettingsPreviewFacade::Intent;

/// An About facade whose update check never returns until the test lets it go.
class AboutStandIn final : public AboutFacade {
public:
    // Takes the first snapshot that the About page will show. Later ones are put in by the test
    // through `published`, since no method here changes the snapshot itself.
    explicit AboutStandIn(AboutSnapshot first) : published(std::move(first)) {}
    const AboutSnapshot& snapshot() const override { return published.value(); }
    SnapshotPublisher<AboutSnapshot> snapshots() const override { return published.publisher(); }
    void appeared() override { ++appearances; }
    void acknowledgementsAppeared() override { ++acknowledgementViews; }
    // Counts the call before it decides whether to wait, so a check that is parked forever still
    // shows up in `checks`. With `checkReturns` true the coroutine runs straight to its end. With
    // it false it suspends on an operation that nobody completes.
    asio::awaitable<void> checkForUpdates() override {
        ++checks;
        if (!checkReturns) {
            // Parks the check: its handler is kept, so the intent stays busy.
            co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(
                [this](auto handler) { parked.push_back(std::make_shared<decltype(handler)>(std::move(handler))); },
                asio::use_awaitable);
        }
    }
    asio::awaitable<void> installUpdate() override { co_return; }
    asio::awaitable<void> openWebsite() override {
        ++websites;
        co_return;
    }
    // The tests drive the page by setting a new value here. `snapshot()` reads it and
    // `snapshots()` hands out its publisher, so both views of the model come from one place.
    PublishedSnapshot<AboutSnapshot> published;
    // Handlers of checks that must not finish. Each has a type known only inside the generic
    // lambda, hence the `shared_ptr<void>`, which still destroys it as its real type. Dropping a
    // handler without running it ends the suspended coroutine without resuming it, which is how
    // the scene clears up.
    std::vector<std::shared_ptr<void>> parked;
    // Read at the moment a check starts, so a test that wants a check to hang has to clear this
    // before it presses the button.
    bool checkReturns = true;
    int appearances = 0;
    int acknowledgementViews = 0;
    int checks = 0;
    int websites = 0;
};

// The base state of the General page: sharing is on and one computer is allowed. Tests take a
// fresh copy, change the part they are about and publish it, so one test's changes do not reach
// another's.
GeneralSettingsSnapshot generalOfTheDisplay() {
    GeneralSettingsSnapshot s;
    s.role = Role::display;
    s.opensAtLogin = OpenAtLoginStatus::disabled();
    s.files = DisplayFilesSettings{true, false, {AllowedComputer{"a2V5", "Studio"}}};
    return s;
}

// The base state of the Permissions page. The row count of 8 in the tests follows from exactly
// these values, so a grant or requirement added or removed here can change that number.
PermissionsSettingsSnapshot permissionsOfTheDisplay() {
    PermissionsSettingsSnapshot s;
    s.localNetwork = LocalNetworkAccess::allowed;
    s.display = DisplayPermissions{AccessibilityPermission::granted, false, DeviceGrant::allowed, DeviceGrant::notAsked,
                                   SettingsAppStyle::systemSettings};
    s.displayAccount = DisplayAccountRequirements{std::nullopt, OldDisplayAccount::toDelete, SettingsAppStyle::systemSettings};
    return s;
}

// The base state of the Advanced page. Port 5900 is both the fixed choice and the one port in use,
// so the field reads 5900 and the list under it has one entry. `fromNumber` gives an optional that
// is dereferenced unchecked, which holds only for a number it accepts.
AdvancedSettingsSnapshot advancedOfTheDisplay() {
    AdvancedSettingsSnapshot s = AdvancedSettingsSnapshot::defaults(Role::display, ProtocolVersionRange());
    s.port.listeningPort = ListeningPortChoice::fixed(*ListeningPort::fromNumber(5900));
    s.port.portsInUse = {*ListeningPort::fromNumber(5900)};
    return s;
}

/// The settings window over preview facades, its executors driven by the test, on a tall screen;
/// its diagnostics dialogs count their questions, or are the desktop's own when asked for.
struct PagesScene {
    PagesScene() : PagesScene(false) {}
    explicit PagesScene(bool desktopDialogs) {
        // The argument `makePages` runs before `window` is assigned, so whatever it builds may
        // only look at `window` later, when called. The screen area is likewise read through
        // `this` at each call: a test can change `screenArea` after the scene exists and the next
        // layout that asks sees the new size.
        window = ConnectSettingsPages::window(
            {SettingsTab::general, SettingsTab::permissions, SettingsTab::advanced, SettingsTab::about},
            makePages(desktopDialogs), {.screenArea = [this] { return std::optional(screenArea); }});
        settle();
    }
    // The order matters. Open alerts are closed first, then the window and its pages go while the
    // executors and facades still exist, and only then are the parked checks dropped. The settling
    // after each half runs the work that this teardown queued, so it does not leak into the next
    // test's scene.
    ~PagesScene() {
        // `topLevelWidgets` returns a list of its own, so closing an alert does not disturb the
        // loop. An alert with a parent is found too, because a dialog is a window in its own
        // right.
        for (QWidget* open : QApplication::topLevelWidgets()) {
            if (auto* alert = qobject_cast<QMessageBox*>(open)) {
                alert->done(0);
            }
        }
        window.reset();
        settle();
        about->parked.clear();
        settle();
    }
    /// Pages over the scene's facades; the diagnostics dialogs count their questions, or are the
    /// desktop's own over the scene's window.
    std::unique_ptr<ConnectSettingsPages> makePages(bool desktopDialogs = false) {
        auto dialogs = desktopDialogs
                           ? DiagnosticsExportWindows::make([this] { return window ? window->window() : nullptr; })
                           : presentation::DiagnosticsExportDialogs{[this](auto answer) {
                                                                        ++exportQuestions;
                                                                        (void)answer;
                                                                    },
                                                                    [](const auto&, auto, auto dismissed) { dismissed(); }};
        // Hands the pages the same shared facades that the test holds, so a snapshot set by the
        // test reaches the page and an intent sent by the page can be read back. The factory
        // captures `this`, so pages made here must not outlive the scene.
        return std::make_unique<ConnectSettingsPages>(
            [this] {
                SettingsFacades facades;
                facades.general = general;
                facades.permissions = permissions;
                facades.advanced = advanced;
                facades.about = about;
                return facades;
            },
            std::move(dialogs), main, [this] { return step.executor(); });
    }
    // Runs the scene until nothing is left to do. Both sides of the sum are evaluated on each
    // round, so the executor and the main queue each get a turn, and the Qt events between rounds
    // can queue more for the next one. The loop ends at the first round where both report zero.
    // The limit of 100 keeps work that queues itself again from hanging the test.
    void settle() {
        for (int round = 0; round < 100 && step.runReady() + main.pump() > 0; ++round) {
            testing::offscreenApp().processEvents();
        }
        // Needed even when the loop body never ran: with both queues empty from the start, Qt may
        // still have layout or show events waiting.
        testing::offscreenApp().processEvents();
    }
    // Shows the tab, lets it load and returns its page as the type the test names. The type must
    // be the tab's own, since the result of the cast is dereferenced without a check. The
    // reference is to a page that the window owns, so it ends with the window.
    template <class Page>
    Page& open(SettingsTab tab) {
        window->show(tab, nullptr);
        settle();
        return *dynamic_cast<Page*>(window->page(tab));
    }
    // Looks through the whole application, not only this scene. The visibility test matters
    // because a dismissed alert can stay allocated until its deferred deletion runs, and would
    // otherwise be counted as still open.
    static std::vector<QMessageBox*> alerts() {
        std::vector<QMessageBox*> open;
        for (QWidget* widget : QApplication::allWidgets()) {
            if (auto* alert = qobject_cast<QMessageBox*>(widget); alert && alert->isVisible()) {
                open.push_back(alert);
            }
        }
        return open;
    }

    // Members are initialised in the order they are declared, so this one has to stay first: it
    // brings up the application object before any later member or widget needs it. The value
    // itself carries nothing; the comma expression only makes the call possible in an initialiser.
    bool app = (testing::offscreenApp(), true);
    // Work of the pages runs only when `settle` steps this executor and pumps the queue below.
    // That lets a test look at the state between a press and its effect.
    StepExecutor step;
    ManualMainQueue main;
    std::shared_ptr<GeneralSettingsPreviewFacade> general = std::make_shared<GeneralSettingsPreviewFacade>(generalOfTheDisplay());
    std::shared_ptr<PermissionsSettingsPreviewFacade> permissions =
        std::make_shared<PermissionsSettingsPreviewFacade>(permissionsOfTheDisplay());
    std::shared_ptr<AdvancedSettingsPreviewFacade> advanced =
        std::make_shared<AdvancedSettingsPreviewFacade>(advancedOfTheDisplay());
    // One acknowledgement is listed, which the tests of the sheet rely on: they expect the button
    // for it to be there.
    std::shared_ptr<AboutStandIn> about = std::make_shared<AboutStandIn>(AboutSnapshot{
        *AppVersion::parse("2.4", "310"), UpdateStatus::notChecked(), {Acknowledgement{"libopus", "BSD-3-Clause", "Copyright Xiph", std::nullopt}}});
    int exportQuestions = 0;
    // Left, top, width and height. The default is taller than the pages need, so tests can compare
    // the container's height with the page's own exactly. Tests about a laptop replace it before
    // they show a page.
    presentation::ShellRect screenArea{0, 0, 3000, 2000};
    // Declared last so that it is destroyed before the facades and executors its pages use. The
    // destructor resets it earlier still, in order to settle afterwards.
    std::unique_ptr<ConnectSettingsWindowController> window;
};

// The name a screen reader would get. A widget without an accessible interface gives an empty
// string, so the caller's one check for emptiness catches both a missing interface and a missing
// name.
std::string spokenName(QWidget* widget) {
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(widget);
    return spoken ? spoken->text(QAccessible::Name).toStdString() : std::string();
}

// Walks the real widget trees instead of a list of known controls, so a control added to a page
// later is covered without a change here.
TEST(SettingsPagesTest, EveryControlOfEveryPageHasAnAccessibleName) {
    PagesScene scene;
    for (const SettingsTab tab : {SettingsTab::general, SettingsTab::permissions, SettingsTab::advanced, SettingsTab::about}) {
        scene.window->show(tab, nullptr);
        scene.settle();
        ConnectSettingsPage* page = scene.window->page(tab);
        ASSERT_NE(page, nullptr) << toToken(tab);
        int controls = 0;
        for (QWidget* widget : page->view()->findChildren<QWidget*>()) {
            const bool isControl = qobject_cast<QAbstractButton*>(widget) || qobject_cast<QComboBox*>(widget) ||
                                   qobject_cast<QLineEdit*>(widget);
            // `isVisibleTo` asks whether the widget would show if the page did, which leaves out
            // controls the page has hidden. The line edit inside an editable combo box is skipped
            // because the combo box itself is the control that carries the name.
            if (!isControl || !widget->isVisibleTo(page->view()) || qobject_cast<QComboBox*>(widget->parentWidget())) {
                continue;
            }
            ++controls;
            EXPECT_FALSE(spokenName(widget).empty()) << toToken(tab) << ": " << widget->metaObject()->className();
        }
        // Without this the test would pass on a page where the search found nothing at all.
        EXPECT_GT(controls, 0) << toToken(tab);
    }
}

TEST(SettingsPagesTest, TheWindowMadeWhenShownIsBuiltByItsFirstShowOnlyAndOpensOnTheAskedTab) {
    PagesScene scene;
    // The scene has a settings window of its own under the same object name. The counts below are
    // therefore compared with `before`, never with fixed numbers.
    const auto settingsWindows = [] {
        std::vector<QWidget*> found;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == QStringLiteral("settingsWindow")) {
                found.push_back(widget);
            }
        }
        return found;
    };
    const auto before = settingsWindows();
    auto deferred = ConnectSettingsPages::windowWhenShown({SettingsTab::general, SettingsTab::advanced}, scene.makePages(),
                                                          {.screenArea = [&scene] { return std::optional(scene.screenArea); }});
    // Closing a window that has not been shown has to be harmless, and must not be what builds it.
    deferred->close();
    scene.settle();
    EXPECT_EQ(settingsWindows().size(), before.size()) << "the window was made before it was shown";

    deferred->show(SettingsTab::advanced, nullptr);
    scene.settle();
    auto after = settingsWindows();
    ASSERT_EQ(after.size(), before.size() + 1);
    // Takes away the windows known from before, by pointer. The count was asserted to be one
    // higher, so exactly the new window is left and `front` is valid.
    std::erase_if(after, [&before](QWidget* widget) { return std::find(before.begin(), before.end(), widget) != before.end(); });
    QWidget* made = after.front();
    EXPECT_TRUE(made->isVisible());
    EXPECT_EQ(made->windowTitle().toStdString(), "Advanced \u2013 Orvane");

    deferred->close();
    scene.settle();
    EXPECT_FALSE(made->isVisible());
    // With no tab asked for, the window has to come back on the one shown last. That is Advanced
    // here, although General is first in the list, so falling back to the first tab would fail the
    // title check.
    deferred->show(std::nullopt, nullptr);
    scene.settle();
    EXPECT_EQ(settingsWindows().size(), before.size() + 1) << "a second show made another window";
    EXPECT_TRUE(made->isVisible());
    EXPECT_EQ(made->windowTitle().toStdString(), "Advanced \u2013 Orvane") << "the tab shown last";
}

// Follows the field through four states in turn: a text that is refused, a port that is sent, a
// change that comes from the model, and no listening port at all. Each step starts from the state
// the one before it left.
TEST(SettingsPagesTest, PortFieldKeepsTheTypedTextUntilAnotherPortIsCommitted) {
    PagesScene scene;
    auto& page = scene.open<ConnectAdvancedPage>(SettingsTab::advanced);
    QLineEdit* field = page.portField();
    EXPECT_EQ(field->text().toStdString(), "5900");
    EXPECT_EQ(page.portsInUse().size(), 1u);

    // 70000 is above 65535, the highest TCP port, so it can never become a `ListeningPort`. The
    // page has to keep the text, put the range hint in the caption and send nothing.
    field->setText("70000");
    page.commitPort();
    scene.settle();
    EXPECT_EQ(field->text().toStdString(), "70000") << "a rejected text stays for the user to fix";
    EXPECT_EQ(page.portRow()->caption()->text().toStdString(), AdvancedWording::portRangeHint());
    // Opening the page may already have sent other intents, so the check is that the last one is
    // not a port change, not that the list is empty.
    EXPECT_TRUE(scene.advanced->receivedIntents().empty() ||
                scene.advanced->receivedIntents().back().kind != AdvancedIntent::Kind::setListeningPort);

    field->setText("5901");
    page.commitPort();
    // Looked at before `settle` on purpose. The spinner and the disabled field have to come from
    // `commitPort` itself, not from work that runs later, or a second commit could slip in
    // between.
    EXPECT_TRUE(page.portBusy()->isVisible()) << "the port's spinner shows at once";
    EXPECT_FALSE(field->isEnabled());
    scene.settle();
    ASSERT_FALSE(scene.advanced->receivedIntents().empty());
    EXPECT_EQ(scene.advanced->receivedIntents().back().kind, AdvancedIntent::Kind::setListeningPort);
    EXPECT_EQ(scene.advanced->receivedIntents().back().port, ListeningPortChoice::fixed(*ListeningPort::fromNumber(5901)));
    EXPECT_TRUE(field->isEnabled());
    // The range hint of the rejected text has to give way to the normal caption once a valid port
    // is committed.
    EXPECT_EQ(page.portRow()->caption()->text().toStdString(), AdvancedWording::portCaption());

    // A text typed but not committed. It stays only as long as the model's port does: the snapshot
    // below moves the port to 6100, and that wins over the half-typed 59.
    field->setText("59");
    auto changed = advancedOfTheDisplay();
    changed.port.listeningPort = ListeningPortChoice::fixed(*ListeningPort::fromNumber(6100));
    scene.advanced->setSnapshot(changed);
    scene.settle();
    EXPECT_EQ(field->text().toStdString(), "6100") << "a port changed elsewhere rewrites the field";

    // Only the choice of port is taken away; `portsInUse` in the same snapshot still holds 5900.
    // The field and its caption hide while the list keeps its entry, so the two must not be tied
    // to one condition.
    changed.port.listeningPort.reset();
    scene.advanced->setSnapshot(changed);
    scene.settle();
    EXPECT_TRUE(field->isHidden());
    EXPECT_TRUE(page.portRow()->caption()->isHidden());
    EXPECT_EQ(page.portsInUse().size(), 1u) << "the ports in use stay listed";
}

TEST(SettingsPagesTest, ShowLogsWithoutAFileManagerSaysInAnAlertWhereTheLogsAre) {
    PagesScene scene(true);
    auto& page = scene.open<ConnectAdvancedPage>(SettingsTab::advanced);
    // The tests address these buttons by position: Show Logs is the first and the reset is the
    // third. The title check below makes a changed order fail here with a clear message.
    const auto buttons = page.diagnosticButtons();
    ASSERT_EQ(buttons.size(), 3u);
    ConnectBusyButton* showLogs = buttons[0];
    ASSERT_EQ(showLogs->button()->text().toStdString(), AdvancedWording::showLogsTitle());

    // A file manager showed the folder: nothing more to say.
    showLogs->button()->click();
    scene.settle();
    EXPECT_TRUE(PagesScene::alerts().empty());

    // None did (no xdg-open, or it failed): the person is told the folder, whole.
    const std::string folder = "/home/someone/.local/state/orvane/Logs";
    // Makes the next press report the folder together with the fact that it was not shown. The
    // folder's text has to arrive in the alert unshortened, since the person may have to find it
    // by hand.
    scene.advanced->setLogsReveal(LogFilesReveal{folder, false});
    showLogs->button()->click();
    scene.settle();
    const auto alerts = PagesScene::alerts();
    ASSERT_EQ(alerts.size(), 1u) << "Show Logs says nothing";
    QMessageBox* alert = alerts.front();
    EXPECT_EQ(alert->objectName().toStdString(), "logsNotShown");
    EXPECT_EQ(alert->windowTitle().toStdString(), "Orvane") << "an alert, titled as every alert is";
    EXPECT_EQ(alert->icon(), QMessageBox::Warning);
    EXPECT_EQ(alert->text().toStdString(), "The logs couldn\u2019t be shown in a file manager.");
    EXPECT_EQ(alert->informativeText().toStdString(), "They are in the folder \u201c" + folder + "\u201d.");
    EXPECT_EQ(alert->parentWidget(), scene.window->window()) << "over the settings window";
    // The button's work includes the wait for the alert. It is enabled again only after the OK
    // below has been clicked and the scene has settled.
    EXPECT_FALSE(showLogs->button()->isEnabled()) << "busy until the alert is dismissed";
    testing::keepShot(*alert, QStringLiteral("logs-not-shown-alert"));
    testing::keepShot(*scene.window->window(), QStringLiteral("logs-not-shown-window"));
    alert->button(QMessageBox::Ok)->click();
    scene.settle();
    EXPECT_TRUE(PagesScene::alerts().empty());
    EXPECT_TRUE(showLogs->button()->isEnabled());
}

// Goes through the whole life of the question: two presses give one alert, cancelling sends no
// reset but allows a new question, and accepting sends the intent.
TEST(SettingsPagesTest, ResetAllAsksOnceWhateverTheNumberOfPresses) {
    PagesScene scene;
    auto& page = scene.open<ConnectAdvancedPage>(SettingsTab::advanced);
    const auto buttons = page.diagnosticButtons();
    ASSERT_EQ(buttons.size(), 3u);
    buttons[2]->button()->click();
    scene.settle();
    buttons[2]->button()->click();
    scene.settle();
    auto alerts = PagesScene::alerts();
    ASSERT_EQ(alerts.size(), 1u);
    ASSERT_NE(alerts.front()->defaultButton(), nullptr);
    // The default button is the one that Return presses, so it must have the reject role; a stray
    // Return then resets nothing.
    EXPECT_EQ(alerts.front()->buttonRole(alerts.front()->defaultButton()), QMessageBox::RejectRole)
        << "Return keeps the settings";
    EXPECT_NE(AnswerGuard::of(*alerts.front()), nullptr) << "no key or click counts at once";
    // The answer is given with `click()`, which presses the button directly without sending mouse
    // or key events.
    alerts.front()->buttons().back()->click(); // Cancel
    scene.settle();
    EXPECT_TRUE(PagesScene::alerts().empty());
    buttons[2]->button()->click();
    scene.settle();
    alerts = PagesScene::alerts();
    ASSERT_EQ(alerts.size(), 1u) << "a new request asks again";
    // The accepting button is found by its role, because the order of buttons in a message box
    // depends on the platform's style.
    for (QAbstractButton* button : alerts.front()->buttons()) {
        if (alerts.front()->buttonRole(button) == QMessageBox::AcceptRole) {
            button->click();
        }
    }
    scene.settle();
    ASSERT_FALSE(scene.advanced->receivedIntents().empty());
    EXPECT_EQ(scene.advanced->receivedIntents().back().kind, AdvancedIntent::Kind::resetAllSettings);
}

TEST(SettingsPagesTest, AdvancedPageSendsItsSwitchesLogLevelAndLayoutAndFitsTheWindow) {
    PagesScene scene;
    auto& page = scene.open<ConnectAdvancedPage>(SettingsTab::advanced);
    // Holds only because the scene's screen is tall enough. On a small screen the window stops at
    // the screen and the page scrolls instead.
    EXPECT_EQ(scene.window->container()->height(), page.contentHeight());
    QTest::mouseClick(page.encryption()->control(), Qt::LeftButton);
    QTest::mouseClick(page.statistics()->control(), Qt::LeftButton);
    // Qt emits `activated` only for a choice made by the user, not when code sets the index, so
    // the test emits it itself. Index 2 is expected to arrive as the debug level further down.
    Q_EMIT page.logLevel()->control()->activated(2);
    ASSERT_EQ(page.stageLayout()->tiles().size(), 2u);
    QTest::mouseClick(page.stageLayout()->tiles()[1], Qt::LeftButton);
    scene.settle();
    std::vector<AdvancedIntent::Kind> kinds;
    // Showing the page sends `appeared`, which is not what this test is about. The rest must match
    // the four actions above both in kind and in order.
    for (const auto& intent : scene.advanced->receivedIntents()) {
        if (intent.kind != AdvancedIntent::Kind::appeared) {
            kinds.push_back(intent.kind);
        }
    }
    EXPECT_EQ(kinds, (std::vector<AdvancedIntent::Kind>{AdvancedIntent::Kind::setEncryptsConnections,
                                                        AdvancedIntent::Kind::setShowsStatisticsOverlay,
                                                        AdvancedIntent::Kind::setLogVerbosity,
                                                        AdvancedIntent::Kind::setStageLayout}));
    // The tile was clicked last, so its intent is the last one received. The second tile stands
    // for the side-by-side layout.
    EXPECT_EQ(scene.advanced->receivedIntents().back().layout, StageLayout::sideBySide);
    EXPECT_TRUE(page.stageLayout()->tiles()[1]->picture()->isChosen()) << "the preview shows the chosen layout";
    const auto logLevel = std::find_if(scene.advanced->receivedIntents().begin(), scene.advanced->receivedIntents().end(),
                                       [](const auto& intent) { return intent.kind == AdvancedIntent::Kind::setLogVerbosity; });
    EXPECT_EQ(logLevel->verbosity, LogVerbosity::debug);

    // Starts from the snapshot the facade holds now, so that only the connected peers differ from
    // what the page already shows.
    auto withPeers = scene.advanced->snapshot();
    withPeers.connectedPeers = {PeerDescription{}, PeerDescription{}};
    withPeers.connectedPeers[0].name = "Studio";
    withPeers.connectedPeers[1].name = "Laptop";
    scene.advanced->setSnapshot(withPeers);
    scene.settle();
    EXPECT_EQ(page.versionRows().size(), 2u);
    // The rows have to shrink with the list as well: two peers give two rows, and after one has
    // gone a single row is left, not a stale second one.
    withPeers.connectedPeers.pop_back();
    scene.advanced->setSnapshot(withPeers);
    scene.settle();
    ASSERT_EQ(page.versionRows().size(), 1u);
    // Both positions are mapped to the page's document first. The widgets have different parents,
    // so their own `y()` values could not be compared.
    EXPECT_LT(page.versionRows()[0]->mapTo(page.document(), QPoint()).y(),
              page.diagnosticButtons()[0]->mapTo(page.document(), QPoint()).y())
        << "above the diagnostic buttons";
}

TEST(SettingsPagesTest, GeneralPageShowsFileSharingAndSendsItsSwitches) {
    PagesScene scene;
    auto& page = scene.open<ConnectGeneralPage>(SettingsTab::general);
    ConnectFilesSection* files = page.files();
    ASSERT_NE(files, nullptr);
    EXPECT_TRUE(files->shareSwitch()->isOn());
    EXPECT_TRUE(files->disksSwitch()->control()->isEnabled());
    ASSERT_EQ(files->computerRows().size(), 1u);
    EXPECT_EQ(files->computerRows()[0].row->titleLabel()->text().toStdString(), "Studio");
    // With a computer in the list this caption has nothing to say. Once the list is empty, the
    // same caption carries the text that there are no computers.
    EXPECT_TRUE(files->allowedTitle()->caption()->isHidden());

    // Sharing is off and no computer is allowed, but the file settings are still present. That
    // differs from the last step below, where they are absent and the whole group disappears.
    auto none = generalOfTheDisplay();
    none.files = DisplayFilesSettings{false, false, {}};
    scene.general->setSnapshot(none);
    scene.settle();
    EXPECT_TRUE(files->computerRows().empty());
    EXPECT_EQ(files->allowedTitle()->caption()->text().toStdString(), DisplayFilesWording::noComputers());
    EXPECT_FALSE(files->disksSwitch()->control()->isEnabled()) << "external disks only while sharing";

    QTest::mouseClick(page.loginSwitch()->control(), Qt::LeftButton);
    QTest::mouseClick(files->shareSwitch()->control(), Qt::LeftButton);
    scene.settle();
    // Two clicks give at least two intents. The count is a lower bound because showing the page
    // can add intents of its own.
    EXPECT_GE(scene.general->receivedIntents().size(), 2u);

    none.files.reset();
    scene.general->setSnapshot(none);
    scene.settle();
    EXPECT_TRUE(files->section()->isHidden()) << "no file sharing, no group";
}

TEST(SettingsPagesTest, PermissionsPageListsTheRowsAndDeclaresTheirHeight) {
    PagesScene scene;
    auto& page = scene.open<ConnectPermissionsPage>(SettingsTab::permissions);
    const auto widgets = page.view()->findChildren<QWidget*>();
    // `isHidden` is true only for a widget that was hidden itself, so a row counts as long as the
    // page has not hidden it, whether or not it is scrolled into view.
    const auto rows = std::count_if(widgets.begin(), widgets.end(), [](QWidget* widget) {
        return dynamic_cast<ConnectPermissionRow*>(widget) != nullptr && !widget->isHidden();
    });
    EXPECT_EQ(rows, 8) << "the display's rows";
    ASSERT_TRUE(page.declaredHeight().has_value());
    // The declared height can be a fraction while a widget's height is whole pixels, so it is
    // rounded up. A declared height of 412.3 needs 413 pixels; 412 would cut the last row.
    EXPECT_EQ(scene.window->container()->height(), static_cast<int>(std::ceil(*page.declaredHeight())));
    for (ConnectBusyButton* action : page.actions()) {
        EXPECT_TRUE(action->button()->isEnabled());
    }
}

TEST(SettingsPagesTest, PermissionsPageListsTheComputersAllowedToControlTheDesktopWithAForgetEach) {
    PagesScene scene;
    auto snapshot = permissionsOfTheDisplay();
    // The two keys differ in every byte, so the check on the intent further down shows which
    // computer was meant, not merely that one was.
    const DesktopControlApproval studio{PeerIdentityKey{std::vector<std::uint8_t>(32, 7)}, "Studio"};
    const DesktopControlApproval laptop{PeerIdentityKey{std::vector<std::uint8_t>(32, 9)}, "Laptop"};
    snapshot.display->desktopControlComputers = std::vector<DesktopControlApproval>{studio, laptop};
    // Set before the page is opened, so the two computers are part of the first state the page
    // shows.
    scene.permissions->setSnapshot(snapshot);
    auto& page = scene.open<ConnectPermissionsPage>(SettingsTab::permissions);
    const auto widgets = page.view()->findChildren<QWidget*>();
    const auto rows = std::count_if(widgets.begin(), widgets.end(), [](QWidget* widget) {
        return dynamic_cast<ConnectPermissionRow*>(widget) != nullptr && !widget->isHidden();
    });
    // The 8 rows of the base state plus one for each of the two computers. The search covers all
    // descendants, so a row nested deeper would count too.
    EXPECT_EQ(rows, 10) << "each computer is a row of the page";
    // `findChildren` does not include the widget it is called on, so the page's own view may be a
    // scroll area; only a second one inside it is refused.
    EXPECT_TRUE(page.view()->findChildren<QScrollArea*>().isEmpty()) << "no scroller inside the page";
    std::vector<ConnectBusyButton*> forgets;
    for (ConnectBusyButton* action : page.actions()) {
        if (action->button()->text() == QStringLiteral("Forget")) {
            forgets.push_back(action);
        }
    }
    ASSERT_EQ(forgets.size(), 2u);
    // The rows follow the order of the snapshot, so the second Forget belongs to Laptop. The
    // intent has to name its key, which keeps apart two computers that share a name.
    forgets[1]->button()->click();
    scene.settle();
    ASSERT_FALSE(scene.permissions->receivedIntents().empty());
    const auto& forgot = scene.permissions->receivedIntents().back();
    EXPECT_EQ(forgot.kind, PermissionsSettingsPreviewFacade::Intent::Kind::forgetDesktopControlComputer);
    EXPECT_EQ(forgot.computer, laptop.computerKey);
    EXPECT_EQ(scene.window->container()->height(), static_cast<int>(std::ceil(*page.declaredHeight())));
}

TEST(SettingsPagesTest, AnUpdateCheckThatNeverEndsSpinsButLeavesTheRestOfTheWindowUsable) {
    PagesScene scene;
    // From here on a check is parked and never completes, so everything after the first press
    // happens while that check is still running.
    scene.about->checkReturns = false;
    auto& page = scene.open<ConnectAboutPage>(SettingsTab::about);
    EXPECT_EQ(page.version()->text().toStdString(), AboutWording::version(*AppVersion::parse("2.4", "310")));
    page.updateButton()->button()->click();
    scene.settle();
    // `click()` does nothing on a disabled button, so the count stays at 1 as long as the first
    // press has left the button disabled.
    page.updateButton()->button()->click();
    scene.settle();
    EXPECT_EQ(scene.about->checks, 1) << "a busy button takes no second press";
    EXPECT_TRUE(page.updateButton()->spinner()->isVisible());
    EXPECT_FALSE(page.updateButton()->button()->isEnabled());

    // The busy state belongs to one button. The website button has to stay enabled and its work
    // has to run, although the check before it has not ended.
    EXPECT_TRUE(page.website()->button()->isEnabled());
    page.website()->button()->click();
    scene.settle();
    EXPECT_EQ(scene.about->websites, 1);
    // Leaves the tab and comes back while the check hangs. The page must be the same object, still
    // listening to its snapshots, as the new version number below has to reach the old reference.
    scene.window->select(SettingsTab::advanced);
    scene.window->select(SettingsTab::about);
    scene.about->published.setValue(AboutSnapshot{*AppVersion::parse("2.5", "320"), UpdateStatus::notChecked(),
                                                  scene.about->snapshot().acknowledgements});
    scene.settle();
    EXPECT_EQ(page.version()->text().toStdString(), AboutWording::version(*AppVersion::parse("2.5", "320")))
        << "the page keeps following its model";
}

// Declared here because the About tests use it before its definition, further down among the
// layout tests.
void expectFitsItsWindow(PagesScene& scene, SettingsTab tab);

// Puts one page through the statuses one after another, so the line has to grow and shrink from
// the state before and not merely be right when first laid out.
TEST(SettingsPagesTest, TheAboutPagesUpdateLineHoldsItsWholeTextInEveryStatusAndNamesTheProgramsAddress) {
    PagesScene scene;
    scene.screenArea = {0, 0, 1280, 770};
    auto& page = scene.open<ConnectAboutPage>(SettingsTab::about);
    const AppVersion v06 = *AppVersion::parse("0.6", "6");
    using Failure = UpdateStatus::Failure;
    // One status with the exact text expected for it. `name` marks the failing row in the output
    // and ends up in the name of the saved picture.
    struct Row {
        const char* name;
        UpdateStatus status;
        const char* line;
    };
    const Row rows[] = {
        {"available", UpdateStatus::available(v06), "Orvane 0.6 is available"},
        {"downloading", UpdateStatus::downloading(v06), "Downloading version 0.6\u2026"},
        {"ready", UpdateStatus::readyToInstall(v06), "Version 0.6 is ready to install."},
        {"installing", UpdateStatus::installing(v06), "Installing version 0.6\u2026"},
        {"checking", UpdateStatus::checking(), "Checking for updates\u2026"},
        {"up-to-date", UpdateStatus::upToDate(), "Orvane is up to date."},
        {"check-failed", UpdateStatus::failed(), "Couldn\u2019t check for updates."},
        {"download-failed", UpdateStatus::failed(Failure::download), "The update couldn\u2019t be downloaded."},
        // The check worked and found the update; its archive was refused.
        {"refused", UpdateStatus::failed(Failure::refused),
         "The update was refused: it couldn\u2019t be verified."},
        {"install-failed", UpdateStatus::failed(Failure::install), "The update couldn\u2019t be installed."},
        // A status too long for one line takes two, and the page grows to hold them.
        {"long", UpdateStatus::available(*AppVersion::parse("10.20.30.40.50.60.70.80.90.100.110.120.130", "6")),
         "Orvane 10.20.30.40.50.60.70.80.90.100.110.120.130 is available"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The acknowledgements are taken from the current snapshot, so the rest of the page keeps
        // its height and only the status and the address change.
        scene.about->published.setValue(AboutSnapshot{*AppVersion::parse("0.5", "5"), row.status,
                                                      scene.about->snapshot().acknowledgements, "https://orvane.app/"});
        scene.settle();
        QLabel* line = page.updateLine();
        ASSERT_TRUE(line->isVisible());
        EXPECT_EQ(line->text().toStdString(), row.line);
        // The box is as tall as its text at its width, however many lines that takes, and the
        // button starts below it.
        const QRect needed = line->fontMetrics().boundingRect(QRect(0, 0, line->contentsRect().width(), 10000),
                                                              Qt::AlignHCenter | Qt::TextWordWrap, line->text());
        EXPECT_GE(line->contentsRect().height(), needed.height()) << "the text is cut";
        // Wrapping breaks between words, so one very long word can be wider than the label without
        // adding a line. The long version number is such a word, and the height check alone would
        // not notice it.
        EXPECT_LE(needed.width(), line->contentsRect().width());
        // The point at the label's full height is the first pixel row below it. The button may
        // start exactly there, but not higher.
        const int lineBottom = line->mapTo(page.document(), QPoint(0, line->height())).y();
        EXPECT_LE(lineBottom, page.updateButton()->mapTo(page.document(), QPoint()).y());
        // The snapshot holds a full web address; the button shows only the host, without the
        // scheme and the closing slash.
        EXPECT_EQ(page.website()->button()->text().toStdString(), "orvane.app") << "the manifest's address";
        expectFitsItsWindow(scene, SettingsTab::about);
        testing::keepShot(*scene.window->window(), QStringLiteral("about-%1").arg(row.name));
    }
}

TEST(SettingsPagesTest, TheAboutPageSaysWhenNoBrowserOpenedTheWebAddressAndStillFits) {
    PagesScene scene;
    scene.screenArea = {0, 0, 1280, 770};
    auto& page = scene.open<ConnectAboutPage>(SettingsTab::about);
    page.website()->button()->click();
    scene.settle();
    EXPECT_EQ(scene.about->websites, 1);
    EXPECT_TRUE(page.websiteProblem()->isHidden()) << "nothing to say before a try failed";
    // First the failure and then its end, so the test also covers that the sentence goes away
    // again and the page closes up after it.
    for (const bool fails : {true, false}) {
        auto snapshot = scene.about->snapshot();
        snapshot.website = "https://orvane.app/";
        snapshot.websiteNotOpened = fails;
        scene.about->published.setValue(snapshot);
        scene.settle();
        EXPECT_EQ(page.websiteProblem()->isVisible(), fails);
        if (fails) {
            const std::string said = page.websiteProblem()->text().toStdString();
            EXPECT_NE(said.find("https://orvane.app/"), std::string::npos) << said << ": the whole address, to copy";
            EXPECT_TRUE(page.websiteProblem()->textInteractionFlags() & Qt::TextSelectableByMouse);
            EXPECT_LE(page.website()->mapTo(page.document(), QPoint(0, page.website()->height())).y(),
                      page.websiteProblem()->mapTo(page.document(), QPoint()).y())
                << "below the address";
            // Every line of the sentence has its room: the label is as tall as its words wrap to at
            // its width, and the sentence needs more than one line there.
            QLabel& problem = *page.websiteProblem();
            const QRect needed = problem.fontMetrics().boundingRect(QRect(0, 0, problem.contentsRect().width(), 10000),
                                                                    Qt::TextWordWrap | Qt::AlignHCenter, problem.text());
            // Makes sure the next check means something: were the sentence to fit on one line, a
            // label that forgot to wrap would pass as well.
            EXPECT_GT(needed.height(), problem.fontMetrics().lineSpacing()) << "the sentence fits on one line";
            EXPECT_GE(problem.contentsRect().height(), needed.height()) << "the sentence is cut after its first line";
            const int problemBottom = problem.mapTo(page.document(), QPoint(0, problem.height())).y();
            EXPECT_LE(problemBottom, page.acknowledgements()->mapTo(page.document(), QPoint()).y())
                << "the sentence runs under the acknowledgements";
            testing::keepShot(*scene.window->window(), QStringLiteral("about-no-browser"));
        }
        expectFitsItsWindow(scene, SettingsTab::about);
    }
}

// The page holds the sheet only while it is open: the pointer is set after the press, null after
// the sheet is closed, and set again after another press.
TEST(SettingsPagesTest, AcknowledgementsSheetOpensOnceAndDoneTellsTheModel) {
    PagesScene scene;
    auto& page = scene.open<ConnectAboutPage>(SettingsTab::about);
    EXPECT_FALSE(page.acknowledgements()->isHidden());
    page.acknowledgements()->button()->click();
    scene.settle();
    ASSERT_NE(page.sheet(), nullptr);
    EXPECT_EQ(scene.about->acknowledgementViews, 1);
    // Takes the first push button found in the sheet, which works as long as its closing button is
    // the only one or comes first.
    page.sheet()->window()->findChild<QPushButton*>()->click();
    scene.settle();
    EXPECT_EQ(page.sheet(), nullptr);
    page.acknowledgements()->button()->click();
    scene.settle();
    EXPECT_NE(page.sheet(), nullptr) << "shown again on the next request";
}

TEST(ConnectAcknowledgementsSheetTest, StartsEveryHeadingOnItsOwnParagraph) {
    // Laying out text needs Qt's fonts, which need the application object. These tests have no
    // scene to create it, so they ask for it themselves.
    testing::offscreenApp();
    const auto text = ConnectAcknowledgementsSheet::notices(
        {Acknowledgement{"libopus", "BSD-3-Clause", "Copyright Xiph.Org", std::nullopt},
         Acknowledgement{"liblz4", "BSD-2-Clause", "Copyright Yann Collet\n", std::nullopt}});
    EXPECT_EQ(text->toPlainText().toStdString(),
              "libopus\nBSD-3-Clause\nCopyright Xiph.Org\nliblz4\nBSD-2-Clause\nCopyright Yann Collet");
    EXPECT_EQ(text->blockCount(), 6);
}

TEST(ConnectAcknowledgementsSheetTest, ALicencesTextIsHeadedByItsNameOnce) {
    testing::offscreenApp();
    struct Case {
        Acknowledgement entry;
        std::string shown;
    };
    // The licence's line is left out when the name already says it after its "Licence text"
    // heading, and when the licence is empty, where it would be a blank line. A name merely equal
    // to the licence is no such heading, so `libpng` appears twice.
    const std::vector<Case> cases{
        {Acknowledgement{"Licence text: MIT", "MIT", "Permission is hereby granted", std::nullopt},
         "Licence text: MIT\nPermission is hereby granted"},
        {Acknowledgement{"Licence text: GNU LGPL 2.1", "GNU LGPL 2.1", "GNU LESSER GENERAL PUBLIC LICENSE", std::nullopt},
         "Licence text: GNU LGPL 2.1\nGNU LESSER GENERAL PUBLIC LICENSE"},
        // A library named as its licence keeps the licence's line.
        {Acknowledgement{"libpng", "libpng", "Copyright 1995 The PNG Authors", std::nullopt},
         "libpng\nlibpng\nCopyright 1995 The PNG Authors"},
        {Acknowledgement{"Asio", "", "Copyright 2003 Christopher M. Kohlhoff", std::nullopt},
         "Asio\nCopyright 2003 Christopher M. Kohlhoff"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ConnectAcknowledgementsSheet::notices({c.entry})->toPlainText().toStdString(), c.shown);
    }
}



/// Whether the page's whole document shows in its window: the window is as tall as the page's
/// content needs at the window's width, and the page has no vertical scroll bar.
void expectFitsItsWindow(PagesScene& scene, SettingsTab tab) {
    // The tab has to be the one on show and settled. A scroll bar on a page that is not showing
    // counts as not visible, so the check below would pass without having tested anything.
    ConnectSettingsPage* page = scene.window->page(tab);
    // A fatal assertion leaves only this function. The calling test goes on, with the failure
    // recorded.
    ASSERT_NE(page, nullptr);
    auto* view = dynamic_cast<QScrollArea*>(page->view());
    ASSERT_NE(view, nullptr);
    EXPECT_LE(page->document()->childrenRect().bottom(), view->viewport()->height())
        << "tab " << static_cast<int>(tab) << ": the page is cut off";
    EXPECT_FALSE(view->verticalScrollBar()->isVisible()) << "tab " << static_cast<int>(tab) << ": the page scrolls";
    // The frame includes the title bar and borders if there are any, so this is the height the
    // window really takes on the screen.
    EXPECT_LE(scene.window->window()->frameGeometry().height(), static_cast<int>(scene.screenArea.height));
}

TEST(SettingsPagesTest, EveryPageFitsItsWindowOnALaptopScreen) {
    PagesScene scene;
    // 1280 x 800 less a window manager's title bar.
    scene.screenArea = {0, 0, 1280, 770};
    for (const SettingsTab tab : {SettingsTab::general, SettingsTab::permissions, SettingsTab::advanced, SettingsTab::about}) {
        scene.window->show(tab, nullptr);
        scene.settle();
        expectFitsItsWindow(scene, tab);
    }
}

TEST(SettingsPagesTest, TheWindowKeepsItsTopEdgeAsItsPagesChangeItsHeight) {
    // The tabs stay under the pointer from one page to the next on a laptop screen (1280 x 800
    // less a window manager's title bar): no page moves the window up.
    PagesScene scene;
    scene.screenArea = {0, 0, 1280, 770};
    // Empty until the first tab has been laid out; its top edge is then the measure for the rest,
    // so no position is written into the test.
    std::optional<int> top;
    // Pages of different heights follow each other, and two tabs come round twice. A window that
    // moved up to make room for a tall page and stayed there would be noticed.
    for (const SettingsTab tab : {SettingsTab::general, SettingsTab::advanced, SettingsTab::about, SettingsTab::permissions,
                                  SettingsTab::advanced, SettingsTab::general}) {
        scene.window->show(tab, nullptr);
        scene.settle();
        const QRect frame = scene.window->window()->frameGeometry();
        if (!top) {
            top = frame.top();
        }
        EXPECT_EQ(frame.top(), *top) << "tab " << static_cast<int>(tab) << ": the window moved";
    }
}

/// The form row that holds `view`.
ConnectFormRow* rowHolding(QWidget* view) {
    for (QWidget* at = view; at; at = at->parentWidget()) {
        if (auto* row = dynamic_cast<ConnectFormRow*>(at)) {
            return row;
        }
    }
    return nullptr;
}

TEST(SettingsPagesTest, TheGeneralPagesCaptionsStandAsCloseUnderTheirTitlesWhateverIsBesideThemAndThePageFits) {
    PagesScene scene;
    scene.screenArea = {0, 0, 1280, 770};
    auto& page = scene.open<ConnectGeneralPage>(SettingsTab::general);
    // Sharing is off and no computer is allowed in these snapshots, so the caption under the
    // allowed computers has a text. The case with nothing beside the caption depends on that.
    const auto withLogin = [](OpenAtLoginStatus status) {
        auto snapshot = generalOfTheDisplay();
        snapshot.opensAtLogin = status;
        snapshot.files = DisplayFilesSettings{false, false, {}};
        return snapshot;
    };
    struct Case {
        const char* what;
        GeneralSettingsSnapshot snapshot;
        // A function rather than a row, because it is called only after the case's snapshot has
        // been applied and the scene has settled. The lambdas capture nothing, which is what lets
        // them convert to a plain function pointer.
        ConnectFormRow* (*row)(ConnectGeneralPage&);
    };
    const Case cases[] = {
        {"a switch beside it", generalOfTheDisplay(),
         [](ConnectGeneralPage& shown) { return rowHolding(shown.files()->shareSwitch()); }},
        {"a button beside it", withLogin(OpenAtLoginStatus::needsInstalledPlace(true)),
         [](ConnectGeneralPage& shown) { return shown.loginItem(); }},
        {"a button and a switch beside it", withLogin(OpenAtLoginStatus::requiresApproval()),
         [](ConnectGeneralPage& shown) { return shown.loginItem(); }},
        {"nothing beside it", withLogin(OpenAtLoginStatus::disabled()),
         [](ConnectGeneralPage& shown) { return shown.files()->allowedTitle(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scene.general->setSnapshot(c.snapshot);
        scene.settle();
        ConnectFormRow* row = c.row(page);
        ASSERT_NE(row, nullptr);
        ASSERT_TRUE(row->caption()->isVisible());
        testing::expectCaptionTwoPointsUnderItsTitle(*row->titleLabel(), *row->caption(),
                                                     row->titleLabel()->text().toStdString());
        // Null in the case with nothing beside the title, where only the caption's distance is
        // checked.
        if (QWidget* control = row->control()) {
            const auto centre = [&](const QWidget& view) {
                return view.mapTo(row, QPoint(0, view.height() / 2)).y();
            };
            // Halving the heights drops a half pixel: heights 21 and 16 give 10 and 8. Two views
            // centred on the same line can thus differ by one, which the tolerance allows.
            EXPECT_NEAR(centre(*control), centre(*row->titleLabel()), 1) << "beside the title's line";
        }
        // Measured before it lays out as it does after: the window holds the page whole.
        expectFitsItsWindow(scene, SettingsTab::general);
    }
}

TEST(SettingsPagesTest, ThePermissionsPagesCaptionsStandAsCloseUnderTheirTitlesWhateverIsBesideThem) {
    PagesScene scene;
    auto& page = scene.open<ConnectPermissionsPage>(SettingsTab::permissions);
    int rows = 0;
    for (QWidget* widget : page.view()->findChildren<QWidget*>()) {
        if (auto* row = dynamic_cast<ConnectPermissionRow*>(widget); row && row->isVisible()) {
            ++rows;
            testing::expectCaptionTwoPointsUnderItsTitle(*row->title(), *row->caption(), row->title()->text().toStdString());
        }
    }
    // Rows that are not showing are skipped, so without this a page with no visible rows would
    // pass.
    EXPECT_GT(rows, 0);
}

/// The Advanced page with `computers` connected, each named "Computer n".
void connectComputers(PagesScene& scene, int computers) {
    auto withPeers = scene.advanced->snapshot();
    withPeers.connectedPeers.clear();
    for (int index = 0; index < computers; ++index) {
        PeerDescription peer;
        peer.name = "Computer " + std::to_string(index + 1);
        withPeers.connectedPeers.push_back(peer);
    }
    scene.advanced->setSnapshot(withPeers);
    scene.settle();
}

/// Whether every version row stands whole in the page's own document, one below the other and
/// above the diagnostic buttons, with no scrolling list of its own around them.
void expectVersionRowsWhole(ConnectAdvancedPage& page) {
    EXPECT_TRUE(page.document()->findChildren<QScrollArea*>().isEmpty()) << "a scrolling list inside the page";
    // The first free pixel row under the rows seen so far. Each row has to start at or below it.
    int below = 0;
    for (ConnectFormRow* row : page.versionRows()) {
        const QRect frame(row->mapTo(page.document(), QPoint()), row->size());
        EXPECT_GE(frame.height(), row->sizeHint().height()) << row->titleLabel()->text().toStdString() << " is cut";
        EXPECT_GE(frame.top(), below) << row->titleLabel()->text().toStdString() << " overlaps the row above";
        const QLabel* value = dynamic_cast<QLabel*>(row->control());
        ASSERT_NE(value, nullptr);
        // The value sits inside the row, but its rectangle is taken in the document's coordinates
        // like the row's, so that `contains` compares like with like.
        const QRect text(value->mapTo(page.document(), QPoint()), value->size());
        EXPECT_TRUE(frame.contains(text)) << row->titleLabel()->text().toStdString() << ": the version runs out of its row";
        EXPECT_GE(value->height(), value->fontMetrics().height()) << "the version's line is cut";
        // `bottom()` of a `QRect` is its last row of pixels, not the one after it. A row with top
        // 100 and height 30 has bottom 129, and the next may start at 130.
        below = frame.bottom() + 1;
    }
    // With no rows `below` is still 0 and this passes, so callers assert the number of rows first.
    EXPECT_LE(below, page.diagnosticButtons()[0]->mapTo(page.document(), QPoint()).y()) << "below the buttons";
}

TEST(SettingsPagesTest, TheAdvancedPageWithComputersConnectedShowsEveryVersionRowWhole) {
    PagesScene scene;
    scene.screenArea = {0, 0, 1280, 770};
    auto& advanced = scene.open<ConnectAdvancedPage>(SettingsTab::advanced);
    // On a laptop's screen under a title bar the page holds three computers without scrolling.
    for (const int computers : {1, 2, 3}) {
        SCOPED_TRACE(computers);
        connectComputers(scene, computers);
        ASSERT_EQ(advanced.versionRows().size(), static_cast<std::size_t>(computers));
        expectFitsItsWindow(scene, SettingsTab::advanced);
        expectVersionRowsWhole(advanced);
        testing::keepShot(*scene.window->window(), QStringLiteral("advanced-%1-computers").arg(computers));
    }
    // More than the window holds: the page itself scrolls, and each row scrolled to shows whole.
    connectComputers(scene, 8);
    ASSERT_EQ(advanced.versionRows().size(), 8u);
    expectVersionRowsWhole(advanced);
    auto* view = dynamic_cast<QScrollArea*>(advanced.view());
    ASSERT_NE(view, nullptr);
    EXPECT_LE(scene.window->window()->frameGeometry().height(), static_cast<int>(scene.screenArea.height));
    ConnectFormRow* last = advanced.versionRows().back();
    // The margins of 0 ask for no more than the row itself to be in view, so the check below is
    // about the row and not about spare space around it.
    view->ensureWidgetVisible(last, 0, 0);
    scene.settle();
    const QRect shown(last->mapTo(view->viewport(), QPoint()), last->size());
    EXPECT_TRUE(view->viewport()->rect().contains(shown)) << "the last computer's row does not scroll into view whole";
    testing::keepShot(*scene.window->window(), QStringLiteral("advanced-8-computers"));

    // These labels are found by object name, the hook the page leaves for them. Renaming it there
    // would fail the assertion below.
    const auto labels = advanced.document()->findChildren<QLabel*>(QStringLiteral("portInUse"));
    ASSERT_FALSE(labels.isEmpty());
    EXPECT_FALSE(QFontInfo(labels[0]->font()).fixedPitch()) << "the port in use is set in a typewriter face";
    EXPECT_EQ(labels[0]->font().family(), QGuiApplication::font().family());
}

/// The space from the item before `row` to `row`'s hairline, and from the hairline to `row`'s
/// content: as the eye sees the line between two rows.
std::pair<int, int> spaceAroundHairline(const ConnectFormItem& above, const ConnectFormItem& row, const QWidget& page) {
    const int aboveEnds = above.content()->mapTo(&page, QPoint(0, above.content()->height())).y();
    const int line = row.hairline()->mapTo(&page, QPoint()).y();
    const int contentStarts = row.content()->mapTo(&page, QPoint()).y();
    return {line - aboveEnds, contentStarts - line};
}

// The connected computers' versions are rows of the diagnostics group like the others: a hairline
// between each two, with the space around it every other row has, and the fingerprint of the key
// each named beneath the rows of two computers of one name.
TEST(SettingsPagesTest, TheVersionRowsAreSetApartAsEveryOtherRowAndTwinsShowTheirFingerprints) {
    PagesScene scene;
    auto& advanced = scene.open<ConnectAdvancedPage>(SettingsTab::advanced);
    auto withPeers = scene.advanced->snapshot();
    withPeers.connectedPeers.clear();
    // The first two computers share a name but have their own installation and key, filled with 1
    // and 2, so their fingerprints differ. The third has a name of its own and a key as well,
    // which shows that a key alone does not bring up the caption.
    for (int index = 0; index < 3; ++index) {
        PeerDescription peer;
        peer.installationID = InstallationID::random();
        peer.name = index < 2 ? "Twin" : "Other";
        withPeers.connectedPeers.push_back(peer);
        withPeers.connectedKeys.emplace(peer.installationID,
                                        *PeerIdentityKey::fromBytes(std::vector<std::uint8_t>(32, static_cast<std::uint8_t>(index + 1))));
    }
    scene.advanced->setSnapshot(withPeers);
    scene.settle();
    const auto& rows = advanced.versionRows();
    ASSERT_EQ(rows.size(), 3u);

    ConnectFormRow* logLevel = nullptr;
    ConnectFormRow* statistics = nullptr;
    // The rows declare no meta-object of their own: found among the widgets by their type.
    for (auto* widget : advanced.document()->findChildren<QWidget*>()) {
        auto* row = dynamic_cast<ConnectFormRow*>(widget);
        if (!row) {
            continue;
        }
        // The two reference rows are picked by their titles from the wording, so a changed text
        // does not break the search while a removed row fails the assertions below.
        if (row->titleLabel()->text().toStdString() == AdvancedWording::logLevelTitle()) {
            logLevel = row;
        } else if (row->titleLabel()->text().toStdString() == AdvancedWording::statisticsOverlayTitle()) {
            statistics = row;
        }
    }
    ASSERT_NE(logLevel, nullptr);
    ASSERT_NE(statistics, nullptr);
    // The measure comes from two ordinary rows of the same group, with log level directly under
    // statistics. No pixel count is written down, so a changed spacing is fine as long as it is
    // the same for all the rows compared.
    const auto expected = spaceAroundHairline(*statistics, *logLevel, *advanced.document());
    // The first version row follows log level, so that is the first item above. The loop then
    // moves it on, and each row is measured against its direct neighbour.
    const ConnectFormItem* above = logLevel;
    for (ConnectFormRow* row : rows) {
        SCOPED_TRACE(row->titleLabel()->text().toStdString());
        EXPECT_TRUE(row->showsHairline());
        EXPECT_TRUE(row->hairline()->isVisible());
        EXPECT_EQ(row->hairline()->width(), logLevel->hairline()->width());
        EXPECT_EQ(row->hairline()->mapTo(advanced.document(), QPoint()).x(),
                  logLevel->hairline()->mapTo(advanced.document(), QPoint()).x());
        EXPECT_EQ(spaceAroundHairline(*above, *row, *advanced.document()), expected);
        above = row;
    }
    EXPECT_TRUE(rows[0]->caption()->isVisible());
    EXPECT_TRUE(rows[1]->caption()->isVisible());
    EXPECT_NE(rows[0]->caption()->text(), rows[1]->caption()->text()) << "the twins are not told apart";
    // The caption is there to tell equal names apart, so a row with a name of its own goes without
    // it.
    EXPECT_FALSE(rows[2]->caption()->isVisible()) << "a name no other computer shares";
    testing::keepShot(*scene.window->window(), QStringLiteral("advanced-twins"));
}

TEST(SettingsPagesTest, ThePortFieldKeepsItsTextAndPlaceholderClearOfItsEdge) {
    PagesScene scene;
    auto& advanced = scene.open<ConnectAdvancedPage>(SettingsTab::advanced);
    auto* field = advanced.document()->findChild<QLineEdit*>(QStringLiteral("listeningPort"));
    ASSERT_NE(field, nullptr);
    // The empty text brings up the placeholder, which is drawn by a different path than typed text
    // and has to keep the same distance.
    for (const QString& text : {QStringLiteral("5900"), QString()}) {
        SCOPED_TRACE(text.isEmpty() ? "the placeholder" : "a port");
        field->setText(text);
        scene.settle();
        const QImage image = field->grab().toImage();
        // The field's background colour, taken near the top in the middle of the field, above the
        // lettering. The pixels below are compared with it, so the test works with light and dark
        // colours alike.
        const QColor base = image.pixelColor(image.width() / 2, 3);
        // The rightmost column of lettering, left of the field's frame.
        int rightmost = -1;
        // Leaves out the last three columns, where the field's frame would be taken for lettering.
        // The rows are limited to the middle half for the same reason: in an image 28 high they
        // run from 7 to 20.
        for (int x = 0; x < image.width() - 3; ++x) {
            for (int y = image.height() / 4; y < image.height() * 3 / 4; ++y) {
                const QColor pixel = image.pixelColor(x, y);
                // Lightness runs from 0 to 255. A difference above 60 counts as lettering, while
                // faint edge smoothing and slight shading do not.
                if (std::abs(pixel.lightness() - base.lightness()) > 60) {
                    rightmost = x;
                }
            }
        }
        // Still -1 if nothing was drawn. The next check would then see the whole width as free
        // space and pass, so this one has to stop the test first.
        ASSERT_GE(rightmost, 0) << "no lettering drawn";
        // Counts the free columns to the right of the lettering. In an image 100 wide, lettering
        // that ends at column 92 leaves 7 and passes; at column 93 it leaves 6 and fails.
        EXPECT_GE(image.width() - 1 - rightmost, 7) << "the lettering touches the field's edge";
    }
}

} // namespace
} // namespace ov::ui::settings_pages_test
