#include "ui/shell/DisplayCoordinator.h"

namespace ov::ui {

std::shared_ptr<DisplayCoordinator> DisplayCoordinator::make(Inputs inputs) {
    return std::shared_ptr<DisplayCoordinator>(new DisplayCoordinator(std::move(inputs)));
}

DisplayCoordinator::DisplayCoordinator(Inputs inputs)
    : shell_(std::move(inputs.shell)), menu_(std::move(inputs.menu)), filesFacade_(inputs.filesApproval),
      work_(std::move(inputs.work)) {}

void DisplayCoordinator::start() {
    if (started_) {
        return;
    }
    started_ = true;
    const std::weak_ptr<DisplayCoordinator> weak = weak_from_this();
    if (menu_) {
        menu_->install();
        shell_->windows().windowMade = [menu = std::weak_ptr<AppMainMenu>(menu_)](QWidget& window) {
            if (auto m = menu.lock()) {
                m->installOn(window);
            }
        };
        menu_->offerLogOut(
            [weak] {
                auto self = weak.lock();
                return self && !self->shell_->isShowingPicture();
            },
            [weak] {
                if (auto self = weak.lock()) {
                    self->shell_->askToLogOut(DisplayAccountLogOutOrigin::menu);
                }
            });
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
    stage_ = shell_->viewModel().facade().snapshots().subscribe([weak](const StageSnapshot& snapshot) {
        if (auto self = weak.lock()) {
            self->stageHasComputers_ = !snapshot.windows.empty();
            self->showStageIfDue();
        }
    });
    showStageIfDue();
}

void DisplayCoordinator::showStageIfDue() {
    if (!started_ || shell_->isShown()) {
        return;
    }
    if (!onboardingOpen_ || stageHasComputers_) {
        shell_->showStage();
    }
}

void DisplayCoordinator::stop() {
    stage_.cancel();
    shell_->closeStage();
    started_ = false;
}

void DisplayCoordinator::reopen() {
    if (!onboardingOpen_) {
        shell_->showStage();
    }
}

void DisplayCoordinator::setOnboardingOpen(bool open) {
    onboardingOpen_ = open;
    showStageIfDue();
}

void DisplayCoordinator::setOffersLogOut(bool offers) {
    if (menu_) {
        menu_->showsLogOut(offers);
    }
}

} // namespace ov::ui
