// The touch gesture policy: its dispatch of each touch delivery, and the gestures of one finger and
// of several on the picture. The zoomable viewer's gestures and motion are in TouchViewerGestures.cpp;
// the steps both take are in TouchGestureSteps.h.

#include "computer/touch/TouchGesturePolicy.h"
#include "computer/touch/TouchGestureSteps.h"

#include "core/common/Overloaded.h"

#include <algorithm>
#include <cmath>

namespace ov {

namespace {

using namespace touch_gesture_steps;

// Travel of exactly 10 points still counts as resting here, because the comparisons ask for more
// than this value. strayDistance is compared inclusively, so the same 10 points already rule out a
// tap of several fingers.
constexpr double travelBeforePress = 10.0;
constexpr double strayDistance = 10.0;
constexpr TimeSpan dragLockWindow = TimeSpan::milliseconds(250L);
constexpr TimeSpan holdForRightClick = TimeSpan::milliseconds(500L);
constexpr TimeSpan holdForPress = TimeSpan::milliseconds(120L);
constexpr double decisionTravel = 10.0;

NormalizedPoint pictureAt(const TouchContext& context, StageVector p) { return context.picture.normalized(p.x, p.y); }

// A picture with zero width or height makes the quotient infinite or NaN, which std::clamp cannot
// turn into a usable position, so the middle is used instead.
double unitOrMiddle(double v) {
    if (!std::isfinite(v)) {
        return 0.5;
    }
    return std::clamp(v, 0.0, 1.0);
}

// Tells whether a gesture of several fingers still needs closing through end. Undecided has not
// started one yet, and Over has already been through end.
bool isRunningMulti(const Gesture::Phase& phase) {
    const auto* multi = std::get_if<Gesture::Multi>(&phase);
    return multi != nullptr && !std::holds_alternative<Gesture::Undecided>(multi->fingers) &&
           !std::holds_alternative<Gesture::Over>(multi->fingers);
}

bool isSingleFingerPhase(const Gesture::Phase& phase) {
    return std::holds_alternative<Gesture::Withheld>(phase) || std::holds_alternative<Gesture::Pressed>(phase) ||
           std::holds_alternative<Gesture::Moving>(phase);
}

void click(TouchOutputs& out, NormalizedPoint at, MonotonicInstant time, PointerButton button) {
    out.pointer(PointerSample(PointerPhase::press, button, at, time));
    out.pointer(PointerSample(PointerPhase::release, button, at, time));
}

} // namespace

// Empty exactly when there is no viewer. The code in end relies on this: once it holds a zoom, it
// reads context.viewer without testing it again.
std::optional<ViewportPolicy> TouchContext::zoom() const {
    if (!viewer) {
        return std::nullopt;
    }
    return ViewportPolicy::deriving(viewer->area, picture, viewer->viewport);
}

void TouchOutputs::pointer(const PointerSample& sample) {
    // Looks at the last output alone, so a sample joins a batch only when nothing else was queued
    // in between. Merging further back would change the order of pointer samples against scrolls
    // or viewer actions.
    if (!list_.empty()) {
        if (auto* input = std::get_if<TouchGestureOutput::Input>(&list_.back().value)) {
            if (auto* samples = std::get_if<TouchInput::Pointer>(&input->input.value)) {
                samples->samples.push_back(sample);
                return;
            }
        }
    }
    list_.push_back(TouchGestureOutput{TouchGestureOutput::Input{TouchInput::pointer({sample})}});
}

void TouchOutputs::pointerMotion(PictureDelta delta, MonotonicInstant time) {
    if (!list_.empty()) {
        if (auto* relative = std::get_if<TouchGestureOutput::Relative>(&list_.back().value)) {
            if (const auto* move = std::get_if<KeyboardMouseEvent::Move>(&relative->event.value)) {
                // Consecutive relative moves add up to one event that carries the newest time:
                // 0.01 followed by 0.02 leaves a single move of 0.03. A ButtonUp in between ends
                // the run, so motion before and after it stays apart.
                const PictureDelta sum{move->delta.dx + delta.dx, move->delta.dy + delta.dy};
                list_.back() = TouchGestureOutput{
                    TouchGestureOutput::Relative{KeyboardMouseEvent(KeyboardMouseEvent::Move{sum}), time}};
                return;
            }
        }
    }
    list_.push_back(TouchGestureOutput{TouchGestureOutput::Relative{KeyboardMouseEvent(KeyboardMouseEvent::Move{delta}), time}});
}

void TouchOutputs::viewer(ViewerAction action) {
    list_.push_back(TouchGestureOutput{TouchGestureOutput::Viewer{std::move(action)}});
}

TouchGesture::Baseline TouchGesture::baseline() const {
    std::vector<StageVector> positions;
    positions.reserve(fingers.size());
    for (const auto& [number, finger] : fingers) {
        positions.push_back(position(finger.current));
    }
    Baseline b{StageVector::centroid(positions), 0.0};
    // Spread has a meaning for two fingers alone and stays 0 for other counts. Code that divides
    // by a spread therefore tests for a value above 0 first.
    if (positions.size() == 2) {
        b.spread = distance(positions[0], positions[1]);
    }
    return b;
}

bool TouchGesture::isTap(MonotonicInstant endingAt) const {
    // The strayed flag stays set once a finger has wandered, even if it returns to its landing.
    // Taps of one finger do not come through here; lift recognises them by the Withheld phase.
    return !strayed && (mostFingers == 2 || mostFingers == 3) && endingAt - start <= tapLength;
}

// ---- dispatch -------------------------------------------------------------------------------------

std::vector<TouchGestureOutput> TouchGesturePolicy::receive(const TouchDelivery& delivery, const TouchContext& context) {
    TouchOutputs out;
    // Time may have passed a hold's deadline without a tick, so the hold is settled before the new
    // touches are read. With a direct landing at 0 ms, no right-click hold and the next delivery
    // at 200 ms, the press is sent first, stamped 120 ms.
    expireHold(delivery.time, context, out);
    switch (delivery.stage) {
    case TouchStage::began:
        // A new touch catches a running coast. Its closing sample has to precede whatever the
        // landing sends.
        stopMomentum(delivery.time, out);
        viewMotion.reset();
        for (const auto& touch : delivery.fingers) {
            land(touch, delivery, context, out);
        }
        break;
    case TouchStage::moved: {
        if (!gesture) {
            break;
        }
        auto& g = *gesture;
        MonotonicInstant latest;
        for (const auto& touch : delivery.fingers) {
            latest = std::max(latest, touch.current.time);
            const auto found = g.fingers.find(touch.finger);
            if (found == g.fingers.end()) {
                continue;
            }
            // Runs before finger.current is overwritten, because moveOne measures trackpad motion
            // from the previously stored position. Swapping the two would make the first
            // difference wrong.
            if (isSingleFingerPhase(g.phase)) {
                moveOne(touch, g, context, out);
            }
            auto& finger = g.fingers.at(touch.finger);
            finger.current = touch.current;
            // The readings in between count too, so a finger that goes 10 points out and comes
            // back within one delivery is still no tap.
            for (const auto& l : touch.earlier) {
                g.strayed = g.strayed || distance(position(l), position(finger.landing)) >= strayDistance;
            }
            g.strayed = g.strayed || distance(position(touch.current), position(finger.landing)) >= strayDistance;
        }
        // Waits until each finger of the delivery is updated, so that centroid and spread come
        // from one consistent set of positions and not from a half-moved pair. The phase is read
        // afresh because moveOne may have changed it.
        if (std::holds_alternative<Gesture::Multi>(g.phase)) {
            moveFingers(g, latest, context, out);
        }
        break;
    }
    case TouchStage::ended:
    case TouchStage::cancelled:
        if (gesture) {
            lift(delivery, context, out);
        }
        break;
    }
    return out.take();
}

void TouchGesturePolicy::land(const FingerTouch& touch, const TouchDelivery& delivery, const TouchContext& context,
                              TouchOutputs& out) {
    const MonotonicInstant at = touch.current.time;
    if (!gesture) {
        Gesture g;
        // An attached mouse or trackpad is handled as direct whatever the context's mode. The mode
        // and the hold setting are copied into the gesture, so a change of settings does not
        // affect fingers already down.
        g.mode = delivery.source == TouchSource::pointerDevice ? TouchMode::direct : context.mode;
        g.start = at;
        g.holdRightClicks = context.holdRightClicks;
        g.fingers.emplace(touch.finger, Gesture::Finger{touch.current, touch.current});
        g.landings.push_back(position(touch.current));
        g.mostFingers = 1;
        // The finger is still recorded while the pencil is down, so its later lift is matched and
        // clears the gesture.
        if (pencilDown) {
            g.phase = Gesture::Ignored{};
        } else if (g.mode == TouchMode::trackpad) {
            // Shortly after its own motion the policy keeps its own pointer position, as the
            // context's may not reflect that motion yet. Once pointerReportLag has passed, or when
            // no position is held, it takes the context's if there is one.
            if (!lastPointerMotion || at >= *lastPointerMotion + pointerReportLag || !pointer) {
                if (context.pointer) {
                    pointer = context.pointer;
                }
            }
            // A landing soon after a tap turns the coming movement into a drag. With the tap
            // lifted at 1000 ms, a landing at 1250 ms still locks and one at 1251 ms does not.
            const bool dragLock = lastTapLift && at <= *lastTapLift + dragLockWindow;
            g.phase = Gesture::Withheld{dragLock};
        } else {
            g.phase = Gesture::Withheld{false};
            // Moves the pointer under the finger without pressing. The button stays withheld until
            // travel, a hold or a lift shows what the touch means.
            out.pointer(PointerSample(PointerPhase::move, std::nullopt, pictureAt(context, position(touch.current)), at));
        }
        // A tap can lock the next landing and no later one, so its time is used up here in either
        // mode.
        lastTapLift.reset();
        gesture = std::move(g);
        return;
    }
    auto& g = *gesture;
    // Cancels the press before the new finger is stored. In direct mode endPress takes the
    // finger's position only while exactly one finger is down, so adding the second first would
    // make it fall back to the pointer.
    if (std::holds_alternative<Gesture::Pressed>(g.phase)) {
        endPress(g, at, context, out, PointerPhase::cancel);
    }
    g.fingers.insert_or_assign(touch.finger, Gesture::Finger{touch.current, touch.current});
    g.landings.push_back(position(touch.current));
    // The highest count is kept even after fingers lift, since they rarely leave in the same
    // delivery and the tap is judged once the last is gone.
    g.mostFingers = std::max(g.mostFingers, static_cast<int>(g.fingers.size()));
    g.edgePanned.reset();
    if (isSingleFingerPhase(g.phase)) {
        g.phase = Gesture::Multi{Gesture::Undecided{g.baseline()}};
        return;
    }
    auto* fingers = multiOf(g);
    if (fingers == nullptr || std::holds_alternative<Gesture::Over>(*fingers)) {
        return;
    }
    // An added finger shifts the centroid without any movement: fingers at 0 and 100 have their
    // centre at 50, and a third at 200 moves it to 100. A fresh baseline keeps that jump from
    // counting as travel.
    if (std::holds_alternative<Gesture::Undecided>(*fingers)) {
        g.phase = Gesture::Multi{Gesture::Undecided{g.baseline()}};
        return;
    }
    // Has to be read before end, which replaces the phase with Over. A view pan by one finger that
    // gains a second becomes undecided again, so the pair can still pinch; other running gestures
    // stay over.
    const bool panRegroups = std::holds_alternative<Gesture::MovingView>(*fingers) && g.fingers.size() == 2;
    end(g, at, Gesture::Ending::regrouped, context, out);
    if (panRegroups) {
        g.phase = Gesture::Multi{Gesture::Undecided{g.baseline()}};
    }
}

void TouchGesturePolicy::endPress(Gesture& g, MonotonicInstant at, const TouchContext& context, TouchOutputs& out,
                                  PointerPhase phase) {
    // After crossing the edge the motion went out as relative events and the picture position was
    // dropped, so the button is let go the same way, for a release and a cancel alike.
    if (g.crossedEdge) {
        out.push(TouchGestureOutput{TouchGestureOutput::Relative{
            KeyboardMouseEvent(KeyboardMouseEvent::ButtonUp{DesktopPointerButton::left}), at}});
        return;
    }
    NormalizedPoint point = pointer.value_or(NormalizedPoint{0.5, 0.5});
    // The count matters because the map's first entry is the pressing finger only while it is
    // alone. Callers store the finger's latest position beforehand.
    if (g.mode == TouchMode::direct && g.fingers.size() == 1) {
        point = pictureAt(context, position(g.fingers.begin()->second.current));
    }
    out.pointer(PointerSample(phase, PointerButton::primary, point, at));
}

void TouchGesturePolicy::lift(const TouchDelivery& delivery, const TouchContext& context, TouchOutputs& out) {
    auto& g = *gesture;
    const bool cancelled = delivery.stage == TouchStage::cancelled;
    // Starts from the gesture's start so that a delivery naming no known finger still gives a
    // valid time. Otherwise the latest lift of the delivery wins.
    MonotonicInstant liftTime = g.start;
    for (const auto& touch : delivery.fingers) {
        const auto found = g.fingers.find(touch.finger);
        if (found == g.fingers.end()) {
            continue;
        }
        const MonotonicInstant at = touch.current.time;
        liftTime = std::max(liftTime, at);
        const auto update = [&] {
            auto& finger = g.fingers.at(touch.finger);
            finger.current = touch.current;
            for (const auto& l : touch.earlier) {
                g.strayed = g.strayed || distance(position(l), position(finger.landing)) >= strayDistance;
            }
            g.strayed = g.strayed || distance(position(touch.current), position(finger.landing)) >= strayDistance;
        };
        if (std::holds_alternative<Gesture::Multi>(g.phase) || std::holds_alternative<Gesture::Ignored>(g.phase)) {
            update();
            // The first finger to lift ends the whole gesture. It is still in the map at this
            // point, and end leaves the phase at Over, so the remaining lifts do not close it a
            // second time.
            if (isRunningMulti(g.phase)) {
                end(g, at, cancelled ? Gesture::Ending::cancelled : Gesture::Ending::lifted, context, out);
            }
        } else {
            const auto& stored = g.fingers.at(touch.finger).current;
            // The last delivery may hold movement not seen before. Playing it first can turn
            // Withheld into Pressed or Moving, and then the lift is no click. A cancelled touch
            // skips this, so it cannot start a press.
            if (!cancelled && (!touch.earlier.empty() || touch.current.x != stored.x || touch.current.y != stored.y)) {
                moveOne(touch, g, context, out);
            }
            update();
            // Still being withheld means that neither travel nor a hold claimed the touch, so the
            // lift is a tap. The finger is erased further down and still counts as the one here.
            if (std::holds_alternative<Gesture::Withheld>(g.phase) && !cancelled && g.fingers.size() == 1) {
                if (g.mode == TouchMode::trackpad) {
                    if (pointer) {
                        click(out, *pointer, at, PointerButton::primary);
                        lastTapLift = at;
                    }
                } else {
                    // Clicks where the finger landed, so a drift of up to 10 points before lifting
                    // does not shift the click.
                    click(out, pictureAt(context, position(g.fingers.at(touch.finger).landing)), at,
                          PointerButton::primary);
                }
            } else if (std::holds_alternative<Gesture::Pressed>(g.phase)) {
                endPress(g, at, context, out, cancelled ? PointerPhase::cancel : PointerPhase::release);
            }
        }
        g.fingers.erase(touch.finger);
    }
    if (!g.fingers.empty()) {
        // The fingers left behind have another centroid and spread, and without a new baseline the
        // lift itself would look like a scroll or pinch.
        if (auto* fingers = multiOf(g); fingers != nullptr && std::holds_alternative<Gesture::Undecided>(*fingers)) {
            *fingers = Gesture::Undecided{g.baseline()};
        }
        return;
    }
    if (!cancelled) {
        const auto* fingers = multiOf(g);
        // Reached once no finger is left. Requiring Undecided keeps a short scroll or pinch from
        // also being a tap, since a gesture that ran has become Over.
        if (fingers != nullptr && std::holds_alternative<Gesture::Undecided>(*fingers) && g.isTap(liftTime)) {
            if (g.mostFingers == 2) {
                if (g.mode == TouchMode::trackpad) {
                    if (pointer) {
                        click(out, *pointer, liftTime, PointerButton::secondary);
                    }
                } else {
                    // Uses the landings, including those of fingers that left earlier, because the
                    // map is empty by now. Landings at x 100 and 200 click at 150.
                    click(out, pictureAt(context, StageVector::centroid(g.landings)), liftTime, PointerButton::secondary);
                }
            } else if (g.mostFingers == 3) {
                out.push(TouchGestureOutput{TouchGestureOutput::OpenControls{}});
            }
        }
        noteViewOnlyTap(g, liftTime, context, out);
    }
    settleIfLoose(liftTime, context);
    gesture.reset();
}

// Fires for a single withheld finger alone and stamps its output with the time the hold fell due,
// not with now, so a late tick does not delay the event. Both receive and advance call it; the
// phase change keeps it from firing twice.
void TouchGesturePolicy::expireHold(MonotonicInstant now, const TouchContext& context, TouchOutputs& out) {
    if (!gesture || !std::holds_alternative<Gesture::Withheld>(gesture->phase) || gesture->fingers.size() != 1) {
        return;
    }
    auto& g = *gesture;
    const StageVector landing = position(g.fingers.begin()->second.landing);
    if (g.holdRightClicks) {
        const MonotonicInstant due = g.start + holdForRightClick;
        if (now < due) {
            return;
        }
        if (g.mode == TouchMode::trackpad) {
            if (pointer) {
                click(out, *pointer, due, PointerButton::secondary);
            }
        } else {
            click(out, pictureAt(context, landing), due, PointerButton::secondary);
        }
        // Ignored keeps the later lift from adding a primary click to the secondary one.
        g.phase = Gesture::Ignored{};
        return;
    }
    // A resting trackpad finger has no timed press; its button comes from a tap or from a drag
    // lock.
    if (g.mode != TouchMode::direct) {
        return;
    }
    const MonotonicInstant due = g.start + holdForPress;
    if (now < due) {
        return;
    }
    // The press goes to the landing, although the finger may have drifted up to 10 points since.
    out.pointer(PointerSample(PointerPhase::press, PointerButton::primary, pictureAt(context, landing), due));
    g.phase = Gesture::Pressed{};
}

std::vector<TouchGestureOutput> TouchGesturePolicy::advance(MonotonicInstant now, const TouchContext& context) {
    TouchOutputs out;
    expireHold(now, context, out);
    momentumStep(now, context, out);
    advanceView(now, context, out);
    panFromEdge(now, context, out);
    return out.take();
}

bool TouchGesturePolicy::needsTicks() const {
    if (momentum || viewMotion) {
        return true;
    }
    if (!gesture) {
        return false;
    }
    // Mirrors the conditions of expireHold: a trackpad finger without a right-click hold has
    // nothing that time alone could trigger. Adding a new hold there needs the same change here,
    // or it would wait for the next touch.
    const bool holding = std::holds_alternative<Gesture::Withheld>(gesture->phase) &&
                         (gesture->holdRightClicks || gesture->mode == TouchMode::direct);
    return holding || gesture->edgePanned.has_value();
}

void TouchGesturePolicy::interrupt(MonotonicInstant at, const TouchContext& context, TouchOutputs& out) {
    stopMomentum(at, out);
    viewMotion.reset();
    if (!gesture) {
        return;
    }
    auto& g = *gesture;
    if (isRunningMulti(g.phase)) {
        end(g, at, Gesture::Ending::cancelled, context, out);
    } else if (std::holds_alternative<Gesture::Pressed>(g.phase)) {
        endPress(g, at, context, out, PointerPhase::cancel);
    }
    // The gesture is kept, not dropped, so that fingers still resting on the screen remain known
    // and cannot begin anything new. It goes away when the last of them lifts.
    g.phase = Gesture::Ignored{};
}

std::vector<TouchGestureOutput> TouchGesturePolicy::pencilContact(bool down, MonotonicInstant at,
                                                                  const TouchContext& context) {
    pencilDown = down;
    // Lifting the pencil does not revive fingers that were ignored; a gesture has to begin from an
    // empty screen to count again.
    if (!down) {
        return {};
    }
    TouchOutputs out;
    interrupt(at, context, out);
    return out.take();
}

std::vector<TouchGestureOutput> TouchGesturePolicy::release(MonotonicInstant at, const TouchContext& context) {
    TouchOutputs out;
    interrupt(at, context, out);
    // Unlike a pencil contact, this forgets the fingers themselves. Moves and lifts of fingers
    // still down then find no gesture and are skipped, and a new landing starts afresh.
    gesture.reset();
    lastTapLift.reset();
    lastViewOnlyTap.reset();
    pencilDown = false;
    return out.take();
}

// ---- one finger ------------------------------------------------------------------------------------

void TouchGesturePolicy::moveOne(const FingerTouch& touch, Gesture& g, const TouchContext& context, TouchOutputs& out) {
    const auto found = g.fingers.find(touch.finger);
    if (found == g.fingers.end()) {
        return;
    }
    const StageVector landing = position(found->second.landing);
    // Where the finger does not move the pointer and the view is enlarged, one finger shifts the
    // view instead. It returns even before the pan begins, so no pointer output comes from these
    // moves.
    if (!context.movesPointer && context.viewer && context.viewer->viewport.scale > 1.0) {
        const bool canPan = (std::holds_alternative<Gesture::Withheld>(g.phase) ||
                             std::holds_alternative<Gesture::Pressed>(g.phase)) &&
                            distance(position(touch.current), landing) > travelBeforePress &&
                            context.picture.width > 0 && context.picture.height > 0;
        if (canPan) {
            beginViewPan(g, landing, touch.current.time, context, out);
        }
        return;
    }
    if (g.mode == TouchMode::trackpad && !context.movesPointer) {
        return;
    }
    // Replays the readings in order with their own times, so a fast stroke keeps its shape even
    // when several readings arrive together.
    std::vector<TouchLocation> path = touch.earlier;
    path.push_back(touch.current);
    if (g.mode == TouchMode::direct) {
        const NormalizedPoint pressAt = pictureAt(context, landing);
        for (const auto& l : path) {
            // The press goes to the landing, not to where the threshold was passed, so a drag
            // grips what the finger first touched. The move that follows then brings the pointer
            // to the current reading.
            if (std::holds_alternative<Gesture::Withheld>(g.phase) && distance(position(l), landing) > travelBeforePress) {
                out.pointer(PointerSample(PointerPhase::press, PointerButton::primary, pressAt, l.time));
                g.phase = Gesture::Pressed{};
            }
            out.pointer(PointerSample(PointerPhase::move, std::nullopt, pictureAt(context, position(l)), l.time));
        }
        noteEdge(g, touch.current, context);
        return;
    }
    StageVector previous = position(found->second.current);
    for (const auto& l : path) {
        StageVector motion;
        if (const auto* withheld = std::get_if<Gesture::Withheld>(&g.phase)) {
            if (distance(position(l), landing) <= travelBeforePress) {
                continue;
            }
            if (withheld->dragLock) {
                out.pointer(PointerSample(PointerPhase::press, PointerButton::primary,
                                          pointer.value_or(NormalizedPoint{0.5, 0.5}), l.time));
                g.phase = Gesture::Pressed{};
            } else {
                g.phase = Gesture::Moving{};
            }
            // The first motion is taken from the landing, so the travel spent on the threshold is
            // not lost. Readings at 4, 8 and 12 points give nothing, nothing and 12; a next one at
            // 15 gives 3.
            motion = minus(position(l), landing);
        } else {
            motion = minus(position(l), previous);
        }
        applyMotion(g, motion, l.time, context, out);
        lastPointerMotion = l.time;
        previous = position(l);
    }
    followPointer(context, out);
}

void TouchGesturePolicy::applyMotion(Gesture& g, StageVector motion, MonotonicInstant at, const TouchContext& context,
                                     TouchOutputs& out) {
    const NormalizedPoint from = pointer.value_or(NormalizedPoint{0.5, 0.5});
    const NormalizedPoint moved{unitOrMiddle(from.x + motion.x / context.picture.width),
                                unitOrMiddle(from.y + motion.y / context.picture.height)};
    // Without a viewer the pointer stops at the picture's border, and a move is sent even if the
    // clamp left it in place.
    if (!context.viewer) {
        pointer = moved;
        out.pointer(PointerSample(PointerPhase::move, std::nullopt, moved, at));
        return;
    }
    const PictureDelta fraction = context.picture.fraction(motion);
    // Once over the edge, the rest of this gesture stays relative, even if the finger turns back.
    if (g.crossedEdge) {
        out.pointerMotion(fraction, at);
        return;
    }
    if (moved.x != from.x || moved.y != from.y) {
        out.pointer(PointerSample(PointerPhase::move, std::nullopt, moved, at));
    }
    pointer = moved;
    // What the clamp cut away. From x 0.98, a fraction of 0.05 is clamped to 1.0, and 0.05 + 0.98
    // - 1.0 leaves 0.03 to send as relative motion after the move to the border.
    const PictureDelta remainder{fraction.dx + from.x - moved.x, fraction.dy + from.y - moved.y};
    if (remainder.dx != 0 || remainder.dy != 0) {
        g.crossedEdge = true;
        // The position in the picture no longer holds beyond the edge. The empty value also makes
        // the next trackpad landing take the context's pointer if it has one.
        pointer.reset();
        out.pointerMotion(remainder, at);
    }
}

// ---- several fingers ---------------------------------------------------------------------------------

void TouchGesturePolicy::moveFingers(Gesture& g, MonotonicInstant at, const TouchContext& context, TouchOutputs& out) {
    auto* fingers = multiOf(g);
    if (fingers == nullptr) {
        return;
    }
    const Gesture::Baseline now = g.baseline();
    if (const auto* undecided = std::get_if<Gesture::Undecided>(fingers)) {
        // A copy, because beginning a gesture replaces the phase that holds this baseline while
        // the value is still needed.
        const Gesture::Baseline from = undecided->baseline;
        if (context.viewer) {
            decideInViewer(g, from, at, context, out);
            return;
        }
        if (g.fingers.size() != 2) {
            return;
        }
        // Whichever changed more decides, and a tie scrolls. Fingers going from 100 and 200 to 90
        // and 215 shift the centre by 2.5 but the spread by 25, so they pinch.
        const double move = distance(now.centroid, from.centroid);
        const double change = std::fabs(now.spread - from.spread);
        if (std::max(move, change) <= decisionTravel) {
            return;
        }
        if (move < change) {
            beginPinch(g, from, at, context, out);
        } else {
            beginScroll(g, from, at, context, out);
        }
        return;
    }
    if (auto* scrolling = std::get_if<Gesture::Scrolling>(fingers)) {
        // The newest stored location is the centroid of the previous sample, so it must be read
        // before keepRecent adds the current one, or the difference would be zero.
        if (!scrolling->recent.empty()) {
            const StageVector last = position(scrolling->recent.back());
            out.push(TouchGestureOutput{TouchGestureOutput::Input{TouchInput::scroll(ScrollSample{
                GesturePhase::changed, MomentumPhase::none, context.picture.fraction(minus(now.centroid, last)),
                std::nullopt, at})}});
        }
        keepRecent(scrolling->recent, now.centroid, at);
        return;
    }
    if (auto* pinching = std::get_if<Gesture::Pinching>(fingers)) {
        double delta = 0;
        if (pinching->spread > 0) {
            // Relative to the previous spread, not to the first: 100 to 110 to 121 gives 0.1 both
            // times.
            delta = now.spread / pinching->spread - 1.0;
            delta = std::isfinite(delta) ? std::clamp(delta, -1.0, 1.0) : 0.0;
        }
        out.push(TouchGestureOutput{TouchGestureOutput::Input{
            TouchInput::magnify(MagnifySample{GesturePhase::changed, delta, std::nullopt, at})}});
        pinching->spread = now.spread;
        return;
    }
    if (auto* zooming = std::get_if<Gesture::Zooming>(fingers)) {
        const auto zoom = context.zoom();
        const Gesture::Baseline from = zooming->baseline;
        if (!zoom || !(from.spread > 0)) {
            return;
        }
        // The next step builds on the raw viewport, and the resisted one is for display. Feeding
        // the resisted one back would apply the resistance again with each move.
        const auto raw = zoom->pinched(zooming->raw, now.spread / from.spread, from.centroid, minus(now.centroid, from.centroid));
        out.viewer(ViewerAction{ViewerAction::Viewport{zoom->resisted(raw, now.centroid)}});
        *fingers = Gesture::Zooming{now, raw};
        return;
    }
    if (std::holds_alternative<Gesture::MovingView>(*fingers)) {
        moveView(g, at, context, out);
    }
}

void TouchGesturePolicy::beginScroll(Gesture& g, const Gesture::Baseline& from, MonotonicInstant at,
                                     const TouchContext& context, TouchOutputs& out) {
    const StageVector c = g.baseline().centroid;
    std::optional<NormalizedPoint> origin;
    if (g.mode == TouchMode::direct) {
        origin = pictureAt(context, from.centroid);
    }
    // The first sample carries the whole shift since the baseline, so the travel needed for the
    // decision still scrolls. Storing the centroid below lets the next sample start from exactly
    // this point.
    out.push(TouchGestureOutput{TouchGestureOutput::Input{TouchInput::scroll(ScrollSample{
        GesturePhase::began, MomentumPhase::none, context.picture.fraction(minus(c, from.centroid)), origin, at})}});
    g.phase = Gesture::Multi{Gesture::Scrolling{{TouchLocation{c.x, c.y, at}}}};
}

void TouchGesturePolicy::beginPinch(Gesture& g, const Gesture::Baseline& from, MonotonicInstant at,
                                    const TouchContext& context, TouchOutputs& out) {
    const Gesture::Baseline now = g.baseline();
    if (context.viewer && context.viewer->pinch == PinchTarget::thisScreen) {
        viewMotion.reset();
        const auto zoom = context.zoom();
        // Returning here leaves the phase undecided, so a later move can try again. Written as a
        // negation, the test also refuses a NaN spread.
        if (!zoom || !(from.spread > 0)) {
            return;
        }
        const auto raw = zoom->unresisted(context.viewer->viewport, from.centroid);
        const auto newRaw = zoom->pinched(raw, now.spread / from.spread, from.centroid, minus(now.centroid, from.centroid));
        out.viewer(ViewerAction{ViewerAction::Viewport{zoom->resisted(newRaw, now.centroid)}});
        g.phase = Gesture::Multi{Gesture::Zooming{now, newRaw}};
        return;
    }
    std::optional<NormalizedPoint> centre;
    if (g.mode == TouchMode::direct) {
        centre = pictureAt(context, from.centroid);
    }
    double delta = 0;
    if (from.spread > 0) {
        // A step is limited to a change of 1 either way: going from 100 to 250 would be 1.5 and is
        // sent as 1.0.
        delta = now.spread / from.spread - 1.0;
        delta = std::isfinite(delta) ? std::clamp(delta, -1.0, 1.0) : 0.0;
    }
    out.push(TouchGestureOutput{
        TouchGestureOutput::Input{TouchInput::magnify(MagnifySample{GesturePhase::began, delta, centre, at})}});
    g.phase = Gesture::Multi{Gesture::Pinching{now.spread}};
}

void TouchGesturePolicy::end(Gesture& g, MonotonicInstant at, Gesture::Ending ending, const TouchContext& context,
                             TouchOutputs& out) {
    auto* fingers = multiOf(g);
    if (fingers == nullptr) {
        return;
    }
    // A regrouping closes like a normal lift; only a real cancellation is reported as cancelled.
    const GesturePhase closing = ending == Gesture::Ending::cancelled ? GesturePhase::cancelled : GesturePhase::ended;
    if (const auto* scrolling = std::get_if<Gesture::Scrolling>(fingers)) {
        out.push(TouchGestureOutput{TouchGestureOutput::Input{
            TouchInput::scroll(ScrollSample{closing, MomentumPhase::none, PictureDelta{}, std::nullopt, at})}});
        // A coast needs a real lift; regrouped and cancelled scrolls stop dead. A finger that
        // rested for more than 50 ms yields a zero velocity, which falls below the minimum and
        // clears the momentum.
        if (ending == Gesture::Ending::lifted) {
            const StageVector v = ScrollMomentum::releaseVelocity(scrolling->recent, at);
            if (ScrollMomentum::speed(v) >= ScrollMomentum::minimumSpeed) {
                // Not begun until the first step is sent, which lets stopMomentum drop a coast
                // caught before that without a closing sample.
                momentum = ScrollMomentum{v, at, false};
            } else {
                momentum.reset();
            }
        }
    } else if (std::holds_alternative<Gesture::Pinching>(*fingers)) {
        out.push(TouchGestureOutput{
            TouchGestureOutput::Input{TouchInput::magnify(MagnifySample{closing, 0.0, std::nullopt, at})}});
    } else if (const auto* zooming = std::get_if<Gesture::Zooming>(fingers)) {
        if (const auto zoom = context.zoom()) {
            const auto shown = zoom->resisted(zooming->raw, zooming->baseline.centroid);
            const auto target = zoom->released(shown, zooming->baseline.centroid);
            // A viewport already at its target needs no settling. Otherwise it either jumps there
            // at once, when motion is reduced, or settles over later ticks from the one on show.
            if (!(target == shown)) {
                if (context.viewer->reducesMotion) {
                    out.push(viewerOutput(target));
                    carryPointer(target, at, context, out);
                } else {
                    viewMotion = ViewMotion{ViewSettle{shown, target, at}};
                }
            }
        }
    } else if (const auto* moving = std::get_if<Gesture::MovingView>(fingers)) {
        if (const auto zoom = context.zoom()) {
            const StageVector centre = areaCentre(*context.viewer);
            const auto shown = zoom->resisted(moving->raw, centre);
            const StageVector v = ScrollMomentum::releaseVelocity(moving->recent, at);
            // A view glides on only after a real lift, at sufficient speed and from a settled
            // viewport. In the other cases it settles from where it is shown, if that differs from
            // the target.
            if (ending == Gesture::Ending::lifted && zoom->isSettled(moving->raw) &&
                ScrollMomentum::speed(v) >= ScrollMomentum::minimumSpeed) {
                viewMotion = ViewMotion{ViewGlide{moving->raw, ScrollMomentum{v, at, false}, at}};
            } else {
                const auto target = zoom->released(shown, centre);
                if (!(target == shown)) {
                    viewMotion = ViewMotion{ViewSettle{shown, target, at}};
                }
            }
        }
    }
    // Has to come last, as the pointers used above refer into the phase being replaced. Over then
    // keeps the fingers still down, and those that join them, from starting another gesture.
    g.phase = Gesture::Multi{Gesture::Over{}};
}

void TouchGesturePolicy::stopMomentum(MonotonicInstant at, TouchOutputs& out) {
    // The receiver is told of an end only if it was told of a beginning.
    if (momentum && momentum->hasBegun) {
        out.push(TouchGestureOutput{TouchGestureOutput::Input{TouchInput::scroll(
            ScrollSample{GesturePhase::ended, MomentumPhase::ended, PictureDelta{}, std::nullopt, at})}});
    }
    momentum.reset();
}

void TouchGesturePolicy::momentumStep(MonotonicInstant now, const TouchContext& context, TouchOutputs& out) {
    if (!momentum || !(momentum->last < now)) {
        return;
    }
    // Read before advance, which sets the flag itself; read afterwards, the first step would be
    // reported as changed and no coast would have a began.
    const bool hadBegun = momentum->hasBegun;
    const auto step = momentum->advance(now);
    if (!step) {
        return;
    }
    out.push(TouchGestureOutput{TouchGestureOutput::Input{TouchInput::scroll(
        ScrollSample{GesturePhase::ended, hadBegun ? MomentumPhase::changed : MomentumPhase::began,
                     context.picture.fraction(step->motion), std::nullopt, now})}});
    // The last motion goes out before the closing sample, so no distance is lost. A coast at 0.06
    // points per millisecond drops below 0.05 after about 91 ms and ends at the first step beyond
    // that.
    if (step->stopped) {
        out.push(TouchGestureOutput{TouchGestureOutput::Input{TouchInput::scroll(
            ScrollSample{GesturePhase::ended, MomentumPhase::ended, PictureDelta{}, std::nullopt, now})}});
        momentum.reset();
    }
}

} // namespace ov
