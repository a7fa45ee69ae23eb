#pragma once

#include "presentation/stage/ShellGeometry.h"
#include "ui/shell/SettingsPresenting.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QStackedLayout;
class QToolBar;

namespace ov::ui {

class ConnectSettingsPage;

/// The settings window: a toolbar of the role's tabs over the page of the selected tab. A page is
/// made the first time its tab is shown and kept for the window's life; a tab without a page
/// changes only the title and the toolbar's selection. The window's height follows the shown
/// page's content (at most 720 points, never taller than the screen's usable area; taller content
/// scrolls), and it is not resizable by hand. Closing keeps the window, its place and its pages.
/// Pages hear `appeared` when they become the visible page of a window on screen and
/// `disappeared` when they stop being it. Main thread only.
class ConnectSettingsWindowController final : public SettingsPresenting {
public:
    /// Kept for the window's life; it may own what it makes the pages from.
    using PageMaker = std::move_only_function<std::unique_ptr<ConnectSettingsPage>(SettingsTab)>;

    struct Options {
        /// The usable area of the screen, in the stage's coordinates; by default that of the
        /// window's screen, else the primary screen, else unbounded.
        std::function<std::optional<presentation::ShellRect>()> screenArea;
        /// Brings the program to the front (the shell's activation); nothing by default.
        std::function<void()> activateApp;
        /// The person closed the window; nothing by default.
        std::function<void()> closed;
    };

    ConnectSettingsWindowController(std::vector<SettingsTab> tabs, PageMaker makePage, Options options = {});
    ~ConnectSettingsWindowController() override;

    /// Whether a settings window is open now (shown, or minimised with the program). Any thread.
    static bool isAnyShown() noexcept;

    void show(std::optional<SettingsTab> tab, QScreen* screen) override;
    void close() override;
    void select(SettingsTab tab);

    SettingsTab selectedTab() const noexcept { return selectedTab_; }
    const std::vector<SettingsTab>& tabs() const noexcept { return tabs_; }
    bool isOnScreen() const noexcept { return isOnScreen_; }
    QWidget* window() const noexcept { return window_; }
    QWidget* container() const noexcept { return container_; }
    QToolBar* toolbar() const noexcept { return toolbar_; }
    /// The page made for a tab, if any.
    ConnectSettingsPage* page(SettingsTab tab) const;

    /// Refits the window when its screen changed, unless a mouse button is held (a drag).
    void screenChanged();
    void fitWindowToSelectedTab();
    /// The first placement on the screen: centred as the tallest page would stand.
    void placeFirst();

private:
    class CloseWatch;

    void display(SettingsTab tab);
    void toolbarItemChosen(QAction* item);
    void windowWillClose();
    /// Refits on a change of screen once the window has a native window to follow.
    void followScreen();
    std::optional<presentation::ShellRect> screenArea() const;
    /// The toolbar and the window manager's frame.
    double chromeHeight() const;
    /// The most content height the window shows on its screen now.
    std::optional<double> contentRoom() const;

    SettingsTab selectedTab_;
    std::vector<SettingsTab> tabs_;
    PageMaker makePage_;
    Options options_;
    QPointer<QWidget> window_;
    QWidget* container_ = nullptr;
    QStackedLayout* pagesLayout_ = nullptr;
    QToolBar* toolbar_ = nullptr;
    std::map<SettingsTab, std::unique_ptr<ConnectSettingsPage>> pages_;
    bool isOnScreen_ = false;
    bool hasBeenPlaced_ = false;
    bool isFollowingScreen_ = false;
    std::shared_ptr<ConnectSettingsWindowController*> self_;
};

} // namespace ov::ui
