#pragma once

#include "core/identity/Identifier.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>

namespace ov::ui {

/// Where a stage tile finds a computer's video view: the view registered for the computer, or
/// nothing while no surface is open for it. The same view may be asked for again and moved between
/// tiles. Views are held weakly; a view deleted elsewhere reads as none. Main thread only.
class StageVideoViews {
public:
    QWidget* video(InstallationID computer) const;
    void add(InstallationID computer, QWidget* view);
    void remove(InstallationID computer);
    /// Told after every change, so the stage can attach or detach the view.
    std::function<void(InstallationID)> changed;

private:
    std::map<InstallationID, QPointer<QWidget>> views_;
};

} // namespace ov::ui
