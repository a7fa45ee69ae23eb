/*
 * Drives the settings window through its controller and checks its tabs, titles, page events,
 * fitted height and closing keys. Most tests go through WindowScene, whose factory hands the
 * controller RecordingPage objects and keeps raw pointers to them; the pages write into the
 * scene's event list, which the tests compare in order. A page is made once and then kept, so a
 * height must be set in the scene before its page is first needed, or changed later through
 * declare(). Page measurement is also checked without a window, with a RowsPage built from real
 * form rows.
 */
#include "UiTestSupport.h"

#include "application/settings/PermissionsSettingsPreviewFacade.h"
#include "text/SettingsWording.h"
#include "ui/form/ConnectFormGroup.h"
#include "ui/form/ConnectFormRow.h"
#include "ui/form/ConnectFormSection.h"
#include "ui/settings/ConnectSettingsPage.h"
#include "ui/settings/ConnectSettingsWindowController.h"
#include "ui/shell/SettingsFacades.h"

#include <QAction>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <string>

namespace ov::ui::connect_settings_window_test {
namespace {

/// A page that records what the window tells it and declares the height the test sets.
class RecordingPage final : public ConnectSettingsPage {
public:
    // The event list is held by reference and shared by the pages of one scene, so it must outlive
    // them; sharing it is what lets a test check the order of events across pages.
    explicit RecordingPage(std::vector<std::string>& events, std::string name, double height)
        : events_(events), name_(std::move(name)), height_(height) {}
    void appeared() override { events_.push_back(name_ + " appeared"); }
    void disappeared() override { events_.push_back(name_ + " disappeared"); }
    // Returns the height the test chose, so the fitting tests do not depend on fonts or on real
    // content.
    std::optional<double> declaredHeight() const override { return height_; }
    // Storing the number alone tells nobody; measure() is what compares it with the last height
    // and reports a change.
    void declare(double height) {
        height_ = height;
        measure();
    }

private:
    std::vector<std::string>& events_;
    std::string name_;
    double height_;
};

// The permissions tab depends on its facade being set: with it there are four tabs, and default
// facades give only general, advanced and about.
std::vector<SettingsTab> displayTabs() {
    SettingsFacades facades;
    facades.permissions = std::make_shared<PermissionsSettingsPreviewFacade>(PermissionsSettingsSnapshot{});
    return facades.tabs();
}

/// A settings window over recording pages on a usable screen area the test chooses.
struct WindowScene {
    // The application has to exist before the controller creates widgets. The body runs after the
    // members below are initialised, which matters because the controller already calls the
    // factory, and so uses the maps and the event list, while it is being constructed. Its
    // callbacks capture this, so a scene must stay where it was made.
    explicit WindowScene(double screenHeight = 2000, std::vector<SettingsTab> tabs = displayTabs()) : area(screenHeight) {
        testing::offscreenApp();
        controller = std::make_unique<ConnectSettingsWindowController>(
            std::move(tabs),
            [this](SettingsTab tab) -> std::unique_ptr<ConnectSettingsPage> {
                // Counted before the about tab is turned away, so made holds the number of
                // requests and not only of pages created.
                ++made[tab];
                if (tab == SettingsTab::about) {
                    return nullptr;
                }
                // The height is copied when the page is made. A tab without an entry in heights
                // gets 0, since operator[] inserts a default value.
                auto page = std::make_unique<RecordingPage>(events, std::string(toToken(tab)), heights[tab]);
                // Ownership goes to the controller with the return; this pointer is for looking
                // only and is valid as long as the controller keeps the page.
                pages[tab] = page.get();
                return page;
            },
            ConnectSettingsWindowController::Options{
                .screenArea = [this] { return std::optional(presentation::ShellRect{0, 0, 3000, area}); }});
    }
    int contentHeight() const { return controller->container()->height(); }
    int chrome() const {
        return controller->window()->frameGeometry().height() - controller->container()->height();
    }
    // The screen callback reads this each time it is asked rather than taking a copy at
    // construction.
    double area;
    std::map<SettingsTab, double> heights{{SettingsTab::general, 300}, {SettingsTab::permissions, 400},
                                          {SettingsTab::advanced, 628}};
    std::map<SettingsTab, int> made;
    std::map<SettingsTab, RecordingPage*> pages;
    std::vector<std::string> events;
    // Declared last and so destroyed first, while the event list and the maps that its pages and
    // callbacks refer to still exist.
    std::unique_ptr<ConnectSettingsWindowController> controller;
};

std::vector<std::string> toolbarTabs(const ConnectSettingsWindowController& controller) {
    std::vector<std::string> names;
    for (const QAction* action : controller.toolbar()->actions()) {
        // The toolbar also holds a flexible space, an action without an object name, which is not
        // a tab.
        if (!action->objectName().isEmpty()) {
            names.push_back(action->objectName().toStdString());
        }
    }
    return names;
}

TEST(ConnectSettingsWindowTest, ShowsTheDisplayRolesTabsInOrderWithGeneralFirst) {
    WindowScene scene;
    EXPECT_EQ(toolbarTabs(*scene.controller), (std::vector<std::string>{"settings.general", "settings.permissions",
                                                                        "settings.advanced", "settings.about"}));
    EXPECT_EQ(scene.controller->selectedTab(), SettingsTab::general);
    EXPECT_EQ(scene.controller->window()->windowTitle().toStdString(), "General \u2013 Orvane")
        << "the tab, then the program, as desktop programs title their windows";
    EXPECT_EQ(scene.made[SettingsTab::general], 1) << "the first tab's page is made with the window";

    WindowScene without(2000, SettingsFacades{}.tabs());
    EXPECT_EQ(toolbarTabs(*without.controller),
              (std::vector<std::string>{"settings.general", "settings.advanced", "settings.about"}));
}

TEST(ConnectSettingsWindowTest, TellsPagesWhenTheyAreShownAndHiddenOnceEach) {
    WindowScene scene;
    auto& c = *scene.controller;
    // No tab given means that the current selection is kept, here general.
    c.show(std::nullopt, nullptr);
    c.show(std::nullopt, nullptr);
    EXPECT_EQ(scene.events, std::vector<std::string>{"general appeared"}) << "a second show sends nothing";
    c.show(SettingsTab::camera, nullptr);
    EXPECT_EQ(c.selectedTab(), SettingsTab::general) << "a tab the toolbar lacks is ignored";
    c.select(SettingsTab::general);
    EXPECT_EQ(scene.events.size(), 1u) << "selecting the selected tab sends nothing";

    scene.controller->toolbar()->actions()[3]->trigger(); // advanced, after the flexible space and two tabs
    EXPECT_EQ(c.selectedTab(), SettingsTab::advanced);
    c.close();
    // Selecting while the window is closed changes the tab but tells no page. Advanced was already
    // told by close(), and permissions hears of it only with the next show, which gives the last
    // two events in the list below.
    c.select(SettingsTab::permissions);
    c.show(std::nullopt, nullptr);
    EXPECT_EQ(scene.events, (std::vector<std::string>{"general appeared", "general disappeared", "advanced appeared",
                                                      "advanced disappeared", "permissions appeared"}));
    c.select(SettingsTab::general);
    c.select(SettingsTab::permissions);
    EXPECT_EQ(scene.made[SettingsTab::general], 1) << "pages are kept";
    EXPECT_EQ(scene.made[SettingsTab::permissions], 1);
}

TEST(ConnectSettingsWindowTest, ATabWithoutAPageKeepsTheContentShownAndOnlyRetitles) {
    WindowScene scene;
    auto& c = *scene.controller;
    c.show(std::nullopt, nullptr);
    // Taken before the switch, so the final check is about the very widget that was on screen,
    // whatever the controller now counts as selected.
    QWidget* shown = scene.pages[SettingsTab::general]->view();
    c.select(SettingsTab::about);
    EXPECT_EQ(c.selectedTab(), SettingsTab::about);
    EXPECT_EQ(c.window()->windowTitle().toStdString(), "About \u2013 Orvane");
    EXPECT_TRUE(shown->isVisible());
}

TEST(ConnectSettingsWindowTest, APageThatCouldNotBeMadeWithTheWindowIsMadeWhenTheWindowIsShown) {
    // The program makes its window before the role's facades run; the first tab has no page then.
    testing::offscreenApp();
    std::vector<std::string> events;
    bool facadeCame = false;
    RecordingPage* general = nullptr;
    ConnectSettingsWindowController controller(
        displayTabs(), [&](SettingsTab tab) -> std::unique_ptr<ConnectSettingsPage> {
            // Until the flag is set the factory refuses even the first tab, so the window is
            // constructed with a selection but no page.
            if (tab != SettingsTab::general || !facadeCame) {
                return nullptr;
            }
            auto page = std::make_unique<RecordingPage>(events, "general", 300);
            general = page.get();
            return page;
        });
    ASSERT_EQ(general, nullptr);
    facadeCame = true;
    // The controller asks the factory again here, and by the return the page is made, shown, told
    // so and fitted; no events are processed in between.
    controller.show(std::nullopt, nullptr);
    ASSERT_NE(general, nullptr) << "showing the window makes the selected tab's page";
    EXPECT_TRUE(general->view()->isVisible());
    EXPECT_EQ(controller.container()->height(), 300);
    EXPECT_EQ(events, std::vector<std::string>{"general appeared"});
}

// Content and frame are checked separately because the screen limits the whole frame. A page of
// 628 fits as it is, 900 is capped at 720, and 300.2 is rounded up to 301 so that no part of a
// pixel row is lost. On a screen of 500 the frame is exactly 500, and the content is left open
// since it depends on the title bar.
TEST(ConnectSettingsWindowTest, FitsItsHeightToThePageCappedAtSevenHundredTwentyAndAtTheScreen) {
    struct Case {
        double screen;
        double page;
        std::optional<int> content;
        std::optional<int> frame;
    };
    for (const Case& c : {Case{2000, 628, 628, std::nullopt}, Case{2000, 900, 720, std::nullopt},
                          Case{500, 628, std::nullopt, 500}, Case{2000, 300.2, 301, std::nullopt}}) {
        WindowScene scene(c.screen);
        // Must come before show(): the advanced page is made there and copies its height at that
        // moment.
        scene.heights[SettingsTab::advanced] = c.page;
        scene.controller->show(SettingsTab::advanced, nullptr);
        testing::offscreenApp().processEvents();
        QWidget* window = scene.controller->window();
        if (c.content) {
            EXPECT_EQ(scene.contentHeight(), *c.content) << c.page << " on " << c.screen;
        }
        if (c.frame) {
            EXPECT_EQ(window->frameGeometry().height(), *c.frame) << c.page << " on " << c.screen;
            auto* scroll = qobject_cast<QScrollArea*>(scene.pages[SettingsTab::advanced]->view());
            // A recording page only declares a height and has no rows to fill it. Giving its
            // document that real height is what creates something to scroll.
            scene.pages[SettingsTab::advanced]->document()->setMinimumHeight(static_cast<int>(c.page));
            testing::offscreenApp().processEvents();
            EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the page scrolls";
        }
        // Equal limits leave the window manager no range in which to resize it.
        EXPECT_EQ(window->minimumHeight(), window->maximumHeight()) << "not resizable";
    }
}

TEST(ConnectSettingsWindowTest, RefitsOnlyForTheSelectedPageAndOnlyWhenItsHeightChanged) {
    WindowScene scene;
    auto& c = *scene.controller;
    c.show(SettingsTab::permissions, nullptr);
    EXPECT_EQ(scene.contentHeight(), 400);
    c.select(SettingsTab::general);
    EXPECT_EQ(scene.contentHeight(), 300);
    // The hidden page keeps its new height, and selecting it again applies the 500 without another
    // declare().
    scene.pages[SettingsTab::permissions]->declare(500);
    EXPECT_EQ(scene.contentHeight(), 300) << "a hidden page does not resize the window";
    c.select(SettingsTab::permissions);
    EXPECT_EQ(scene.contentHeight(), 500) << "until it is shown";

    int calls = 0;
    RecordingPage* page = scene.pages[SettingsTab::permissions];
    // Assigning replaces any callback the page had, so from here on the calls are counted and the
    // window's height is no longer looked at.
    page->onHeightChange = [&] { ++calls; };
    page->declare(500);
    EXPECT_EQ(calls, 0) << "an unchanged height calls nothing";
    page->declare(510);
    EXPECT_EQ(calls, 1);
}

/// A page of one titled group of rows, to which the test adds rows.
class RowsPage final : public ConnectSettingsPage {
public:
    // section_ is null until this has run, and add() dereferences it, so the page's view must be
    // requested before rows are added.
    void build(QWidget& document) override {
        ConnectSettingsPage::build(document);
        section_ = form().section(std::string("Files"), std::nullopt);
        section_->group()->add(new ConnectFormRow("Share files with computers", std::nullopt, nullptr));
    }
    void add(const std::string& title, const std::string& caption) {
        section_->group()->add(new ConnectFormRow(title, caption, nullptr));
    }

private:
    ConnectFormSection* section_ = nullptr;
};

TEST(ConnectSettingsWindowTest, MeasuresAPageChangedDeepInsideBeforeItIsShownAtTheHeightItThenLaysOutAt) {
    testing::offscreenApp();
    RowsPage page;
    // Called for its effect: asking for the view builds the page and with it the section the rows
    // go into.
    page.view();
    // Rows added and measured at once, before any relayout ran, as when the page's first state
    // arrives before the window shows it.
    page.add("Include external disks", "Disks plugged into this computer, too.");
    page.add("Allowed computers", "No computers yet");
    page.measure();
    const double measured = page.contentHeight();
    page.view()->show();
    testing::offscreenApp().processEvents();
    // The stack's last row plus one is its lower edge, and 24 pixels follow beneath it. Reading
    // this after the events have run gives the real layout to hold the early measurement against.
    const int laidOut = page.form().stack()->geometry().bottom() + 1 + 24;
    EXPECT_EQ(measured, laidOut) << "the window would be fitted to a page of another height";
}

TEST(ConnectSettingsWindowTest, EscapeAndCtrlWCloseTheWindowAsTheDesktopsDialogsDo) {
    struct Case {
        const char* what;
        int key;
        Qt::KeyboardModifiers modifiers;
    };
    const Case cases[] = {
        {"Escape", Qt::Key_Escape, Qt::NoModifier},
        {"Ctrl+W", Qt::Key_W, Qt::ControlModifier},
    };
    for (const auto& c : cases) {
        WindowScene scene;
        scene.controller->show(SettingsTab::general, nullptr);
        QWidget* window = scene.controller->window();
        // Activation arrives through the event loop, and Qt matches window shortcuts only in the
        // active window, so a key sent earlier could go unheard.
        ASSERT_TRUE(testing::spinUntil([&] { return QApplication::activeWindow() == window; })) << c.what;
        // Drops the "general appeared" from opening, leaving only what the key press causes.
        scene.events.clear();
        QTest::keyClick(window, static_cast<Qt::Key>(c.key), c.modifiers);
        EXPECT_FALSE(window->isVisible()) << c.what;
        EXPECT_FALSE(scene.controller->isOnScreen()) << c.what;
        EXPECT_EQ(scene.events, std::vector<std::string>{"general disappeared"}) << c.what;
    }
}

} // namespace
} // namespace ov::ui::connect_settings_window_test
