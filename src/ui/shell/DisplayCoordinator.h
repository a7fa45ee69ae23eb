#pragma once

#include "application/services/AppCoordinatorFacade.h"
#include "presentation/files/FilesApprovalPrompt.h"
#include "ui/shell/AppMainMenu.h"
#include "ui/shell/DisplayShell.h"
#include "ui/shell/OnboardingWindowHost.h"
#include "ui/shell/SettingsPresenting.h"

#include <functional>
#include <memory>

namespace ov::ui {

/// The display role's interface root, the one entry point the composition root needs: it installs
/// the menu with its log-out item, starts the files question when the role has a files facade,
/// follows the application coordinator (the log-out item, the onboarding window, the stage), shows
/// the stage once no onboarding flow is open (or as soon as a computer has a window, or the person
/// closed the onboarding window) and keeps it shown, has the stage offer to continue a first run
/// that keeps the display from being found, and answers the program's reopen and quit questions.
///
/// The composition root makes the shell (`DisplayShell::make`), hands `shell->surfacePlacement()`
/// to the video surface registry, makes the menu and this coordinator and calls `start()`; the
/// application coordinator's facade may come later, through `follow()`. On a quit it asks
/// `quitOrigin()` and `confirmQuit()`, and a quit without asking answers through `answerQuit()`.
/// Main thread only; every callback it hands out holds it (or the shell) weakly.
class DisplayCoordinator : public std::enable_shared_from_this<DisplayCoordinator> {
public:
    struct Inputs {
        /// Also kept by the log-out task the shell spawns on the work executor, until it ends; the
        /// menu's log-out item and the files question reach it weakly.
        std::shared_ptr<DisplayShell> shell;
        /// Every stage window made reaches it weakly, to install its shortcuts; none: no menu.
        std::shared_ptr<AppMainMenu> menu;
        /// Present only when the role shares files.
        presentation::FilesApprovalFacade* filesApproval = nullptr;
        asio::any_io_executor work;
        /// `NoSettingsWindow` where there is none. The openers of the menu and the stage's gear
        /// hold it weakly.
        std::shared_ptr<SettingsPresenting> settings;
        /// A host that makes no window where no onboarding flow can open.
        std::shared_ptr<OnboardingWindowHost> onboarding;
        /// The application coordinator, when it exists already; otherwise see `follow()`.
        const AppCoordinatorFacade* coordinator = nullptr;
    };

    static std::shared_ptr<DisplayCoordinator> make(Inputs inputs);

    void start();
    /// Follows the application coordinator's snapshots from now on (its current one at once, once
    /// started). The facade outlives this coordinator or `stop()`.
    void follow(const AppCoordinatorFacade& coordinator);
    /// Stops following and closes the onboarding window, the settings window and the stage (not
    /// part of quitting).
    void stop();
    /// The program was opened again: every window it hid comes back, and the onboarding window
    /// while a flow is open, else the settings where the role has no stage, comes in front of them;
    /// for the display role the window the person last used comes in front, the stage beneath it.
    void reopen();
    /// The settings window comes in front with the keyboard, every window the program hid back
    /// beneath it.
    void showSettings(std::optional<SettingsTab> tab = std::nullopt);
    presentation::QuitOrigin quitOrigin() const { return shell_->quitOrigin(); }
    void confirmQuit(presentation::QuitOrigin origin, std::function<void(bool)> answer) {
        shell_->confirmQuit(origin, std::move(answer));
    }
    void answerQuit() { shell_->answerQuit(); }

    DisplayShell& shell() noexcept { return *shell_; }
    bool stageHasComputers() const noexcept { return stageHasComputers_; }
    const AppCoordinatorSnapshot& current() const noexcept { return current_; }

private:
    explicit DisplayCoordinator(Inputs inputs);
    void subscribeToCoordinator();
    void take(const AppCoordinatorSnapshot& snapshot);
    void showStageIfDue();

    std::shared_ptr<DisplayShell> shell_;
    std::shared_ptr<SettingsPresenting> settings_;
    std::shared_ptr<OnboardingWindowHost> onboarding_;
    std::shared_ptr<AppMainMenu> menu_;
    AppCoordinatorSnapshot current_;
    presentation::FilesApprovalFacade* filesFacade_;
    const AppCoordinatorFacade* coordinator_;
    asio::any_io_executor work_;
    std::shared_ptr<presentation::FilesApprovalPrompt> filesApproval_;
    SnapshotSubscription stage_;
    SnapshotSubscription snapshots_;
    bool stageHasComputers_ = false;
    bool started_ = false;
    /// An application coordinator's snapshot was taken: until then no one knows whether a first
    /// run opens, and the stage is not shown.
    bool hasSnapshot_ = false;
};

} // namespace ov::ui
