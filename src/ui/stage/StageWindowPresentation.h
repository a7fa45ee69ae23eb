#pragma once

#include "presentation/stage/StagePresentationOptions.h"
#include "presentation/stage/StageTransitionQueue.h"
#include "ui/stage/StageDesktop.h"

#include <QMetaObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace ov::ui {

class StageWindowController;

/// What all stage windows share: the queue of full-screen transitions, the order in which windows
/// were viewed, bringing a window into view (fronted and activated at once, and once more 1.5 s
/// later while it is still off the current desktop), the window levels, the program's presentation
/// options and the log. When the program loses the keyboard while a raised full-screen stage
/// window shows pictures, the stage takes it back, but only from nobody or from a part of the
/// desktop (a panel, a notification): another program's window that a person chose keeps it, so the
/// stage never fights for the keyboard. Main thread only.
class StageWindowPresentation {
public:
    static constexpr int visitCheckMilliseconds = 1500;
    static constexpr int visitChecks = 2;
    static constexpr int showAfterCloseMilliseconds = 400;
    /// How long after losing the keyboard the stage looks who has it (the window manager names the
    /// new active window a moment after the focus moved).
    static constexpr int resignLookMilliseconds = 150;

    StageWindowPresentation();
    ~StageWindowPresentation();
    StageWindowPresentation(const StageWindowPresentation&) = delete;
    StageWindowPresentation& operator=(const StageWindowPresentation&) = delete;

    presentation::StageTransitionQueue transitions;
    std::function<std::vector<std::shared_ptr<StageWindowController>>()> windows;
    /// Brings the program to the front: the window in view is raised and asked to be activated.
    std::function<void()> activate;
    /// Hands the keyboard on when a stage that had it becomes the small window: to the top-most
    /// window the person sees, never to one a stage covers (`passKeyboardOn`).
    std::function<void(QWidget& going)> deactivate;
    /// Whether a window is on the current desktop; unknown counts as on it.
    std::function<bool(const QWidget&)> isOnCurrentDesktop;
    /// Who holds the keyboard now that the program lost it; unknown leaves it there.
    std::function<std::optional<StageDesktop::ActiveHolder>()> activeHolder;
    std::function<void(const std::string&)> log;

    bool keepsWindowsNormal() const;
    void applyLevels();
    void viewed(const StageWindowController& controller);
    void forget(const StageWindowController& controller);
    std::shared_ptr<StageWindowController> mostRecentlyViewed() const;
    std::shared_ptr<StageWindowController> windowInView() const;
    void bringIntoView(const std::shared_ptr<StageWindowController>& controller);
    void endVisit(const StageWindowController* unless);
    void showRemainingWindowAfterClose();
    void stop();
    /// The controller a visit is bringing into view now, if any.
    std::shared_ptr<StageWindowController> visiting() const { return visiting_.lock(); }
    bool isVisiting() const { return visit_.isActive(); }

    /// The program's presentation options; set only when they change.
    const presentation::StagePresentationOptions& options() const noexcept { return options_; }
    void setOptions(presentation::StagePresentationOptions options);

    /// The program lost the keyboard (called from Qt's application-state signal; public for tests).
    void resignedActive();
    /// Looks who holds the keyboard and takes it back for a raised stage window when nobody or the
    /// desktop itself holds it (run a moment after `resignedActive`; public for tests).
    void takeActivationBack();

private:
    void visitStep();
    static void front(StageWindowController& controller);

    std::vector<const StageWindowController*> viewed_;
    QTimer visit_;
    QTimer resignLook_;
    std::weak_ptr<StageWindowController> visiting_;
    int visitChecksDone_ = 0;
    bool showsAfterClose_ = false;
    presentation::StagePresentationOptions options_;
    QMetaObject::Connection stateWatch_;
};

} // namespace ov::ui
