/*
 * Builds the program's main menu with callbacks that only count or record, then drives it through
 * its items and through key presses. One scene owns the menu, the stub behind the help item and
 * the executor that its coroutines run on, so a test triggers something and reads the scene's
 * counters. The window tests use plain widgets that are never handed to the menu, which shows that
 * its actions reach any window of the program. Key tests must wait for their window to become
 * active before they press anything.
 */
#include "UiTestSupport.h"

#include "text/CommonWording.h"
#include "text/MenuWording.h"
#include "ui/shell/AppMainMenu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace ov::ui::app_main_menu_test {
namespace {

// Stands in for the about model. Its coroutines finish at once without effect, except that opening
// the website is counted.
class MenuTestAbout final : public AboutFacade {
public:
    const AboutSnapshot& snapshot() const override { return published.value(); }
    SnapshotPublisher<AboutSnapshot> snapshots() const override { return published.publisher(); }
    void appeared() override {}
    void acknowledgementsAppeared() override {}
    asio::awaitable<void> checkForUpdates() override { co_return; }
    asio::awaitable<void> installUpdate() override { co_return; }
    asio::awaitable<void> openWebsite() override {
        ++websites;
        co_return;
    }
    PublishedSnapshot<AboutSnapshot> published{AboutSnapshot{}};
    int websites = 0;
};

/// One item as the user sees it: its title and its shortcut ("" for a separator or no shortcut).
using MenuLine = std::pair<std::string, std::string>;

// Portable text spells shortcuts the same way on every platform, such as "Ctrl+Shift+Z", so the
// expected table can use fixed strings. Visibility is not looked at, so hidden items are listed
// too.
std::vector<MenuLine> menuLines(const QMenu& menu) {
    std::vector<MenuLine> lines;
    for (const QAction* action : menu.actions()) {
        lines.emplace_back(action->isSeparator() ? "" : action->text().toStdString(),
                           action->shortcut().toString(QKeySequence::PortableText).toStdString());
    }
    return lines;
}

// The callbacks hold this scene's address, so it must stay where it was made for as long as the
// menu can call them.
struct MenuScene {
    MenuScene() {
        // Qt needs its application object before the first widget or menu exists.
        testing::offscreenApp();
        menu = std::make_shared<AppMainMenu>(about, [this](std::optional<SettingsTab> tab) { shown.push_back(tab); },
                                             [this] { ++quits; }, step.executor());
        menu->install();
        menu->offerLogOut([] { return true; }, [this] { ++logOuts; });
    }
    // Menus are found by position: 0 is the program's own, 1 edit, 2 window and 3 help.
    QMenu& topMenu(int index) const { return *menu->menuBar()->actions()[index]->menu(); }
    // Matches the exact title within one menu and gives null when there is none. The tests use the
    // result directly, so the title must exist in the menu they name.
    QAction* item(int menuIndex, const std::string& title) const {
        for (QAction* action : topMenu(menuIndex).actions()) {
            if (action->text().toStdString() == title) {
                return action;
            }
        }
        return nullptr;
    }

    StepExecutor step;
    MenuTestAbout about;
    std::vector<std::optional<SettingsTab>> shown;
    int quits = 0;
    int logOuts = 0;
    // Declared last so that the scene lets go of the menu first, while the executor and the about
    // stub it was given still exist.
    std::shared_ptr<AppMainMenu> menu;
};

TEST(AppMainMenuTest, DisplayMenusListTheirItemsWithCtrlShortcuts) {
    MenuScene scene;
    const QMenuBar& bar = *scene.menu->menuBar();
    // An assert and not an expect, because the loops below index four menus and would run past the
    // end of a shorter bar.
    ASSERT_EQ(bar.actions().size(), 4) << "no developer menu for the display";
    const std::vector<std::string> titles{CommonWording::appName(), MenuWording::editTitle(),
                                          MenuWording::windowTitle(), MenuWording::helpTitle()};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(bar.actions()[i]->text().toStdString(), titles[static_cast<std::size_t>(i)]);
    }
    using namespace MenuWording;
    // One inner list for each menu in bar order. The log-out line belongs here although it is
    // hidden, since a menu's actions include the invisible ones.
    const std::vector<std::vector<MenuLine>> expected{
        {{aboutTitle(), ""},
         {checkForUpdatesTitle(), ""},
         {"", ""},
         {settingsTitle(), "Ctrl+,"},
         {logOutToUseThisComputerTitle(), ""},
         {"", ""},
         {hideTitle(), "Ctrl+H"},
         {showAllTitle(), ""},
         {"", ""},
         {quitTitle(), "Ctrl+Q"}},
        {{undoTitle(), "Ctrl+Z"},
         {redoTitle(), "Ctrl+Shift+Z"},
         {"", ""},
         {cutTitle(), "Ctrl+X"},
         {copyTitle(), "Ctrl+C"},
         {pasteTitle(), "Ctrl+V"},
         {deleteTitle(), ""},
         {selectAllTitle(), "Ctrl+A"}},
        {{minimizeTitle(), "Ctrl+M"},
         {zoomTitle(), ""},
         {"", ""},
         {enterFullScreenTitle(), "Ctrl+Shift+F"},
         {"", ""},
         {bringAllToFrontTitle(), ""}},
        {{helpItemTitle(), ""}},
    };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(menuLines(scene.topMenu(i)), expected[static_cast<std::size_t>(i)]) << titles[static_cast<std::size_t>(i)];
    }
    EXPECT_FALSE(scene.menu->logOut()->isVisible()) << "offered hidden";
}

TEST(AppMainMenuTest, ProgramItemsRunTheirActions) {
    MenuScene scene;
    scene.item(0, MenuWording::aboutTitle())->trigger();
    scene.item(0, MenuWording::settingsTitle())->trigger();
    // About asks for its own tab, while Settings passes none and leaves the choice of tab open.
    EXPECT_EQ(scene.shown, (std::vector<std::optional<SettingsTab>>{SettingsTab::about, std::nullopt}));
    scene.item(0, MenuWording::quitTitle())->trigger();
    EXPECT_EQ(scene.quits, 1);
    scene.menu->logOut()->trigger();
    EXPECT_EQ(scene.logOuts, 1);
    scene.item(3, MenuWording::helpItemTitle())->trigger();
    // The website opens in a coroutine on the step executor, so the count stays 0 until the ready
    // work is run.
    scene.step.runReady();
    EXPECT_EQ(scene.about.websites, 1);

    // Only the difference matters: a second offer must leave the number of items as it was.
    const auto before = scene.topMenu(0).actions().size();
    scene.menu->offerLogOut([] { return true; }, [] {});
    EXPECT_EQ(scene.topMenu(0).actions().size(), before) << "offered once";
}

TEST(AppMainMenuTest, HideMinimisesTheProgramsWindowsAndShowAllBringsThemBack) {
    MenuScene scene;
    QWidget window;
    window.resize(200, 100);
    window.show();
    // Never shown, so neither Hide nor Show All may make it appear.
    QWidget hiddenWindow;
    scene.item(0, MenuWording::hideTitle())->trigger();
    EXPECT_TRUE(window.isMinimized());
    EXPECT_FALSE(hiddenWindow.isVisible()) << "a window that was not shown stays so";
    scene.item(0, MenuWording::showAllTitle())->trigger();
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(window.isVisible());

    // Window states are flags in Qt, and a window can be minimised and full-screen at once. Show
    // All has to take away only the minimised flag; a plain showNormal would lose the full screen.
    window.setWindowState(Qt::WindowFullScreen);
    scene.item(0, MenuWording::hideTitle())->trigger();
    scene.item(0, MenuWording::showAllTitle())->trigger();
    EXPECT_TRUE(window.isFullScreen()) << "a full-screen window comes back in full screen";
}

TEST(AppMainMenuTest, ShortcutsActInEveryWindowOfTheProgramFromItsFirstKey) {
    // A window the menu never saw (the settings or the onboarding window): shown and given the
    // keyboard, with no click, it answers the program's shortcuts at once.
    MenuScene scene;
    QWidget window;
    window.resize(300, 200);
    window.show();
    window.activateWindow();
    // Activation arrives through the event loop, and Qt matches window shortcuts against the
    // active window, so a key pressed earlier could be lost.
    ASSERT_TRUE(testing::spinUntil([&] { return QApplication::activeWindow() == &window; }));
    QTest::keyClick(&window, Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(scene.shown, std::vector<std::optional<SettingsTab>>{std::nullopt}) << "Ctrl+, opens the settings";
    // Quitting is just a counter here, so the test goes on after it.
    QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(scene.quits, 1) << "Ctrl+Q quits";
    // F11 is not the shortcut shown in the menu, which is Ctrl+Shift+F, so it needs its own check
    // in both directions.
    QTest::keyClick(&window, Qt::Key_F11);
    EXPECT_TRUE(window.isFullScreen()) << "F11 enters full screen";
    QTest::keyClick(&window, Qt::Key_F11);
    EXPECT_FALSE(window.isFullScreen()) << "and leaves it";
    QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(window.isFullScreen()) << "the menu's own full-screen keys still work";
    // Leaves full screen so that the Hide check starts from an ordinary window.
    window.showNormal();
    QTest::keyClick(&window, Qt::Key_H, Qt::ControlModifier);
    EXPECT_TRUE(window.isMinimized()) << "Ctrl+H hides";
}

TEST(AppMainMenuTest, AWindowOfOneSizeNeitherZoomsNorFillsTheScreen) {
    // The settings and the onboarding window have one size: the keys that fill the screen with a
    // stage window leave them as they are.
    MenuScene scene;
    QWidget window;
    // Gives the window equal minimum and maximum sizes, which is what sets it apart from the
    // resizable windows in the other tests.
    window.setFixedSize(300, 200);
    window.show();
    window.activateWindow();
    // With no active window the keys would do nothing, and the checks that nothing changed would
    // pass for the wrong reason.
    ASSERT_TRUE(testing::spinUntil([&] { return QApplication::activeWindow() == &window; }));
    QTest::keyClick(&window, Qt::Key_F11);
    EXPECT_FALSE(window.isFullScreen()) << "F11";
    QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(window.isFullScreen()) << "Ctrl+Shift+F";
    // Zoom has no shortcut, so it is triggered through its item in the window menu.
    scene.item(2, MenuWording::zoomTitle())->trigger();
    EXPECT_FALSE(window.isMaximized()) << "Zoom";
    EXPECT_EQ(window.size(), QSize(300, 200));
}

} // namespace
} // namespace ov::ui::app_main_menu_test
