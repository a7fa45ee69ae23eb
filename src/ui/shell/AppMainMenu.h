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
/// coordinator offers, Hide, Show All, Quit), Edit, Window (with the full-screen item) and Help. Linux has no
/// shared menu bar, so the menus live in a menu bar that each stage window may show and their
/// shortcuts act in every window they are installed on; Ctrl stands in for Command. Titles come from
/// the wording tables. Main thread only.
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

    QMenuBar* menuBar() const noexcept { return menuBar_; }
    QAction* checkForUpdates() const noexcept { return checkForUpdates_; }
    QAction* logOut() const noexcept { return logOut_; }
    QAction* fullScreenItem() const noexcept { return fullScreen_; }
    QAction* settingsItem() const noexcept { return settings_; }

private:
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
