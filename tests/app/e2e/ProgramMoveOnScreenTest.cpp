// An unpacked copy of the program (bin/orvane, share/orvane/) run from outside this user's install
// tree asks at its start whether to move there. A person presses Return on the question (its default
// button moves), the program quits, and the moved copy opens by itself from the tree, with the
// manifest and the acknowledgements beside it; the copy it was started from stays where it was. In
// the moved copy the person opens the settings (Ctrl+,), its About tab, and the acknowledgements,
// which the About page offers only when it has some to list.

#include "app/e2e/ProgramOnScreen.h"
#include "app/e2e/XDesk.h"
#include "text/AboutWording.h"
#include "text/SettingsWording.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <thread>

namespace ov::program_move_on_screen_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using sandbox::eventually;

/// The processes other than `except` whose program file lies below `folder`.
std::vector<pid_t> processesBelow(const fs::path& folder, pid_t except) {
    std::vector<pid_t> found;
    std::error_code error;
    const auto canonicalFolder = fs::weakly_canonical(folder, error).string() + "/";
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const auto name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::error_code unreadable;
        const auto exe = fs::read_symlink(entry.path() / "exe", unreadable).string();
        const pid_t pid = std::stoi(name);
        if (!unreadable && exe.starts_with(canonicalFolder) && pid != except) {
            found.push_back(pid);
        }
    }
    return found;
}

using Desk = e2e::XDesk;

class ProgramMoveOnScreen : public e2e::ProgramOnScreen {
protected:
    ProgramMoveOnScreen() : ProgramOnScreen("move") {}

    void SetUp() override {
        ProgramOnScreen::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // The waiter and the copy it opens outlive the program; as the subreaper this test adopts
        // them, so it can end and reap the moved copy.
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        const fs::path folder = program->folder();
        const auto download = folder.parent_path() / "move-download";
        fs::remove_all(download);
        const auto built = fs::path(ORVANE_PROGRAM).parent_path();
        downloaded = e2e::placeProgramIn(download / "bin", false);
        fs::create_directories(download / "share" / "orvane");
        for (const char* file : {"orvane-manifest.json", "orvane-acknowledgements.json"}) {
            fs::copy_file(built / file, download / "share" / "orvane" / file);
        }
        program = std::make_unique<e2e::ProgramRun>(folder, downloaded.string(), display.busAddress());
        program->showOn(screen.display());
        // The install tree's launcher goes into the home folder's .local/bin: one of the test's own.
        fs::create_directories(folder / "home");
        program->setEnvironment("HOME", (folder / "home").string());
        tree = folder / "data" / "orvane";
    }
    void TearDown() override {
        for (const pid_t pid : started) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        ProgramOnScreen::TearDown();
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
        if (!downloaded.empty()) {
            fs::remove_all(downloaded.parent_path().parent_path());
        }
    }

    fs::path downloaded;
    fs::path tree;
    std::vector<pid_t> started;
};

TEST_F(ProgramMoveOnScreen, TheMovedCopyOpensFromTheInstallTreeWithTheFilesTheProgramReads) {
    program->start();
    ASSERT_TRUE(program->waitForLog(" runs the display role")) << "the display role did not start";
    // The question comes forward over the program's windows; Return presses its default button.
    bool asked = false;
    for (int attempt = 0; attempt < 5 && !asked; ++attempt) {
        std::this_thread::sleep_for(2s);
        if (attempt == 0) {
            shoot("program-move-question");
        }
        ASSERT_TRUE(e2e::pressKeyWithXTest(screen.display(), e2e::returnKeysym)) << "no XTest keyboard";
        asked = program->waitForLog("opens once this process has quit", 3s);
    }
    ASSERT_TRUE(asked) << "the move was not made";
    const pid_t first = program->pid();
    const auto status = program->waitForEnd(20s);
    ASSERT_TRUE(status) << "the program did not quit after the move";

    std::vector<pid_t> moved;
    ASSERT_TRUE(eventually([&] { return !(moved = processesBelow(tree / "versions", first)).empty(); }, 20s))
        << "the moved copy did not open";
    started = moved;
    EXPECT_EQ(moved.size(), 1u) << "exactly one moved copy runs";
    ASSERT_TRUE(eventually([&] { return e2e::occurrences(program->log(), " runs the display role") == 2; }, 30s))
        << "the moved copy did not start the display role";

    const auto log = program->log();
    EXPECT_NE(log.find("the app in the install folder opens once this process has quit"), std::string::npos) << log;
    // The moved copy reads its manifest and its acknowledgements from its own data folder.
    const auto data = tree / "current" / "share" / "orvane";
    const auto built = fs::path(ORVANE_PROGRAM).parent_path();
    EXPECT_EQ(sandbox::readFile((data / "orvane-manifest.json").string()),
              sandbox::readFile((built / "orvane-manifest.json").string()));
    const auto acknowledgements = sandbox::readFile((data / "orvane-acknowledgements.json").string());
    const auto builtAcknowledgements = sandbox::readFile((built / "orvane-acknowledgements.json").string());
    EXPECT_TRUE(acknowledgements == builtAcknowledgements)
        << "the moved copy's acknowledgements (" << acknowledgements.size() << " bytes) are not the build's ("
        << builtAcknowledgements.size() << " bytes)";
    const auto listed = nlohmann::json::parse(acknowledgements, nullptr, false);
    EXPECT_TRUE(listed.is_array() && !listed.empty()) << "the build's acknowledgements list no component";
    EXPECT_TRUE(fs::exists(downloaded)) << "the copy it was started from stays where it was";
    shoot("program-moved");

    // The moved copy's About page lists the acknowledgements.
    Desk desk(screen.display());
    ASSERT_TRUE(desk.isOpen());
    // Its first window (a fresh profile's first run) takes the keyboard when its title bar is clicked.
    const auto shown = desk.awaitWindow("Orvane", 10s);
    ASSERT_TRUE(shown) << "the moved copy shows no window";
    std::this_thread::sleep_for(1s);
    desk.clickAt(shown->x + shown->width / 2, shown->y - 8);
    ASSERT_TRUE(e2e::pressChordWithXTest(screen.display(), {XK_Control_L, XK_comma})) << "no XTest keyboard";
    auto settings = desk.awaitWindow(SettingsWording::windowTitle(SettingsTab::general), 10s);
    ASSERT_TRUE(settings) << "Ctrl+, opened no settings window";
    // The About tab is the last of the tabs centred in the window's toolbar. The window fits its
    // height to each page, so its place is read again after every click.
    const std::string about = SettingsWording::windowTitle(SettingsTab::about);
    const auto current = [&desk] {
        std::optional<Desk::Place> place;
        for (const auto tab :
             {SettingsTab::general, SettingsTab::permissions, SettingsTab::advanced, SettingsTab::about}) {
            if (!place) {
                place = desk.windowTitled(SettingsWording::windowTitle(tab));
            }
        }
        return place;
    };
    for (int offset = 0; offset < settings->width / 2 && !desk.windowTitled(about); offset += 16) {
        const auto place = current();
        ASSERT_TRUE(place) << "the settings window went";
        desk.clickAt(place->x + place->width / 2 + offset, place->y + 30);
        std::this_thread::sleep_for(300ms);
    }
    std::this_thread::sleep_for(500ms); // the window fits its height to the page
    settings = desk.windowTitled(about);
    ASSERT_TRUE(settings) << "no About tab was found";
    // The acknowledgements' link is the page's last line, centred, 36 points above its foot (the
    // clicks stop short of the web address above it).
    const std::string sheet = AboutWording::acknowledgementsTitle();
    const int foot = settings->y + settings->height;
    for (int y = foot - 30; y > foot - 70 && !desk.windowTitled(sheet); y -= 6) {
        desk.clickAt(settings->x + settings->width / 2, y);
    }
    shoot("program-moved-about");
    const auto sheetShown = desk.awaitWindow(sheet, 5s);
    EXPECT_TRUE(sheetShown) << "the About page of the moved copy offers no acknowledgements";
    shoot("program-moved-acknowledgements");
    if (sheetShown) {
        // Its end: the last licence's text, the list's last words. The notices' scroll bar's thumb
        // (near the sheet's top right) is dragged to the bottom of its trough.
        if (Display* pointer = XOpenDisplay(screen.display().c_str())) {
            const int x = sheetShown->x + sheetShown->width - 29;
            XTestFakeMotionEvent(pointer, -1, x, sheetShown->y + 122, CurrentTime);
            XTestFakeButtonEvent(pointer, 1, True, CurrentTime);
            XSync(pointer, False);
            for (int step = 1; step <= 10; ++step) {
                XTestFakeMotionEvent(pointer, -1, x, sheetShown->y + 122 + step * 40, CurrentTime);
                XSync(pointer, False);
                std::this_thread::sleep_for(20ms);
            }
            XTestFakeButtonEvent(pointer, 1, False, CurrentTime);
            XSync(pointer, False);
            XCloseDisplay(pointer);
        }
        std::this_thread::sleep_for(300ms);
        shoot("program-moved-acknowledgements-end");
    }
}

} // namespace
} // namespace ov::program_move_on_screen_test
