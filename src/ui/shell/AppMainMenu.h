#pragma once

#include "application/services/FacadeProtocols.h"
#include "core/settings/SettingVocabulary.h"

#include <asio/any_io_executor.hpp>

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace ov::ui {

/// The program's menus: the program menu (About, Check for Updates, Settings, the log-out item the
/// coordinator offers, Hide, Show All, Quit), Edit, Window (with the full-screen item) and Help.
/// Linux has no shared menu bar, so the program menu opens as the stage windows' context menu (a
/// right click that is not the computer's), and the shortcuts act in every window of the program:
/// each ordinary window gets them the first time it takes the keyboard. Ctrl stands in for Command;
/// full screen also toggles with F11, as on this desktop. Titles come from the wording tables. Main
/// thread only.
class AppMainMenu final : public QObject {
public:
    AppMainMenu(AboutFacade& about, std::function<void(std::optional<SettingsTab>)> showSettings,
                std::function<void()> quit, asio::any_io_executor work);
    ~AppMainMenu() override;

    void install();
    /// Adds the hidden log-out item right after Settings, once.
    void offerLogOut(std::function<bool()> isEnabled, std::function<void()> perform);
    void showsLogOut(bool shows);
    /// Makes the shortcuts work in this window.
    void installOn(QWidget& window);
    /// Makes a right click on this window open the program menu.
    void offerContextMenuOn(QWidget& window);

    /// Hide: minimises every window of the program that shows (the desktop lets a program hide only
    /// its own windows; its task list brings them back).
    static void hideAll();
    /// Show All: every minimised window of the program comes back as it was, the one the person
    /// worked in when the program hid (else the one last used) in front with the keyboard.
    static void showAll();

    QMenuBar* menuBar() const noexcept { return menuBar_; }
    /// The program menu, as the context menu shows it.
    QMenu* applicationMenu() const noexcept { return appMenu_; }
    QAction* checkForUpdates() const noexcept { return checkForUpdates_; }
    QAction* logOut() const noexcept { return logOut_; }
    QAction* fullScreenItem() const noexcept { return fullScreen_; }
    QAction* settingsItem() const noexcept { return settings_; }

private:
    /// The menus the bar holds, in their order: the program's, Edit (sent to the widget with the
    /// keyboard) and Window.
    void addApplicationMenu();
    void addEditMenu();
    void addWindowMenu();
    void refreshFullScreenTitle();

    AboutFacade& about_;
    std::function<void(std::optional<SettingsTab>)> showSettings_;
    std::function<void()> quit_;
    asio::any_io_executor work_;
    QMenuBar* menuBar_ = nullptr;
    QMenu* appMenu_ = nullptr;
    QAction* settings_ = nullptr;
    QAction* checkForUpdates_ = nullptr;
    QAction* logOut_ = nullptr;
    QAction* fullScreen_ = nullptr;
    std::function<bool()> logOutEnabled_;
    SnapshotSubscription updates_;
};

} // namespace ov::ui
