#pragma once

#include "presentation/files/FilesApprovalPrompt.h"
#include "ui/shell/AppMainMenu.h"
#include "ui/shell/DisplayShell.h"

#include <functional>
#include <memory>

namespace ov::ui {

/// The display role's interface root, the one entry point the composition root needs: it installs
/// the menu with its log-out item, starts the files question when the role has a files facade,
/// shows the stage once no first-run window is open (or as soon as a computer has a window) and
/// keeps it shown, and answers the program's reopen and quit questions.
///
/// The composition root makes the shell (`DisplayShell::make`), hands `shell->surfacePlacement()`
/// to the video surface registry, makes the menu and this coordinator and calls `start()`; on a
/// quit it asks `quitOrigin()` and `confirmQuit()`, and a quit without asking answers through
/// `answerQuit()`. Main thread only.
class DisplayCoordinator : public std::enable_shared_from_this<DisplayCoordinator> {
public:
    struct Inputs {
        std::shared_ptr<DisplayShell> shell;
        std::shared_ptr<AppMainMenu> menu;
        /// Present only when the role shares files.
        presentation::FilesApprovalFacade* filesApproval = nullptr;
        asio::any_io_executor work;
    };

    static std::shared_ptr<DisplayCoordinator> make(Inputs inputs);

    void start();
    /// Closes the stage (not part of quitting).
    void stop();
    /// The program was opened again: the stage comes forward unless the first-run window is open.
    void reopen();
    presentation::QuitOrigin quitOrigin() const { return shell_->quitOrigin(); }
    void confirmQuit(presentation::QuitOrigin origin, std::function<void(bool)> answer) {
        shell_->confirmQuit(origin, std::move(answer));
    }
    void answerQuit() { shell_->answerQuit(); }

    /// The first-run window opened or closed (the application's coordinator tells).
    void setOnboardingOpen(bool open);
    /// Whether the log-out item shows.
    void setOffersLogOut(bool offers);

    DisplayShell& shell() noexcept { return *shell_; }
    bool stageHasComputers() const noexcept { return stageHasComputers_; }

private:
    explicit DisplayCoordinator(Inputs inputs);
    void showStageIfDue();

    std::shared_ptr<DisplayShell> shell_;
    std::shared_ptr<AppMainMenu> menu_;
    presentation::FilesApprovalFacade* filesFacade_;
    asio::any_io_executor work_;
    std::shared_ptr<presentation::FilesApprovalPrompt> filesApproval_;
    SnapshotSubscription stage_;
    bool onboardingOpen_ = false;
    bool stageHasComputers_ = false;
    bool started_ = false;
};

} // namespace ov::ui
