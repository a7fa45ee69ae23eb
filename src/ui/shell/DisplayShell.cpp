#include "ui/shell/DisplayShell.h"
#include "ui/kit/WindowFront.h"

#include "application/devices/KeyboardMouseForwarder.h"
#include "rendering/qt/GlSurfaceView.h"
#include "rendering/qt/ScreenDescriptionReader.h"
#include "text/CommonWording.h"
#include "text/StageWording.h"
#include "ui/stage/ShellCoordinates.h"

#include <QCursor>
#include <QGuiApplication>
#include <QDialog>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace ov::ui {

using namespace presentation;

std::shared_ptr<DisplayShell> DisplayShell::make(Inputs inputs) {
    std::shared_ptr<DisplayShell> shell(new DisplayShell(inputs));
    const std::weak_ptr<DisplayShell> weak = shell;
    shell->windows_->needsApply = [weak] {
        if (auto self = weak.lock()) {
            self->apply(self->appliedState_.value_or(self->model_->state()));
        }
    };
    shell->quitOrigins_.onPowerOff = [weak] {
        if (auto self = weak.lock()) {
            self->quitPrompt_->finish(true);
            self->logOutPanel_.cancel();
        }
    };
    shell->pointer_ = shell->model_->gearVisibility().subscribe([weak](bool visible) {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        if (visible) {
            // The pointer moved (that is what reveals the gear): it shows again.
            if (std::exchange(self->hidesPointer_, false)) {
                for (const auto& controller : self->windows_->controllers()) {
                    controller->window().unsetCursor();
                }
            }
            return;
        }
        const auto& state = self->model_->state();
        if (state.presentation == StagePresentation::kiosk && !state.showsPicture && self->isShown_) {
            // The kiosk's waiting screen hides the pointer until the mouse moves.
            self->hidesPointer_ = true;
            for (const auto& controller : self->windows_->controllers()) {
                controller->window().setCursor(Qt::BlankCursor);
            }
        }
    });
    shell->windows_->windowFactsChanged = [weak] {
        if (auto self = weak.lock(); self && self->keyboardMouse_) {
            self->keyboardMouse_->factsChanged();
        }
    };
    shell->videos_.changed = [weak](InstallationID computer) {
        if (auto self = weak.lock()) {
            self->windows_->videoChanged(computer);
        }
    };
    if (auto* keyboardMouse = std::exchange(shell->keyboardMouse_, nullptr)) {
        shell->attachKeyboardMouse(*keyboardMouse);
    }
    shell->focusWatch_ = QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, [weak](QWindow* focus) {
        if (auto self = weak.lock()) {
            self->keepQuestionInFront(focus);
        }
    });
    return shell;
}

void DisplayShell::keepQuestionInFront(QWindow* focus) {
    if (focus == nullptr) {
        return;
    }
    const auto& controllers = windows_->controllers();
    const bool toStage = std::any_of(controllers.begin(), controllers.end(), [focus](const auto& controller) {
        return controller->window().windowHandle() == focus;
    });
    if (!toStage) {
        return;
    }
    // A stage window came forward (a new picture, a placement, a click) over a question that waits
    // on the person: the question goes back on top and keeps the keyboard, or no key could answer it.
    for (QDialog* question : {filesQuestion_.dialog(), desktopPanel_.dialog(), logOutPanel_.dialog(), quitPanel_.dialog()}) {
        if (question != nullptr && question->isVisible()) {
            QTimer::singleShot(0, question, [question] {
                question->raise();
                question->activateWindow();
            });
            return;
        }
    }
}

void DisplayShell::attachKeyboardMouse(StageKeyboardMouseFacade& keyboardMouse) {
    keyboardMouse_ = &keyboardMouse;
    const std::weak_ptr<DisplayShell> weak = weak_from_this();
    keyboardMouse_->attach(
        [weak] {
            if (auto self = weak.lock()) {
                return self->keyboardMouseFacts();
            }
            KeyboardMouseWindowFacts facts;
            facts.isSeparate = true;
            return facts;
        },
        [weak](KeyboardMousePresentation presentation) {
            if (auto self = weak.lock()) {
                self->keyboardMousePresentationChanged(presentation);
            }
        });
}

DisplayShell::DisplayShell(Inputs& inputs)
    : stage_(inputs.stage), quitOrigins_(inputs.quitOrigins), environment_(inputs.environment),
      keyboardMouse_(inputs.keyboardMouse), openSettings_(std::move(inputs.openSettings)), log_(std::move(inputs.log)),
      model_(StageViewModel::make(inputs.stage, TimeSpan::seconds(gearSeconds), inputs.environment)),
      quitPrompt_(std::make_shared<StageQuitPrompt>(quitPanel_)) {
    windowPresentation_.log = log_;
    quitPanel_.makeContent = inputs.quitContent ? std::move(inputs.quitContent) : StageQuitContentMaker(ConnectQuitContent::make);
    auto overlay = inputs.overlay;
    if (!overlay) {
        overlay = [open = openSettings_](std::shared_ptr<StageViewModel> model) -> std::unique_ptr<StageTileOverlay> {
            return std::make_unique<StageOverlayView>(std::move(model), open);
        };
    }
    windows_ = StageWindowSet::make(model_, videos_, std::move(overlay), windowPresentation_);
    windows_->openSettings = openSettings_;
}

DisplayShell::~DisplayShell() {
    QObject::disconnect(focusWatch_);
    subscription_.cancel();
    pointer_.cancel();
    quitPrompt_->finish(false);
    windows_->close();
}

void DisplayShell::setSetUpUnfinished(bool unfinished) {
    if (unfinished == model_->isSetUpUnfinished()) {
        return;
    }
    model_->setSetUpUnfinished(unfinished);
    if (log_) {
        log_(unfinished ? "the first run is not finished and no computer can find the display: the stage offers to "
                          "continue it"
                        : "computers can find the display: the stage waits for them");
    }
}

void DisplayShell::showStage() {
    isShown_ = true;
    if (following_) {
        if (auto recent = windowPresentation_.mostRecentlyViewed()) {
            // Another window the person last used (the settings, a question) stays in front of it
            // with the keyboard.
            QWidget* last = windowLastUsed();
            if (last != nullptr && last != &recent->window() && dynamic_cast<StageHostWindow*>(last) == nullptr) {
                bringForwardBeneath(recent->window(), *last);
            } else {
                bringForward(recent->window());
            }
            recent->wishFullScreenAgain();
            recent->reconcile();
        }
    } else {
        following_ = true;
        subscription_ = model_->states().subscribe([weak = weak_from_this()](const StageViewState& state) {
            if (auto self = weak.lock()) {
                self->apply(state);
            }
        });
    }
    stage_.appeared();
    model_->revealGear();
}

void DisplayShell::closeStage() {
    isShown_ = false;
    following_ = false;
    subscription_.cancel();
    appliedState_.reset();
    quitPrompt_->finish(false);
    logOutPanel_.cancel();
    desktopControl_.dismiss();
    windows_->close();
}

void DisplayShell::apply(const StageViewState& state) {
    if (!isShown_) {
        return;
    }
    appliedState_ = state;
    windows_->apply(state);
    quitPrompt_->follow(state.quitConfirmation);
    desktopPanel_.screen = stageScreen();
    // The alert, once answered or withdrawn, gives the keyboard back to the window that had it
    // when it opened, as every dialog of the program does: over the small picture, another
    // program's window.
    desktopControl_.update(state.desktopControlPermission,
                           [weak = std::weak_ptr<StageViewModel>(model_)](std::int64_t claim, bool allows) {
                               if (auto model = weak.lock()) {
                                   model->answerDesktopControl(claim, allows);
                               }
                           });
    applyKiosk(state);
    if (keyboardMouse_) {
        keyboardMouse_->factsChanged();
    }
}

void DisplayShell::applyKiosk(const StageViewState& state) {
    const bool prompting = isAskingToLogOut_ || isAskingAboutFiles_ || state.awaitsSystemPrompt;
    const auto options = StageKioskOptions::forStage(state.presentation, state.showsPicture, prompting, forwarding_);
    windows_->kiosk = options;
    windows_->showsSheet = prompting;
    for (const auto& controller : windows_->controllers()) {
        controller->updateKiosk(options, prompting);
    }
    if (state.awaitsSystemPrompt) {
        windows_->yieldToSystemPrompt(true);
        return;
    }
    windows_->yieldToSystemPrompt(yieldsForLogOut_);
    if (state.heldForPermission && windows_->isSettledInFullScreen()) {
        QTimer::singleShot(0, [weak = std::weak_ptr<StageViewModel>(model_)] {
            if (auto model = weak.lock()) {
                model->endLingeringHold();
            }
        });
    }
}

KeyboardMouseWindowFacts DisplayShell::keyboardMouseFacts() const {
    const auto& state = appliedState_ ? *appliedState_ : model_->state();
    KeyboardMouseWindowFacts facts;
    facts.isAppActive = QGuiApplication::applicationState() == Qt::ApplicationActive;
    std::shared_ptr<StageWindowController> key;
    if (isShown_) {
        for (const auto& controller : windows_->controllers()) {
            // The stage the X server gives the keyboard to, not only the one Qt takes for active:
            // the keys reach a computer only from the window the person sees on top.
            const bool active = controller->window().isActiveWindow();
            const bool focused = hasXFocus(controller->window());
            if (active && focused) {
                key = controller;
                break;
            }
            facts.keyboardBetweenStages = facts.keyboardBetweenStages || active || focused;
        }
    }
    if (key) {
        facts.keyboardBetweenStages = false;
    }
    facts.yieldsToPrompt = yieldsForLogOut_;
    if (isShown_) {
        for (const auto& controller : windows_->controllers()) {
            if (const auto frame = controller->smallWindowFrame()) {
                // Named by its controller, which lives as long as the window is this stage's.
                facts.smallWindows.push_back(
                    KeyboardMouseWindowOver{reinterpret_cast<std::uintptr_t>(controller.get()), *frame});
            }
        }
    }
    if (key) {
        for (const StageTileView* tile : key->tiles()) {
            if (tile->showsPicture && tile->computer()) {
                facts.computers.push_back(*tile->computer());
            }
        }
        facts.isPictureInPicture = key->placement() == StagePlacement::pictureInPicture;
        if (key->yieldsToSystemPrompt()) {
            facts.yieldsToPrompt = true;
        } else {
            facts.isFullScreen = key->isFullScreen() && !key->fullScreen().isTransitioning &&
                                 !key->fullScreen().isToggleRequested && !key->window().coveredFrame;
        }
    }
    facts.hasAppWindowInFront = quitPrompt_->isOpen() || isAskingToLogOut_ || isAskingAboutFiles_ || desktopPanel_.isShowing();
    facts.isSeparate = state.layout == StageLayout::separate;
    facts.computerWindowCount = static_cast<std::int64_t>(state.windows.size());
    return facts;
}

void DisplayShell::keyboardMousePresentationChanged(KeyboardMousePresentation presentation) {
    forwarding_ = presentation == KeyboardMousePresentation::forwarding;
    // The router changes its mode only by the switches, each of which changes the presentation.
    model_->keyboardMouseKeptHere(keyboardMouse_ != nullptr && keyboardMouse_->keepsOnThisComputer());
    windows_->showsLocalPointer = presentation == KeyboardMousePresentation::thisMachine;
    apply(appliedState_.value_or(model_->state()));
}

void DisplayShell::confirmQuit(QuitOrigin origin, std::function<void(bool)> answer) {
    const auto texts = quitPrompt_->confirmation(model_->state().quitConfirmation, origin);
    if (!texts) {
        answer(true);
        return;
    }
    std::function<void()> logOut;
    if (texts->logOutTitle) {
        logOut = [weak = weak_from_this()] {
            if (auto self = weak.lock()) {
                self->askToLogOut(DisplayAccountLogOutOrigin::quitConfirmation);
            }
        };
    }
    const auto inView = windowPresentation_.windowInView();
    quitPanel_.over = inView ? &inView->window() : nullptr;
    quitPrompt_->ask(*texts, std::move(logOut), std::move(answer));
}

void DisplayShell::askToLogOut(DisplayAccountLogOutOrigin origin) {
    if (model_->state().presentation != StagePresentation::kiosk || isAskingToLogOut_ || !windowPresentation_.windowInView()) {
        return;
    }
    isAskingToLogOut_ = true;
    applyKiosk(model_->state());
    askLogOutQuestion(origin, false);
}

void DisplayShell::askLogOutQuestion(DisplayAccountLogOutOrigin origin, bool afterFailure) {
    StageAlert alert{StageWording::logOutQuestion(),
                     afterFailure ? StageWording::logOutFailed() : StageWording::logOutMessage(),
                     {StageWording::logOutButtonTitle(), CommonWording::cancelTitle()},
                     1,
                     std::nullopt};
    logOutPanel_.screen = stageScreen();
    logOutPanel_.show(alert, [weak = weak_from_this(), origin](int response) {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        self->logOutPanel_.dismiss();
        if (response != StageAlert::firstButton) {
            self->isAskingToLogOut_ = false;
            self->yieldsForLogOut_ = false;
            self->applyKiosk(self->model_->state());
            return;
        }
        self->yieldsForLogOut_ = true;
        self->applyKiosk(self->model_->state());
        spawnTask(self->environment_.work, [self, origin]() -> asio::awaitable<void> {
            bool succeeded = false;
            try {
                succeeded = co_await self->stage_.logOut(origin);
            } catch (...) {
                succeeded = false;
            }
            self->environment_.main.post([self, origin, succeeded] {
                if (succeeded) {
                    self->isAskingToLogOut_ = false;
                    self->yieldsForLogOut_ = true;
                    self->applyKiosk(self->model_->state());
                } else {
                    self->askLogOutQuestion(origin, true);
                }
            });
        }).release();
    });
}

void DisplayShell::ask(const StageAlert& alert, std::function<void(int)> answer) {
    const std::uint64_t number = ++filesQuestionNumber_;
    QTimer::singleShot(filesQuestionSettleMilliseconds, qApp,
                       [weak = weak_from_this(), number, alert, answer = std::move(answer)]() mutable {
                           auto self = weak.lock();
                           if (self && self->filesQuestionNumber_ == number) {
                               self->showFilesQuestion(alert, std::move(answer));
                           }
                       });
}

void DisplayShell::cancelFilesQuestion() {
    ++filesQuestionNumber_;
    filesQuestion_.cancel();
}

void DisplayShell::showFilesQuestion(const StageAlert& alert, std::function<void(int)> answer) {
    isAskingAboutFiles_ = true;
    applyKiosk(model_->state());
    filesQuestion_.screen = stageScreen();
    filesQuestion_.show(alert, [weak = weak_from_this(), answer = std::move(answer)](int response) {
        if (auto self = weak.lock()) {
            self->filesQuestion_.dismiss();
            self->isAskingAboutFiles_ = false;
            self->applyKiosk(self->model_->state());
        }
        if (answer) {
            answer(response);
        }
    });
}

QScreen* DisplayShell::stageScreen() const {
    const auto& controllers = windows_->controllers();
    if (!controllers.empty()) {
        if (QScreen* screen = controllers.front()->window().screen()) {
            return screen;
        }
    }
    if (QScreen* primary = QGuiApplication::primaryScreen()) {
        return primary;
    }
    const auto screens = QGuiApplication::screens();
    return screens.isEmpty() ? nullptr : screens.front();
}

std::optional<ShellRect> DisplayShell::plannedSurface(InstallationID computer) const {
    const QScreen* screen = stageScreen();
    if (!screen) {
        return std::nullopt;
    }
    return windows_->plannedSurface(computer, *screen);
}

rendering::VideoSurfacePlacement DisplayShell::surfacePlacement() {
    const std::weak_ptr<DisplayShell> weak = weak_from_this();
    rendering::VideoSurfacePlacement placement;
    placement.show = [weak](rendering::VideoSurfaceView& view, InstallationID computer) {
        auto self = weak.lock();
        auto* gl = dynamic_cast<rendering::GlSurfaceView*>(&view);
        if (self && gl && gl->widget()) {
            self->videos_.add(computer, gl->widget());
        }
    };
    placement.remove = [weak](rendering::VideoSurfaceView&, InstallationID computer) {
        if (auto self = weak.lock()) {
            self->videos_.remove(computer);
        }
    };
    placement.plan = [weak](InstallationID computer) -> std::optional<rendering::VideoSurfacePlan> {
        auto self = weak.lock();
        if (!self) {
            return std::nullopt;
        }
        QScreen* screen = self->stageScreen();
        const auto frame = screen ? self->windows_->plannedSurface(computer, *screen) : std::nullopt;
        if (!screen || !frame) {
            return std::nullopt;
        }
        return rendering::VideoSurfacePlan{rendering::ScreenDescriptionReader::describe(*screen),
                                           rendering::ViewRect{frame->x, frame->y, frame->width, frame->height}};
    };
    placement.stageScreen = [weak]() -> std::optional<rendering::ScreenDescription> {
        auto self = weak.lock();
        QScreen* screen = self ? self->stageScreen() : nullptr;
        if (!screen) {
            return std::nullopt;
        }
        return rendering::ScreenDescriptionReader::describe(*screen);
    };
    return placement;
}

} // namespace ov::ui
