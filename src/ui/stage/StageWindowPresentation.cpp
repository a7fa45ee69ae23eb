#include "ui/stage/StageWindowPresentation.h"

#include "ui/stage/StageWindowController.h"

#include <QApplication>

#include <algorithm>

namespace ov::ui {

StageWindowPresentation::StageWindowPresentation() {
    windows = [] { return std::vector<std::shared_ptr<StageWindowController>>{}; };
    activate = [] {};
    visit_.setSingleShot(true);
}

StageWindowPresentation::~StageWindowPresentation() = default;

bool StageWindowPresentation::keepsWindowsNormal() const {
    for (const auto& controller : windows()) {
        if (controller->placement() == StagePlacement::pictureInPicture) {
            return true;
        }
        if (controller->yieldsToSystemPrompt()) {
            continue;
        }
        const auto& fs = controller->fullScreen();
        if (fs.isTransitioning || fs.isToggleRequested || fs.needsToggle(controller->isFullScreen())) {
            return true;
        }
    }
    return false;
}

void StageWindowPresentation::applyLevels() {}

void StageWindowPresentation::viewed(const StageWindowController& controller) {
    std::erase(viewed_, &controller);
    viewed_.push_back(&controller);
}

void StageWindowPresentation::forget(const StageWindowController& controller) {
    std::erase(viewed_, &controller);
    transitions.release(&controller);
}

std::shared_ptr<StageWindowController> StageWindowPresentation::mostRecentlyViewed() const {
    const auto all = windows();
    for (auto it = viewed_.rbegin(); it != viewed_.rend(); ++it) {
        for (const auto& controller : all) {
            if (controller.get() == *it) {
                return controller;
            }
        }
    }
    return all.empty() ? nullptr : all.front();
}

std::shared_ptr<StageWindowController> StageWindowPresentation::windowInView() const {
    const auto all = windows();
    for (const auto& controller : all) {
        if (controller->window().isActiveWindow()) {
            return controller;
        }
    }
    for (const auto& controller : all) {
        if (controller->window().isVisible()) {
            return controller;
        }
    }
    return all.empty() ? nullptr : all.front();
}

void StageWindowPresentation::bringIntoView(const std::shared_ptr<StageWindowController>& controller) {
    const auto all = windows();
    if (!controller || std::find(all.begin(), all.end(), controller) == all.end()) {
        return;
    }
    viewed(*controller);
    if (activate) {
        activate();
    }
    controller->window().show();
    controller->window().raise();
    controller->window().activateWindow();
    controller->reconcile();
}

void StageWindowPresentation::showRemainingWindowAfterClose() {
    visit_.disconnect();
    QObject::connect(&visit_, &QTimer::timeout, [this] {
        const auto all = windows();
        if (std::any_of(all.begin(), all.end(), [](const auto& c) { return c->placement() == StagePlacement::pictureInPicture; })) {
            return;
        }
        if (auto recent = mostRecentlyViewed()) {
            const auto& tiles = recent->tiles();
            if (std::any_of(tiles.begin(), tiles.end(), [](const StageTileView* t) { return t->showsPicture; })) {
                bringIntoView(recent);
            }
        }
    });
    visit_.start(400);
}

void StageWindowPresentation::stop() {
    visit_.stop();
    visit_.disconnect();
}

} // namespace ov::ui
