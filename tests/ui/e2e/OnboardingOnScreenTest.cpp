// The onboarding window on a virtual screen with a window manager: it opens, the keyboard (posted
// through XTest, as a person's keys arrive) walks it through the display's first-run pages, and a
// screenshot of each page is kept in the build folder for a person to look at.
#include "../../rendering/support/XvfbScreen.h"
#include "XTestKeys.h"
#include "ui/integration/XvfbStageSupport.h"

#include "application/onboarding/OnboardingFacade.h"
#include "application/services/PublishedSnapshot.h"
#include "rendering/qt/QtMainScheduler.h"
#include "ui/controls/ConnectBusyButton.h"
#include "ui/onboarding/ConnectOnboardingWindow.h"

#include <QApplication>
#include <QElapsedTimer>

#include <asio/io_context.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace ov::ui::onboarding_on_screen_test {
namespace {

using namespace ov::xvfbtest;

/// The display's first run as the onboarding shows it: welcome, control and files, cable,
/// waiting. Continue and back move between the pages; everything else is only counted.
class FirstRunFacade final : public OnboardingFacade {
public:
    // `page` is static, so it can be called while the object is still being built. Page 0 matches
    // the initial `index`.
    FirstRunFacade() : published_(page(0)) {}

    const OnboardingSnapshot& snapshot() const override { return published_.value(); }
    SnapshotPublisher<OnboardingSnapshot> snapshots() const override { return published_.publisher(); }
    // `snapshot()` and `snapshots()` both read `published_`, so one call here changes what each of
    // them gives. `index` is left alone.
    void publish(OnboardingSnapshot snapshot) { published_.setValue(std::move(snapshot)); }

    // Builds a whole snapshot for one page without touching the object, so the test can also take
    // a page and alter it before publishing. An index outside 0 to 2 gives the waiting page.
    static OnboardingSnapshot page(int index) {
        OnboardingSnapshot snapshot;
        snapshot.steps = {OnboardingStep::welcome, OnboardingStep::controlAndFiles, OnboardingStep::cable,
                          OnboardingStep::waiting};
        switch (index) {
        case 0:
            snapshot.content.value = OnboardingStepContent::Welcome{Role::display};
            break;
        case 1: {
            OnboardingControlAndFilesStep step;
            step.sharesFiles = false;
            snapshot.content.value = step;
            break;
        }
        case 2:
            snapshot.content.value = OnboardingCableStep{CableState::none(), {}};
            snapshot.canSetUpDisplayLater = true;
            break;
        default:
            snapshot.content.value = OnboardingWaitingStep{};
            break;
        }
        // False on the welcome page alone, which has nothing before it.
        snapshot.canGoBack = index > 0;
        snapshot.canContinue = true;
        return snapshot;
    }

    // The page the facade stands on, from 0 to 3. The test waits on this number to learn that a
    // key press has arrived, so both moving methods set it along with the page they publish.
    int index = 0;
    std::vector<OnboardingStep> appearedSteps;

    void appeared(OnboardingStep step) override { appearedSteps.push_back(step); }
    void chooseRole(Role) override {}
    void chooseDisplayStart(DisplayStartChoice) override {}
    void chooseConnection(ConnectionChoice) override {}
    asio::awaitable<void> goToNextStep() override {
        // Stops at the last page: from 3 it stays at 3 and the same page is published again.
        index = std::min(index + 1, 3);
        publish(page(index));
        co_return;
    }
    asio::awaitable<void> goToPreviousStep() override {
        // Stops at the welcome page, so a step back from 0 publishes page 0 again.
        index = std::max(index - 1, 0);
        publish(page(index));
        co_return;
    }
    asio::awaitable<void> setUpDisplayLater() override { co_return; }
    asio::awaitable<void> useForRemoteControl() override { co_return; }
    asio::awaitable<void> finishForAddingDevice() override { co_return; }
    asio::awaitable<void> requestScreenRecording() override { co_return; }
    asio::awaitable<void> requestLocalNetworkAccess() override { co_return; }
    asio::awaitable<void> requestAccessibility() override { co_return; }
    asio::awaitable<void> relaunchApp() override { co_return; }
    asio::awaitable<void> openSystemSettings(SystemSettingsPane) override { co_return; }
    asio::awaitable<void> useNetworkInstead() override { co_return; }
    asio::awaitable<void> searchAgain() override { co_return; }
    asio::awaitable<void> chooseDisplay(InstallationID) override { co_return; }
    asio::awaitable<void> testConnectionAgain() override { co_return; }
    asio::awaitable<void> chooseQuality(QualityLevel) override { co_return; }
    asio::awaitable<void> continueFromSound(PrivilegedPrompt) override { co_return; }
    asio::awaitable<void> chooseSound(bool) override { co_return; }
    asio::awaitable<void> chooseMicrophone(bool) override { co_return; }
    asio::awaitable<void> turnOnCamera() override { co_return; }
    asio::awaitable<void> requestDesktopControlPermission() override { co_return; }
    asio::awaitable<void> setSharesFiles(bool) override { co_return; }
    asio::awaitable<void> setOpensAtLogin(bool) override { co_return; }
    asio::awaitable<void> moveToInstalledPlace() override { co_return; }
    void windowClosed() override {}

private:
    PublishedSnapshot<OnboardingSnapshot> published_;
};

/// How many pixels of the window's area differ clearly from its background.
int drawnPixels(const Screenshot& shot, const QRect& area) {
    // One pixel, 3 in from the left edge at half height, stands for the background. The count
    // means something only while the page draws nothing at that spot.
    const auto background = shot.rgb(area.left() + 3, area.top() + area.height() / 2);
    int drawn = 0;
    // Every second pixel in both directions is read, about a quarter of them: a 780 x 560 window
    // gives 390 x 280 = 109200 samples.
    for (int y = area.top(); y < area.bottom(); y += 2) {
        for (int x = area.left(); x < area.right(); x += 2) {
            const auto p = shot.rgb(x, y);
            // The differences of the three channels are added up. A grey 30 steps lighter in each
            // channel gives 90 and is not counted; 31 steps give 93 and are.
            if (std::abs(p[0] - background[0]) + std::abs(p[1] - background[1]) + std::abs(p[2] - background[2]) > 90) {
                ++drawn;
            }
        }
    }
    return drawn;
}

TEST(OnboardingOnScreen, KeyboardWalksThroughTheFirstRunPages) {
    const std::string xvfb = onPath("Xvfb");
    const std::string xwd = onPath("xwd");
    const std::string openbox = onPath("openbox");
    if (xvfb.empty() || xwd.empty() || openbox.empty()) {
        GTEST_SKIP() << "Xvfb, xwd or openbox is missing (packages xvfb, x11-apps, openbox): the window is not checked";
    }
    VirtualScreen screen;
    ASSERT_TRUE(screen.start(xvfb)) << "Xvfb did not start";
    ui::xvfbtest::WindowManager manager;
    ASSERT_TRUE(manager.start(openbox, screen.display()));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Both variables must be set before the `QApplication` is built, because Qt picks its platform
    // plugin and opens the display in that constructor.
    setenv("DISPLAY", screen.display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    // `QApplication` keeps a reference to `argc` and uses `argv` for its whole life, so both are
    // locals that outlive it.
    int argc = 1;
    char name[] = "ui_onscreen_tests";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);

    // Both queues are declared before the facade and the controller, so they are destroyed after
    // them.
    asio::io_context work;
    rendering::QtMainScheduler main;
    auto facade = std::make_shared<FirstRunFacade>();
    ConnectOnboardingWindowController controller(presentation::OnboardingViewModel::make(facade, {main, work.get_executor()}));
    // Turns the Qt events and the asio work by hand on this one thread until `done` holds or the
    // time is up, then asks `done` a last time. With a `done` that is always false it is a plain
    // pause that keeps both queues moving.
    const auto runFor = [&](const std::function<bool()>& done, int milliseconds) {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < milliseconds) {
            app.processEvents(QEventLoop::AllEvents, 20);
            work.poll();
            // An `io_context` that runs out of work is stopped, and a later `poll` would return at
            // once without `restart`.
            work.restart();
        }
        return done();
    };
    const std::filesystem::path folder(ORVANE_SCREENSHOT_DIR);
    std::filesystem::create_directories(folder);
    const auto shoot = [&](const std::string& page) {
        // Half a second for the page to finish drawing; the facade's index changes before the
        // pixels do.
        runFor([] { return false; }, 500);
        auto shot = takeScreenshot(xwd, screen.display(), (folder / ("onboarding-" + page + ".xwd")).string());
        if (shot && writePNG(*shot, (folder / ("onboarding-" + page + ".png")).string())) {
            std::printf("screenshot: %s\n", (folder / ("onboarding-" + page + ".png")).c_str());
        }
        return shot;
    };

    controller.show(nullptr);
    // The window must be active before the first key, since XTest keys go to whichever window has
    // the keyboard.
    ASSERT_TRUE(runFor([&] { return controller.window().isActiveWindow(); }, 5000)) << "the window did not come forward";
    // The content area in screen coordinates, without the window manager's title bar. It is taken
    // once, so the later pixel counts rely on the window staying where it is.
    const QRect frame(controller.window().mapToGlobal(QPoint(0, 0)), controller.window().size());
    EXPECT_EQ(frame.size(), QSize(780, 560));

    const char* const pages[] = {"welcome", "control-and-files", "cable", "waiting"};
    // Page 0 is there from the start; each later page is reached by the Return pressed at the end
    // of the round before, so three presses lead through four pages.
    for (int page = 0; page < 4; ++page) {
        ASSERT_TRUE(runFor([&] { return facade->index == page; }, 3000)) << pages[page];
        const auto shot = shoot(pages[page]);
        ASSERT_TRUE(shot) << "xwd took no screenshot";
        // 400 of the sampled pixels stand for about 1600 on the screen, far below one percent of
        // the window's area: enough to tell a drawn page from an empty one.
        EXPECT_GT(drawnPixels(*shot, frame), 400) << pages[page] << ": the page draws its title and picture";
        if (page < 3) {
            ASSERT_TRUE(xtest::pressKey(screen.display(), xtest::returnKey));
        }
    }
    EXPECT_FALSE(controller.view().primaryButton().isVisible()) << "the waiting page moves on by itself";
    EXPECT_EQ(facade->appearedSteps.front(), OnboardingStep::welcome);
    EXPECT_EQ(facade->appearedSteps.back(), OnboardingStep::waiting);

    // A computer arrives and measures the link: the flowing dots, which move while motion is allowed.
    auto measuring = FirstRunFacade::page(3);
    // Replaces the content of the waiting page only. The facade's `index` remains 3, so the step
    // back below still leads to 2.
    OnboardingWaitingStep step;
    step.computer = RememberedPeer{InstallationID::random(), "Studio"};
    step.computerSpeedTest = ProgressFraction(0.35);
    measuring.content.value = step;
    facade->publish(measuring);
    shoot("waiting-measuring");

    // Back through the keyboard: Tab to the back button, Space presses it.
    controller.view().backButton().setFocus();
    // The focus is set directly on the button; the Space key is what travels through the X server,
    // and it reaches the button only while the window has the keyboard.
    ASSERT_TRUE(xtest::pressKey(screen.display(), xtest::spaceKey));
    ASSERT_TRUE(runFor([&] { return facade->index == 2; }, 3000)) << "the back button took no key";
    // The back press's task reports its end on the main queue: let it, so no task still holds the
    // view model when the queues are taken down.
    runFor([] { return false; }, 300);
}

} // namespace
} // namespace ov::ui::onboarding_on_screen_test
