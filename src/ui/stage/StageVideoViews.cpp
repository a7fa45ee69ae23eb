/*
 * Maps computers to their video views: `add` replaces an earlier entry and calls `changed` even
 * for the same view, `remove` calls it only if an entry went.
 */
#include "ui/stage/StageVideoViews.h"

namespace ov::ui {

QWidget* StageVideoViews::video(InstallationID computer) const {
    const auto found = views_.find(computer);
    return found == views_.end() ? nullptr : found->second.data();
}

void StageVideoViews::add(InstallationID computer, QWidget* view) {
    views_[computer] = view;
    if (changed) {
        changed(computer);
    }
}

void StageVideoViews::remove(InstallationID computer) {
    if (views_.erase(computer) > 0 && changed) {
        changed(computer);
    }
}

} // namespace ov::ui
