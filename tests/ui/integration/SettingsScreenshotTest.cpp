// The settings window on a virtual X server with a window manager, over the preview facades: each
// page is shown, drawn and kept as a screenshot for a person to look at.

#include "XvfbStageSupport.h"
#include "application/settings/AdvancedSettingsPreviewFacade.h"
#include "application/settings/GeneralSettingsPreviewFacade.h"
#include "application/settings/PermissionsSettingsPreviewFacade.h"
#include "core/concurrency/MainQueue.h"
#include "core/concurrency/StepExecutor.h"
#include "text/CommonWording.h"
#include "text/SettingsWording.h"
#include "ui/settings/ConnectSettingsPages.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace ov::ui::settings_screenshot_test {
namespace {

using namespace xvfbtest;

// Serves one fixed snapshot to the About page. Its actions finish at once and change nothing, so
// the page stays as it was given.
class AboutStandIn final : public AboutFacade {
public:
    explicit AboutStandIn(AboutSnapshot first) : published(std::move(first)) {}
    const AboutSnapshot& snapshot() const override { return published.value(); }
    SnapshotPublisher<AboutSnapshot> snapshots() const override { return published.publisher(); }
    void appeared() override {}
    void acknowledgementsAppeared() override {}
    asio::awaitable<void> checkForUpdates() override { co_return; }
    asio::awaitable<void> installUpdate() override { co_return; }
    asio::awaitable<void> openWebsite() override { co_return; }
    PublishedSnapshot<AboutSnapshot> published;
};

TEST(SettingsScreenshot, everyPageIsDrawnOnTheScreen) {
    const std::string xvfb = onPath("Xvfb");
    const std::string xwd = onPath("xwd");
    const std::string openbox = onPath("openbox");
    if (xvfb.empty() || xwd.empty() || openbox.empty()) {
        GTEST_SKIP() << "Xvfb, xwd or openbox is missing (packages xvfb, x11-apps, openbox): the settings window "
                        "on screen is not checked";
    }
    VirtualScreen screen;
    ASSERT_TRUE(screen.start(xvfb)) << "Xvfb did not start";
    WindowManager manager;
    ASSERT_TRUE(manager.start(openbox, screen.display()));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    setenv("DISPLAY", screen.display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    int argc = 1;
    char name[] = "ui_integration_tests";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);

    // Neither queue runs by itself: work waits in them until `settle` turns it. They are declared
    // before the windows that use them and so outlive those windows.
    StepExecutor step;
    ManualMainQueue main;
    GeneralSettingsSnapshot general;
    general.role = Role::display;
    general.opensAtLogin = OpenAtLoginStatus::disabled();
    // Two allowed computers of one name, told apart by their keys.
    general.files =
        DisplayFilesSettings{true, false, {AllowedComputer{"a2V5", "Studio"}, AllowedComputer{"b3RoZXI=", "Studio"}}};
    PermissionsSettingsSnapshot permissions;
    permissions.localNetwork = LocalNetworkAccess::allowed;
    permissions.display = DisplayPermissions{AccessibilityPermission::granted, false, DeviceGrant::allowed,
                                             DeviceGrant::notAsked, SettingsAppStyle::systemSettings};
    AdvancedSettingsSnapshot advanced = AdvancedSettingsSnapshot::defaults(Role::display, ProtocolVersionRange());
    advanced.port.listeningPort = ListeningPortChoice::automatic();
    // The result of `fromNumber` is dereferenced unchecked, so the number here must be one that it
    // accepts as a port.
    advanced.port.portsInUse = {*ListeningPort::fromNumber(38247)};
    SettingsFacades facades;
    facades.general = std::make_shared<GeneralSettingsPreviewFacade>(general);
    facades.permissions = std::make_shared<PermissionsSettingsPreviewFacade>(permissions);
    facades.advanced = std::make_shared<AdvancedSettingsPreviewFacade>(advanced);
    facades.about = std::make_shared<AboutStandIn>(AboutSnapshot{*AppVersion::parse("0.1.0", "1"), UpdateStatus::notChecked(),
                                                                 {Acknowledgement{"libopus", "BSD-3-Clause", "Copyright Xiph", std::nullopt}}});
    // The lambda captures `facades` by value, so these pages keep the facades of this moment.
    // Assigning to `facades` later does not reach them, which is why each variation below builds
    // new pages and a new window.
    auto pages = std::make_unique<ConnectSettingsPages>([facades] { return facades; },
                                                        presentation::DiagnosticsExportDialogs{}, main,
                                                        [&step] { return step.executor(); });
    auto window = ConnectSettingsPages::window(
        {SettingsTab::general, SettingsTab::permissions, SettingsTab::advanced, SettingsTab::about}, std::move(pages));
    // Runs for the full time given, with no condition to end it early. Each round first empties
    // the two hand-turned queues, then lets Qt handle its events for up to 20 ms.
    const auto settle = [&](int milliseconds) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < milliseconds) {
            // Work done on one queue can leave work on the other, so both are run again until a
            // round finds nothing in either. The sum makes sure both calls are made each time.
            while (step.runReady() + main.pump() > 0) {
            }
            app.processEvents(QEventLoop::AllEvents, 20);
        }
    };
    const std::filesystem::path folder(ORVANE_SCREENSHOT_DIR);
    std::filesystem::create_directories(folder);
    // One window serves the four tabs in turn; `show` switches it to the next page before each
    // shot.
    for (const SettingsTab tab : {SettingsTab::general, SettingsTab::permissions, SettingsTab::advanced, SettingsTab::about}) {
        window->show(tab, nullptr);
        settle(1200);
        const std::string shotName = "settings-window-" + std::string(toToken(tab));
        const auto shot = takeScreenshot(xwd, screen.display(), (folder / (shotName + ".xwd")).string());
        ASSERT_TRUE(shot);
        writePNG(*shot, (folder / (shotName + ".png")).string());
        // The geometry is in screen coordinates and leaves out the window manager's frame, so it
        // can be used directly to read pixels of the full-screen shot.
        const QRect area = window->window()->geometry();
        int light = 0;
        // The loops also stop at the edge of the shot, because a window may reach past the screen.
        for (int y = area.top(); y < area.bottom() && y < shot->height; y += 4) {
            for (int x = area.left(); x < area.right() && x < shot->width; x += 4) {
                const auto pixel = shot->rgb(x, y);
                // A sum above 500 means light on average: three channels of 170 give 510 and
                // count, three of 166 give 498 and do not. One pixel in 16 is read, so the 100
                // required below stand for roughly 1600 on the screen.
                light += pixel[0] + pixel[1] + pixel[2] > 500 ? 1 : 0;
            }
        }
        EXPECT_GT(light, 100) << toToken(tab) << ": the page is drawn";
    }
    // The window goes while the queues and the application still live, and the short `settle` runs
    // what its closing left behind before the next one is built.
    window.reset();
    settle(100);

    // The Permissions page of a desktop that cannot take posted input (an X server without XTest):
    // the desktop-control row says so and offers no button.
    PermissionsSettingsSnapshot withoutXTest = permissions;
    withoutXTest.display->desktopControl = AccessibilityPermission::notGranted;
    withoutXTest.display->desktopInputGap = DesktopInputGap::noXTest;
    facades.permissions = std::make_shared<PermissionsSettingsPreviewFacade>(withoutXTest);
    auto gapPages = std::make_unique<ConnectSettingsPages>([facades] { return facades; },
                                                           presentation::DiagnosticsExportDialogs{}, main,
                                                           [&step] { return step.executor(); });
    auto gapWindow = ConnectSettingsPages::window({SettingsTab::general, SettingsTab::permissions}, std::move(gapPages));
    gapWindow->show(SettingsTab::permissions, nullptr);
    settle(1200);
    const auto shot = takeScreenshot(xwd, screen.display(), (folder / "settings-window-permissions-no-xtest.xwd").string());
    ASSERT_TRUE(shot);
    writePNG(*shot, (folder / "settings-window-permissions-no-xtest.png").string());
    QWidget* page = gapWindow->window();
    // Searches the widgets below the window at any depth. A hidden button may exist and is not
    // counted; part of the text is enough to match a visible one.
    bool offersOpen = false;
    for (const auto* button : page->findChildren<QAbstractButton*>()) {
        offersOpen = offersOpen || (button->isVisible() && button->text().contains(QStringLiteral("Desktop Settings")));
    }
    EXPECT_FALSE(offersOpen) << "a button that opens nothing";
    gapWindow.reset();
    settle(100);

    // Where no login item can be kept the General page says so, and why, beside no button; a camera
    // this account may not open is cured by joining the "video" group, with no button either.
    GeneralSettingsSnapshot unsupported = general;
    unsupported.opensAtLogin = OpenAtLoginStatus::unsupported();
    unsupported.loginItemsOpening = SettingsPaneOpening::settingsProgram;
    facades.general = std::make_shared<GeneralSettingsPreviewFacade>(unsupported);
    PermissionsSettingsSnapshot cameraDenied = permissions;
    cameraDenied.display->camera = DeviceGrant::denied;
    cameraDenied.display->accountName = "ada";
    facades.permissions = std::make_shared<PermissionsSettingsPreviewFacade>(cameraDenied);
    // Each row names the tab to open, the file to keep and the exact button texts that must not be
    // visible on it. Both altered facades are in place for both rows; the tab decides which one is
    // seen.
    const struct {
        SettingsTab tab;
        const char* shotName;
        std::vector<QString> absentButtons;
    } shots[] = {
        {SettingsTab::general,
         "settings-window-general-login-unsupported",
         {QString::fromStdString(CommonWording::openSystemSettingsTitle()),
          QString::fromStdString(SettingsWording::showAutostartFolderTitle())}},
        {SettingsTab::permissions,
         "settings-window-permissions-camera-denied",
         {QString::fromStdString(CommonWording::openSystemSettingsTitle())}},
    };
    for (const auto& shotCase : shots) {
        // A fresh window per row, built after the facades were replaced, so that its copy holds
        // the altered ones.
        auto shownPages = std::make_unique<ConnectSettingsPages>([facades] { return facades; },
                                                                 presentation::DiagnosticsExportDialogs{}, main,
                                                                 [&step] { return step.executor(); });
        auto shown =
            ConnectSettingsPages::window({SettingsTab::general, SettingsTab::permissions}, std::move(shownPages));
        shown->show(shotCase.tab, nullptr);
        settle(1200);
        const auto taken =
            takeScreenshot(xwd, screen.display(), (folder / (std::string(shotCase.shotName) + ".xwd")).string());
        ASSERT_TRUE(taken);
        writePNG(*taken, (folder / (std::string(shotCase.shotName) + ".png")).string());
        for (const auto* button : shown->window()->findChildren<QAbstractButton*>()) {
            // The whole text must match here, so a button whose title merely contains one of these
            // strings would not fail the test.
            for (const auto& absent : shotCase.absentButtons) {
                EXPECT_FALSE(button->isVisible() && button->text() == absent)
                    << shotCase.shotName << ": a button \"" << absent.toStdString() << "\" that opens nothing";
            }
        }
        shown.reset();
        settle(100);
    }
}

} // namespace
} // namespace ov::ui::settings_screenshot_test
