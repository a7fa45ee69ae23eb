// The touch gesture policy's zoomable viewer: deciding between panning the view, swiping and
// pinching inside it, moving and jumping the view, carrying the pointer with it, and its coasting,
// overshoot and edge panning. The rest of the policy is in TouchGesturePolicy.cpp.

#include "computer/touch/TouchGesturePolicy.h"
#include "computer/touch/TouchGestureSteps.h"

#include <algorithm>
#include <cmath>

namespace ov {

namespace {

using namespace touch_gesture_steps;

constexpr double swipeTravel = 30.0;
constexpr double viewPanTravel = 12.0;
constexpr double pinchShare = 0.08;
constexpr double doubleTapReach = 10.0;
constexpr double overshootTolerance = 0.5;
constexpr double overshootDampingPerMillisecond = 0.985;

} // namespace

// ---- the viewer's gestures ------------------------------------------------------------------------------

void TouchGesturePolicy::decideInViewer(Gesture& g, const Gesture::Baseline& from, MonotonicInstant at,
                                        const TouchContext& context, TouchOutputs& out) {
    const Gesture::Baseline now = g.baseline();
    const StageVector m = minus(now.centroid, from.centroid);
    if (g.fingers.size() == 3) {
        if (length(m) < swipeTravel) {
            return;
        }
        if (std::fabs(m.x) > std::fabs(m.y)) {
            out.viewer(m.x < 0 ? ViewerAction{ViewerAction::ShowNextScreen{}} : ViewerAction{ViewerAction::ShowPreviousScreen{}});
        } else if (m.y < 0) {
            out.viewer(ViewerAction{ViewerAction::ShowAllScreens{}});
        }
        g.phase = Gesture::Multi{Gesture::Over{}};
        return;
    }
    if (g.fingers.size() != 2) {
        return;
    }
    if (from.spread > 0 && std::fabs(now.spread - from.spread) / from.spread >= pinchShare) {
        beginPinch(g, from, at, context, out);
        return;
    }
    if (length(m) < viewPanTravel) {
        return;
    }
    const auto zoom = context.zoom();
    if (context.viewer->viewport.scale > 1.0 && zoom && zoom->canMove(context.viewer->viewport, m)) {
        beginViewPan(g, from.centroid, at, context, out);
    } else {
        beginScroll(g, from, at, context, out);
    }
}

void TouchGesturePolicy::beginViewPan(Gesture& g, StageVector last, MonotonicInstant at, const TouchContext& context,
                                      TouchOutputs& out) {
    viewMotion.reset();
    out.viewer(ViewerAction{ViewerAction::MovedView{}});
    const auto zoom = context.zoom();
    PictureViewport raw = context.viewer->viewport;
    if (zoom) {
        raw = zoom->unresisted(context.viewer->viewport, areaCentre(*context.viewer));
    }
    g.phase = Gesture::Multi{Gesture::MovingView{raw, last, {}}};
    moveView(g, at, context, out);
}

void TouchGesturePolicy::moveView(Gesture& g, MonotonicInstant at, const TouchContext& context, TouchOutputs& out) {
    auto* fingers = multiOf(g);
    auto* moving = fingers == nullptr ? nullptr : std::get_if<Gesture::MovingView>(fingers);
    const auto zoom = context.zoom();
    if (moving == nullptr || !context.viewer || !zoom) {
        return;
    }
    const StageVector c = g.baseline().centroid;
    const auto newRaw = zoom->moved(moving->raw, minus(c, moving->last));
    if (!(c == moving->last)) {
        const auto shown = zoom->resisted(newRaw, areaCentre(*context.viewer));
        out.push(viewerOutput(shown));
        carryPointer(shown, at, context, out);
    }
    auto recent = std::move(moving->recent);
    keepRecent(recent, c, at);
    *fingers = Gesture::MovingView{newRaw, c, std::move(recent)};
}

void TouchGesturePolicy::noteViewOnlyTap(const Gesture& g, MonotonicInstant liftedAt, const TouchContext& context,
                                         TouchOutputs& out) {
    const auto zoom = context.zoom();
    const bool eligible = !context.movesPointer && zoom && g.mostFingers == 1 && !g.strayed &&
                          liftedAt - g.start <= tapLength && !g.landings.empty();
    if (!eligible) {
        lastViewOnlyTap.reset();
        return;
    }
    const StageVector h = g.landings.front();
    if (lastViewOnlyTap && g.start <= lastViewOnlyTap->time + tapLength &&
        distance(h, position(*lastViewOnlyTap)) <= doubleTapReach) {
        lastViewOnlyTap.reset();
        const auto& viewport = context.viewer->viewport;
        const auto target = viewport.scale > 1.0 ? PictureViewport::fit()
                                                 : zoom->zoomed(viewport, ViewportPolicy::doubleTapScale, h);
        if (target == viewport) {
            return;
        }
        if (context.viewer->reducesMotion) {
            out.push(viewerOutput(target));
        } else {
            viewMotion = ViewMotion{ViewSettle{viewport, target, liftedAt}};
        }
        return;
    }
    lastViewOnlyTap = TouchLocation{h.x, h.y, liftedAt};
}

std::vector<TouchGestureOutput> TouchGesturePolicy::jump(const PictureViewport& to, MonotonicInstant at,
                                                         const TouchContext& context) {
    if (!context.viewer) {
        return {};
    }
    viewMotion.reset();
    if (to == context.viewer->viewport) {
        return {};
    }
    TouchOutputs out;
    if (context.viewer->reducesMotion) {
        out.push(viewerOutput(to));
        carryPointer(to, at, context, out);
    } else {
        viewMotion = ViewMotion{ViewSettle{context.viewer->viewport, to, at}};
    }
    return out.take();
}

// ---- the viewer's motion ----------------------------------------------------------------------------------

void TouchGesturePolicy::carryPointer(const PictureViewport& shown, MonotonicInstant at, const TouchContext& context,
                                      TouchOutputs& out) {
    if (context.mode != TouchMode::trackpad || !context.movesPointer || !pointer || !(shown.scale > 1.0)) {
        return;
    }
    const auto zoom = context.zoom();
    if (!zoom) {
        return;
    }
    if (const auto carried = zoom->carried(*pointer, shown)) {
        pointer = carried;
        lastPointerMotion = at;
        out.pointer(PointerSample(PointerPhase::move, std::nullopt, *carried, at));
    }
}

void TouchGesturePolicy::advanceView(MonotonicInstant now, const TouchContext& context, TouchOutputs& out) {
    const auto zoom = context.zoom();
    if (!viewMotion || !context.viewer || !zoom) {
        return;
    }
    if (const auto* settle = std::get_if<ViewSettle>(&viewMotion->value)) {
        const auto [shown, done] = settle->viewport(now);
        out.push(viewerOutput(shown));
        carryPointer(shown, now, context, out);
        if (done) {
            viewMotion.reset();
        }
        return;
    }
    auto glide = std::get<ViewGlide>(viewMotion->value);
    if (!(glide.last < now)) {
        return;
    }
    const double elapsed = (now - glide.last).milliseconds();
    auto stepped = glide.momentum;
    const auto step = stepped.advance(now);
    if (!step) {
        return;
    }
    const auto newRaw = zoom->moved(glide.raw, step->motion);
    const StageRect frame = zoom->frame(newRaw);
    const double limited = std::clamp(newRaw.scale, PictureViewport::minimumScale, PictureViewport::maximumScale);
    const StageRect allowed = zoom->frame(zoom->placed(StageRect{frame.x, frame.y, zoom->fitted.width * limited,
                                                                 zoom->fitted.height * limited},
                                                       limited));
    const bool overX = std::fabs(frame.x - allowed.x) > overshootTolerance;
    const bool overY = std::fabs(frame.y - allowed.y) > overshootTolerance;
    const double damping = std::pow(overshootDampingPerMillisecond, elapsed);
    if (overX) {
        stepped.velocity.x *= damping;
    }
    if (overY) {
        stepped.velocity.y *= damping;
    }
    const StageVector centre = areaCentre(*context.viewer);
    const auto shown = zoom->resisted(newRaw, centre);
    out.push(viewerOutput(shown));
    carryPointer(shown, now, context, out);
    const bool slowOverX = overX && std::fabs(stepped.velocity.x) < ScrollMomentum::minimumSpeed;
    const bool slowOverY = overY && std::fabs(stepped.velocity.y) < ScrollMomentum::minimumSpeed;
    if (step->stopped || slowOverX || slowOverY) {
        viewMotion.reset();
        const auto target = zoom->released(shown, centre);
        if (!(target == shown)) {
            viewMotion = ViewMotion{ViewSettle{shown, target, now}};
        }
        return;
    }
    viewMotion = ViewMotion{ViewGlide{newRaw, stepped, now}};
}

void TouchGesturePolicy::settleIfLoose(MonotonicInstant at, const TouchContext& context) {
    const auto zoom = context.zoom();
    if (viewMotion || !zoom) {
        return;
    }
    const auto& viewport = context.viewer->viewport;
    if (zoom->isSettled(viewport)) {
        return;
    }
    const auto target = zoom->released(viewport, areaCentre(*context.viewer));
    if (!(target == viewport)) {
        viewMotion = ViewMotion{ViewSettle{viewport, target, at}};
    }
}

void TouchGesturePolicy::followPointer(const TouchContext& context, TouchOutputs& out) {
    if (!pointer || !context.viewer || !(context.viewer->viewport.scale > 0) || !(context.picture.width > 0) ||
        !(context.picture.height > 0)) {
        return;
    }
    const auto& viewport = context.viewer->viewport;
    const auto zoom = context.zoom();
    if (!(viewport.scale > 1.0) || !zoom) {
        return;
    }
    const auto result = zoom->following(viewport, *pointer);
    if (!(result == viewport)) {
        out.push(viewerOutput(result));
    }
}

void TouchGesturePolicy::noteEdge(Gesture& g, const TouchLocation& finger, const TouchContext& context) {
    const bool watching = std::holds_alternative<Gesture::Pressed>(g.phase) && context.mode == TouchMode::direct &&
                          context.viewer && context.viewer->viewport.scale > 1.0 && context.zoom();
    if (!watching) {
        g.edgePanned.reset();
        return;
    }
    if (context.zoom()->edgePush(position(finger)) == StageVector{}) {
        g.edgePanned.reset();
    } else if (!g.edgePanned) {
        g.edgePanned = finger.time;
    }
}

void TouchGesturePolicy::panFromEdge(MonotonicInstant now, const TouchContext& context, TouchOutputs& out) {
    if (!gesture || !gesture->edgePanned || !(*gesture->edgePanned < now) || gesture->fingers.size() != 1 ||
        !context.viewer) {
        return;
    }
    const auto zoom = context.zoom();
    if (!zoom) {
        return;
    }
    const StageVector finger = position(gesture->fingers.begin()->second.current);
    const auto& viewport = context.viewer->viewport;
    const auto panned = zoom->edgePanned(viewport, finger, now - *gesture->edgePanned);
    gesture->edgePanned = now;
    if (panned == viewport) {
        return;
    }
    out.push(viewerOutput(panned));
    const StageRect frame = zoom->frame(panned);
    out.pointer(PointerSample(PointerPhase::move, std::nullopt, frame.normalized(finger.x, finger.y), now));
}

} // namespace ov
