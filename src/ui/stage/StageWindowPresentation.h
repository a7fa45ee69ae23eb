#pragma once

#include "presentation/stage/StageTransitionQueue.h"

#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ov::ui {

class StageWindowController;

/// What all stage windows share: the queue of full-screen transitions, the order in which windows
/// were viewed, bringing a window into view, the window levels and the log. Main thread only.
class StageWindowPresentation {
public:
    StageWindowPresentation();
    ~StageWindowPresentation();

    presentation::StageTransitionQueue transitions;
    std::function<std::vector<std::shared_ptr<StageWindowController>>()> windows;
    std::function<void()> activate;
    std::function<void(const std::string&)> log;

    bool keepsWindowsNormal() const;
    void applyLevels();
    void viewed(const StageWindowController& controller);
    void forget(const StageWindowController& controller);
    std::shared_ptr<StageWindowController> mostRecentlyViewed() const;
    std::shared_ptr<StageWindowController> windowInView() const;
    void bringIntoView(const std::shared_ptr<StageWindowController>& controller);
    void showRemainingWindowAfterClose();
    void stop();

private:
    std::vector<const StageWindowController*> viewed_;
    QTimer visit_;
};

} // namespace ov::ui
