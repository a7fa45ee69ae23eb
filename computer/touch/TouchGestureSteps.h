#pragma once

// The small steps both halves of the touch gesture policy take (TouchGesturePolicy.cpp: fingers on
// the picture; TouchViewerGestures.cpp: the zoomable viewer): geometry of touch points, the gesture
// state's accessors and the outputs they add. Only those two files include it.

#include "computer/touch/TouchGesturePolicy.h"

#include <algorithm>
#include <cmath>
#include <variant>
#include <vector>

namespace ov::touch_gesture_steps {

using Gesture = TouchGesture;

/// The longest touch that still counts as a tap.
inline constexpr TimeSpan tapLength = TimeSpan::milliseconds(250L);

inline double distance(StageVector a, StageVector b) { return std::hypot(a.x - b.x, a.y - b.y); }
inline double length(StageVector v) { return std::hypot(v.x, v.y); }
inline StageVector position(const TouchLocation& l) { return {l.x, l.y}; }
inline StageVector minus(StageVector a, StageVector b) { return {a.x - b.x, a.y - b.y}; }

inline StageVector areaCentre(const ViewerTouch& viewer) {
    return {viewer.area.x + viewer.area.width / 2.0, viewer.area.y + viewer.area.height / 2.0};
}

inline Gesture::Fingers* multiOf(Gesture& g) {
    auto* multi = std::get_if<Gesture::Multi>(&g.phase);
    return multi == nullptr ? nullptr : &multi->fingers;
}

inline void keepRecent(std::vector<TouchLocation>& recent, StageVector c, MonotonicInstant at) {
    const MonotonicInstant oldest = at - ScrollMomentum::releaseWindow;
    std::erase_if(recent, [&](const TouchLocation& l) { return l.time < oldest; });
    recent.push_back(TouchLocation{c.x, c.y, at});
}

inline TouchGestureOutput viewerOutput(const PictureViewport& v) {
    return TouchGestureOutput{TouchGestureOutput::Viewer{ViewerAction{ViewerAction::Viewport{v}}}};
}

} // namespace ov::touch_gesture_steps
