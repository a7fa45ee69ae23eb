#include "UiTestSupport.h"

#include "text/AboutWording.h"
#include "ui/shell/SettingsWindow.h"

#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QStackedWidget>
#include <QToolBar>

#include <gtest/gtest.h>

namespace ov::ui::settings_window_test {
namespace {

// Backs the snapshot and its publisher with the same published value, so a later setValue reaches
// both a direct read and a subscriber. The coroutines return at once; appeared() is counted so
// that a test can tell whether the page was really shown.
class SettingsWindowAbout final : public AboutFacade {
public:
    const AboutSnapshot& snapshot() const override { return published.value(); }
    SnapshotPublisher<AboutSnapshot> snapshots() const override { return published.publisher(); }
    void appeared() override { ++appearances; }
    void acknowledgementsAppeared() override {}
    asio::awaitable<void> checkForUpdates() override { co_return; }
    asio::awaitable<void> installUpdate() override { co_return; }
    asio::awaitable<void> openWebsite() override { co_return; }
    PublishedSnapshot<AboutSnapshot> published{AboutSnapshot{*AppVersion::parse("2.4", "310"), UpdateStatus::notChecked(), {}}};
    int appearances = 0;
};

// Returns the actions' object names in toolbar order, so comparing the result checks the order as
// well as the set. The toolbar is dereferenced directly: call this only once the window has been
// shown and built.
std::vector<std::string> toolbarNames(const QWidget& window) {
    std::vector<std::string> names;
    const auto* toolbar = window.findChild<QToolBar*>("settingsToolbar");
    for (const QAction* action : toolbar->actions()) {
        names.push_back(action->objectName().toStdString());
    }
    return names;
}

TEST(SettingsWindowTest, NamesTheTabsAndKeepsTheOneSelectedLast) {
    testing::offscreenApp();
    SettingsWindowAbout about;
    // Only the about facade is given, which is why about is the tab the first show is expected to
    // select. It is passed by address, so it is declared before the window and, as locals go in
    // reverse order, outlives it.
    SettingsWindow settings(SettingsFacades{nullptr, nullptr, nullptr, &about, nullptr, Role::display});
    EXPECT_EQ(settings.window(), nullptr) << "made on first show";

    settings.show(std::nullopt, nullptr);
    ASSERT_NE(settings.window(), nullptr);
    EXPECT_TRUE(settings.window()->isVisible());
    EXPECT_EQ(toolbarNames(*settings.window()),
              (std::vector<std::string>{"settings.general", "settings.advanced", "settings.about"}));
    EXPECT_EQ(settings.selected(), SettingsTab::about) << "the one page this program has";
    EXPECT_EQ(about.appearances, 1);
    const auto* version = settings.window()->findChild<QLabel*>("aboutVersion");
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->text().toStdString(), AboutWording::version(about.snapshot().version));

    // The label found before this change is read again afterwards: the page must update that same
    // label without another show.
    about.published.setValue(AboutSnapshot{*AppVersion::parse("2.5", "320"), UpdateStatus::upToDate(), {}});
    EXPECT_EQ(version->text().toStdString(), AboutWording::version(about.snapshot().version)) << "kept current";

    settings.show(SettingsTab::general, nullptr);
    EXPECT_EQ(settings.selected(), SettingsTab::general);
    settings.close();
    EXPECT_FALSE(settings.window()->isVisible());
    settings.show(std::nullopt, nullptr);
    EXPECT_EQ(settings.selected(), SettingsTab::general) << "no tab keeps the one selected last";
    settings.show(SettingsTab::camera, nullptr);
    EXPECT_EQ(settings.selected(), SettingsTab::general) << "a tab the window does not have changes nothing";

    auto* toolbar = settings.window()->findChild<QToolBar*>("settingsToolbar");
    // The last action is settings.about, as the name list above proved. The selection stands at
    // general here, so the trigger has to cause a visible change.
    toolbar->actions().back()->trigger();
    EXPECT_EQ(settings.selected(), SettingsTab::about) << "the toolbar item chooses its tab";
    EXPECT_EQ(settings.window()->findChild<QStackedWidget*>()->currentWidget()->objectName(), "settings.about.page");
}

TEST(SettingsWindowTest, FitsInsideTheScreenAndComesOntoTheOneAskedFor) {
    testing::offscreenApp();
    SettingsWindowAbout about;
    SettingsWindow settings(SettingsFacades{nullptr, nullptr, nullptr, &about, nullptr, Role::display});
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    settings.show(std::nullopt, screen);
    // Puts the window's left edge 800 pixels beyond the screen's right one, where nothing of it
    // can be seen, so the second show must move it back for the intersection to hold.
    settings.window()->move(screen->geometry().right() + 800, 10);
    settings.show(std::nullopt, screen);
    EXPECT_TRUE(screen->availableGeometry().intersects(settings.window()->geometry()));
    EXPECT_LE(settings.window()->height(), screen->availableGeometry().height());
}

} // namespace
} // namespace ov::ui::settings_window_test
