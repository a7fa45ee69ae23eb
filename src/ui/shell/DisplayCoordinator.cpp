#include "ui/shell/DisplayCoordinator.h"

#include "ui/kit/WindowFront.h"

namespace ov::ui {

std::shared_ptr<DisplayCoordinator> DisplayCoordinator::make(Inputs inputs) {
    return std::shared_ptr<DisplayCoordinator>(new DisplayCoordinator(std::move(inputs)));
}

DisplayCoordinator::DisplayCoordinator(Inputs inputs)
    : shell_(std::move(inputs.shell)), settings_(std::move(inputs.settings)),
      onboarding_(std::move(inputs.onboarding)), menu_(std::move(inputs.menu)),
      current_(inputs.coordinator ? inputs.coordinator->snapshot() : AppCoordinatorSnapshot{}),
      filesFacade_(inputs.filesApproval), coordinator_(inputs.coordinator), work_(std::move(inputs.work)) {}

void DisplayCoordinator::start() {
    if (started_) {
        return;
    }
    started_ = true;
    // The ways back bring the window the person last used in front again.
    followWindowsInUse();
    const std::weak_ptr<DisplayCoordinator> weak = weak_from_this();
    if (menu_) {
        menu_->install();
        shell_->windows().windowMade = [menu = std::weak_ptr<AppMainMenu>(menu_)](QWidget& window) {
            if (auto m = menu.lock()) {
                m->installOn(window);
                m->offerContextMenuOn(window);
            }
        };
    }
    if (filesFacade_) {
        const std::weak_ptr<DisplayShell> shell = shell_;
        filesApproval_ = std::make_shared<presentation::FilesApprovalPrompt>(
            *filesFacade_,
            [shell](const presentation::StageAlert& alert, std::function<void(int)> answer) {
                if (auto s = shell.lock()) {
                    s->ask(alert, std::move(answer));
                }
            },
            [shell] {
                if (auto s = shell.lock()) {
                    s->cancelFilesQuestion();
                }
            },
            work_);
        filesApproval_->start();
    }
    if (menu_) {
        const std::weak_ptr<DisplayShell> shell = shell_;
        menu_->offerLogOut(
            [shell] {
                auto s = shell.lock();
                return s && !s->isShowingPicture();
            },
            [shell] {
                if (auto s = shell.lock()) {
                    s->askToLogOut(DisplayAccountLogOutOrigin::menu);
                }
            });
    }
    // The person closing the first run's window uncovers the stage, which says what is left to do.
    onboarding_->userClosed = [weak] {
        if (auto self = weak.lock()) {
            self->showStageIfDue();
        }
    };
    // The stage's button for an unfinished set-up brings the onboarding back where it was.
    shell_->viewModel().continueSetUp = [weak] {
        if (auto self = weak.lock()) {
            self->reopen();
        }
    };
    // Until the application coordinator exists nothing tells whether a first run opens: the stage
    // waits for it, so that it never stands empty behind that window.
    if (coordinator_) {
        subscribeToCoordinator();
    }
    // The power-off notice reaches the program through the composition root, which ends the sheets.
    stage_ = shell_->viewModel().facade().snapshots().subscribe([weak](const StageSnapshot& snapshot) {
        auto self = weak.lock();
        const bool hasComputers = !snapshot.windows.empty();
        if (!self || hasComputers == self->stageHasComputers_) {
            return;
        }
        self->stageHasComputers_ = hasComputers;
        self->showStageIfDue();
    });
    showStageIfDue();
}

void DisplayCoordinator::follow(const AppCoordinatorFacade& coordinator) {
    coordinator_ = &coordinator;
    if (started_) {
        subscribeToCoordinator();
    }
}

void DisplayCoordinator::subscribeToCoordinator() {
    const std::weak_ptr<DisplayCoordinator> weak = weak_from_this();
    // The publisher hands over its current snapshot at once.
    snapshots_ = coordinator_->snapshots().subscribe([weak](const AppCoordinatorSnapshot& snapshot) {
        if (auto self = weak.lock()) {
            self->take(snapshot);
        }
    });
}

void DisplayCoordinator::take(const AppCoordinatorSnapshot& snapshot) {
    hasSnapshot_ = true;
    const auto previousFlow = current_.onboarding;
    const auto previousRequests = current_.onboardingRequests;
    current_ = snapshot;
    // A Linux program has no activation policy to restore: its windows and menus are always its own.
    if (menu_) {
        menu_->showsLogOut(snapshot.offersLogOut);
    }
    const bool sameFlow = previousFlow && snapshot.onboarding && *previousFlow == *snapshot.onboarding;
    if (!sameFlow) {
        onboarding_->close();
    }
    if (snapshot.onboarding) {
        if (!onboarding_->isOpen()) {
            onboarding_->show(nullptr);
        } else if (snapshot.onboardingRequests != previousRequests) {
            onboarding_->show(nullptr);
        }
    }
    showStageIfDue();
}

void DisplayCoordinator::showStageIfDue() {
    if (!started_ || !hasSnapshot_) {
        return;
    }
    // A first run that keeps the display from being found leaves nothing to wait for: the stage
    // offers to go on with it instead.
    shell_->setSetUpUnfinished(current_.onboarding.has_value() && current_.onboardingHoldsAdvertising);
    if (shell_->isShown()) {
        return;
    }
    // The onboarding's window stands alone until it is done, closed by the person, or a computer
    // has a window on the stage.
    if (!current_.onboarding || stageHasComputers_ || onboarding_->wasClosedByUser()) {
        shell_->showStage();
    }
}

void DisplayCoordinator::stop() {
    snapshots_.cancel();
    stage_.cancel();
    onboarding_->userClosed = nullptr;
    shell_->viewModel().continueSetUp = nullptr;
    onboarding_->close();
    settings_->close();
    shell_->closeStage();
    started_ = false;
}

void DisplayCoordinator::reopen() {
    switch (current_.reopenDestination()) {
    case ReopenDestination::onboarding:
        // The window asked for comes in front of every window the program hid, which come back
        // first, beneath it.
        restoreProgram();
        onboarding_->show(nullptr);
        break;
    case ReopenDestination::settings:
        restoreProgram();
        settings_->show(std::nullopt, nullptr);
        break;
    case ReopenDestination::stage:
        // Opened again, the program shows every window it hid (Show All) with the one the person
        // last used in front; the stage comes back beneath that one.
        bringProgramBack(nullptr);
        shell_->showStage();
        break;
    }
}

void DisplayCoordinator::showSettings(std::optional<SettingsTab> tab) {
    restoreProgram();
    settings_->show(tab, nullptr);
}

} // namespace ov::ui
