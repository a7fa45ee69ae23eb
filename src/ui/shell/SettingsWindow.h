#pragma once

#include "ui/shell/SettingsFacades.h"
#include "ui/shell/SettingsPresenting.h"

#include <QPointer>

#include <memory>
#include <optional>
#include <vector>

class QAction;
class QLabel;
class QStackedWidget;
class QWidget;

namespace ov::ui {

/// The settings window of the display: a toolbar naming the role's tabs (each item identified by
/// its toolbar identifier) over one page per tab. This program builds the About page only (the
/// program's name, version, copyright and update line, kept current from the About facade); the
/// other tabs' pages stay empty until their screens exist. The window is made on first show, keeps
/// the tab selected last, fits its height to the page and is brought onto the screen asked for.
/// Main thread only; the facades outlive the window.
class SettingsWindow final : public SettingsPresenting {
public:
    explicit SettingsWindow(SettingsFacades facades);
    ~SettingsWindow() override;

    void show(std::optional<SettingsTab> tab, QScreen* screen) override;
    void close() override;

    /// The window, once shown (for tests and the composition root's diagnostics).
    QWidget* window() const noexcept { return window_; }
    std::optional<SettingsTab> selected() const noexcept { return selected_; }

private:
    void build();
    void select(SettingsTab tab);
    void fitToPage();
    void refreshAbout(const AboutSnapshot& snapshot);

    SettingsFacades facades_;
    std::vector<SettingsTab> tabs_;
    QPointer<QWidget> window_;
    QStackedWidget* pages_ = nullptr;
    std::vector<QAction*> items_;
    QLabel* version_ = nullptr;
    QLabel* update_ = nullptr;
    std::optional<SettingsTab> selected_;
    SnapshotSubscription about_;
};

} // namespace ov::ui
