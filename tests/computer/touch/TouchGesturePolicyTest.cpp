/*
 * Feeds hand-made finger deliveries and clock ticks to a TouchGesturePolicy and checks the
 * outputs: pointer, scroll and magnify input for the computer, relative moves, and actions for the
 * viewer. A gesture builds up over began, moved and ended deliveries, while advance plays whatever
 * depends on time alone, such as holds, coasts, settles and edge pans. The policy carries its
 * gesture, pointer, last tap and motions from call to call, so the tests use a fresh policy for
 * each independent case and pass times in rising order. The context handed to each call decides
 * between direct and trackpad handling and whether a viewer is there to take the fingers.
 */
#include "computer/touch/TouchGesturePolicy.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ov::touch_gesture_policy_test {
namespace {

using Out = TouchGestureOutput;
using Outs = std::vector<TouchGestureOutput>;

MonotonicInstant tgAt(double ms) { return MonotonicInstant(0) + TimeSpan::milliseconds(ms); }
TouchLocation tgLoc(double x, double y, double ms) { return TouchLocation{x, y, tgAt(ms)}; }
FingerTouch tgFinger(std::int64_t n, double x, double y, double ms, std::vector<TouchLocation> earlier = {}) {
    return FingerTouch{n, std::move(earlier), tgLoc(x, y, ms)};
}
// The delivery is stamped with the latest finger time, so a test states times once, on the
// fingers. The loop has to run before the fingers are moved into the result.
TouchDelivery tgDelivery(TouchStage stage, std::vector<FingerTouch> fingers) {
    MonotonicInstant latest;
    for (const auto& f : fingers) {
        latest = std::max(latest, f.current.time);
    }
    return TouchDelivery{stage, std::move(fingers), TouchSource::finger, latest};
}

// A 1000 x 500 picture at the stage origin: picture points are stage points / (1000, 500).
TouchContext tgContext(TouchMode mode, bool holdRightClicks = false) {
    // Pointer and viewer are left at their defaults, and tests that need them set them afterwards.
    // With this picture a finger at (100, 100) is at picture point (0.1, 0.2).
    TouchContext c;
    c.mode = mode;
    c.holdRightClicks = holdRightClicks;
    c.picture = StageRect{0, 0, 1000, 500};
    return c;
}

// Joins the samples of all pointer inputs in order and skips other outputs. The borders between
// outputs are lost, so a test that cares how many outputs there were checks the size of the list
// itself.
std::vector<PointerSample> tgPointerSamples(const Outs& outs) {
    std::vector<PointerSample> all;
    for (const auto& o : outs) {
        if (const auto* input = std::get_if<Out::Input>(&o.value)) {
            if (const auto* p = std::get_if<TouchInput::Pointer>(&input->input.value)) {
                all.insert(all.end(), p->samples.begin(), p->samples.end());
            }
        }
    }
    return all;
}

PointerSample tgSample(PointerPhase phase, std::optional<PointerButton> button, double x, double y, double ms) {
    return PointerSample(phase, button, NormalizedPoint{x, y}, tgAt(ms));
}

TEST(TouchGesturePolicyTest, DirectTapHoldAndHoldRightClick) {
    const auto direct = tgContext(TouchMode::direct);
    TouchGesturePolicy tap;
    // Landing just moves the pointer. The press waits, because the finger may still turn out to be
    // a tap, a hold, a drag or the first of several fingers.
    EXPECT_EQ(tgPointerSamples(tap.receive(tgDelivery(TouchStage::began, {tgFinger(1, 100, 100, 0)}), direct)),
              (std::vector{tgSample(PointerPhase::move, std::nullopt, 0.1, 0.2, 0)}));
    // Both samples of a tap carry the time of the lift, 50, and not that of the landing.
    const auto up = tap.receive(tgDelivery(TouchStage::ended, {tgFinger(1, 100, 100, 50)}), direct);
    ASSERT_EQ(up.size(), 1U) << "press and release travel in one output";
    EXPECT_EQ(tgPointerSamples(up), (std::vector{tgSample(PointerPhase::press, PointerButton::primary, 0.1, 0.2, 50),
                                                 tgSample(PointerPhase::release, PointerButton::primary, 0.1, 0.2, 50)}));
    EXPECT_FALSE(tap.gesture);

    TouchGesturePolicy hold;
    hold.receive(tgDelivery(TouchStage::began, {tgFinger(1, 100, 100, 0)}), direct);
    EXPECT_TRUE(hold.needsTicks());
    // The hold is due 120 ms after landing, so a tick at 100 gives nothing. The tick at 130
    // presses, but the sample is stamped 120, when the hold fell due, so late ticks do not shift
    // the time.
    EXPECT_TRUE(hold.advance(tgAt(100), direct).empty());
    EXPECT_EQ(tgPointerSamples(hold.advance(tgAt(130), direct)),
              (std::vector{tgSample(PointerPhase::press, PointerButton::primary, 0.1, 0.2, 120)}));
    // Once the button is down, even 5 points of travel count: the release comes at 105 / 1000 =
    // 0.105.
    hold.receive(tgDelivery(TouchStage::moved, {tgFinger(1, 105, 100, 150)}), direct);
    EXPECT_EQ(tgPointerSamples(hold.receive(tgDelivery(TouchStage::ended, {tgFinger(1, 105, 100, 200)}), direct)),
              (std::vector{tgSample(PointerPhase::release, PointerButton::primary, 0.105, 0.2, 200)}));

    const auto rightClicking = tgContext(TouchMode::direct, true);
    TouchGesturePolicy right;
    right.receive(tgDelivery(TouchStage::began, {tgFinger(1, 100, 100, 0)}), rightClicking);
    // With holdRightClicks the 120 ms press does not happen, although this tick is well past it.
    // At 500 ms a whole secondary click is sent instead, stamped 500 though the tick is at 600.
    EXPECT_EQ(tgPointerSamples(right.advance(tgAt(600), rightClicking)),
              (std::vector{tgSample(PointerPhase::press, PointerButton::secondary, 0.1, 0.2, 500),
                           tgSample(PointerPhase::release, PointerButton::secondary, 0.1, 0.2, 500)}));
    // The click already released its button, so the lift has nothing left to send.
    EXPECT_TRUE(right.receive(tgDelivery(TouchStage::ended, {tgFinger(1, 100, 100, 600)}), rightClicking).empty());
}

TEST(TouchGesturePolicyTest, DirectTravelPressesAtTheLanding) {
    const auto direct = tgContext(TouchMode::direct);
    TouchGesturePolicy policy;
    policy.receive(tgDelivery(TouchStage::began, {tgFinger(1, 100, 100, 0)}), direct);
    // 11 points of travel start a drag before the 120 ms hold is due. The press goes to the
    // landing point, 0.1, so the drag takes hold of what the finger first touched, and the move
    // then catches up to 0.111. Both carry the time of the delivery, 30.
    EXPECT_EQ(tgPointerSamples(policy.receive(tgDelivery(TouchStage::moved, {tgFinger(1, 111, 100, 30)}), direct)),
              (std::vector{tgSample(PointerPhase::press, PointerButton::primary, 0.1, 0.2, 30),
                           tgSample(PointerPhase::move, std::nullopt, 0.111, 0.2, 30)}));
    // A second finger cancels the press before the gesture turns into several fingers.
    const auto second = policy.receive(tgDelivery(TouchStage::began, {tgFinger(2, 300, 100, 40)}), direct);
    // The cancel is placed where the first finger last was, 0.111, and not under the new finger at
    // 0.3.
    EXPECT_EQ(tgPointerSamples(second), (std::vector{tgSample(PointerPhase::cancel, PointerButton::primary, 0.111, 0.2, 40)}));
    EXPECT_TRUE(std::holds_alternative<TouchGesture::Multi>(policy.gesture->phase));
}

TEST(TouchGesturePolicyTest, TrackpadMovesRelativelyAndTapsNeedAPointer) {
    auto trackpad = tgContext(TouchMode::trackpad);
    TouchGesturePolicy blind;
    // No pointer position is known here, so a tap has no place to click. It is not remembered as a
    // tap either, so it cannot turn the next finger into a drag.
    blind.receive(tgDelivery(TouchStage::began, {tgFinger(1, 100, 100, 0)}), trackpad);
    EXPECT_TRUE(blind.receive(tgDelivery(TouchStage::ended, {tgFinger(1, 100, 100, 50)}), trackpad).empty());
    EXPECT_FALSE(blind.lastTapLift);

    trackpad.pointer = NormalizedPoint{0.5, 0.5};
    TouchGesturePolicy policy;
    policy.receive(tgDelivery(TouchStage::began, {tgFinger(1, 100, 100, 0)}), trackpad);
    // 6 points could still be a tap, so nothing is sent yet.
    EXPECT_TRUE(policy.receive(tgDelivery(TouchStage::moved, {tgFinger(1, 106, 100, 10)}), trackpad).empty());
    // 12 points decide for moving. The travel held back so far is included: 0.5 + 12 / 1000 =
    // 0.512, so the pointer loses nothing to the waiting.
    const auto moved = tgPointerSamples(policy.receive(tgDelivery(TouchStage::moved, {tgFinger(1, 112, 100, 20)}), trackpad));
    ASSERT_EQ(moved.size(), 1U);
    EXPECT_DOUBLE_EQ(moved[0].point.x, 0.512) << "the whole travel since landing";
    EXPECT_TRUE(std::holds_alternative<TouchGesture::Moving>(policy.gesture->phase));
    policy.receive(tgDelivery(TouchStage::ended, {tgFinger(1, 112, 100, 30)}), trackpad);

    // A tap, then a finger within 0.25 s drags with the button held.
    TouchGesturePolicy drag;
    drag.receive(tgDelivery(TouchStage::began, {tgFinger(1, 100, 100, 0)}), trackpad);
    drag.receive(tgDelivery(TouchStage::ended, {tgFinger(1, 100, 100, 40)}), trackpad);
    // The lift at 40 is what the next landing is measured from. Finger 2 lands at 100, 60 ms
    // later, and may have another number than the finger that tapped.
    EXPECT_EQ(drag.lastTapLift, tgAt(40));
    drag.receive(tgDelivery(TouchStage::began, {tgFinger(2, 100, 100, 100)}), trackpad);
    const auto dragged = tgPointerSamples(drag.receive(tgDelivery(TouchStage::moved, {tgFinger(2, 120, 100, 120)}), trackpad));
    // The first sample presses the button and the second follows the travel. The lift below must
    // end with a release, or the button would stay down.
    ASSERT_EQ(dragged.size(), 2U);
    EXPECT_EQ(dragged[0].phase, PointerPhase::press);
    EXPECT_EQ(tgPointerSamples(drag.receive(tgDelivery(TouchStage::ended, {tgFinger(2, 120, 100, 130)}), trackpad)).back().phase,
              PointerPhase::release);
}

TEST(TouchGesturePolicyTest, TrackpadPointerStopsAtThePictureOrCrossesItInTheViewer) {
    auto bounded = tgContext(TouchMode::trackpad);
    TouchGesturePolicy policy;
    policy.pointer = NormalizedPoint{0.99, 0.5};
    policy.lastPointerMotion = tgAt(0);
    policy.receive(tgDelivery(TouchStage::began, {tgFinger(1, 100, 100, 100)}), bounded);
    // 50 points are 0.05 of the width, which would take 0.99 to 1.04. With no viewer the pointer
    // stops at 1.0, and further travel the same way leaves it there.
    policy.receive(tgDelivery(TouchStage::moved, {tgFinger(1, 150, 100, 110)}), bounded);
    EXPECT_EQ(policy.pointer->x, 1.0);
    EXPECT_EQ(tgPointerSamples(policy.receive(tgDelivery(TouchStage::moved, {tgFinger(1, 160, 100, 120)}), bounded)).back().point.x,
              1.0);

    auto viewing = tgContext(TouchMode::trackpad);
    viewing.viewer = ViewerTouch{PinchTarget::thisScreen, PictureViewport::fit(), StageRect{0, 0, 1000, 500}, false};
    TouchGesturePolicy crossing;
    crossing.pointer = NormalizedPoint{0.99, 0.5};
    crossing.lastPointerMotion = tgAt(0);
    crossing.receive(tgDelivery(TouchStage::began, {tgFinger(1, 100, 100, 100)}), viewing);
    // The same 0.05 is split at the edge when a viewer is present: 0.01 brings the pointer to 1.0,
    // and the remaining 0.04 goes out as a relative move. The pointer sample must come first, so
    // the crossing starts from the edge.
    const auto outs = crossing.receive(tgDelivery(TouchStage::moved, {tgFinger(1, 150, 100, 110)}), viewing);
    ASSERT_EQ(outs.size(), 2U);
    EXPECT_EQ(tgPointerSamples(outs).back().point.x, 1.0);
    const auto& relative = std::get<Out::Relative>(outs[1].value);
    EXPECT_NEAR(std::get<KeyboardMouseEvent::Move>(relative.event.value).delta.dx, 0.04, 1e-12);
    // Past the edge the policy no longer holds a position in the picture, so the next travel goes
    // out as a relative move alone.
    EXPECT_FALSE(crossing.pointer);
    const auto next = crossing.receive(tgDelivery(TouchStage::moved, {tgFinger(1, 160, 100, 120), }), viewing);
    ASSERT_EQ(next.size(), 1U);
    EXPECT_TRUE(std::holds_alternative<Out::Relative>(next[0].value));
}

TEST(TouchGesturePolicyTest, TwoAndThreeFingerTaps) {
    const auto direct = tgContext(TouchMode::direct);
    TouchGesturePolicy two;
    two.receive(tgDelivery(TouchStage::began, {tgFinger(1, 100, 100, 0), tgFinger(2, 300, 100, 0)}), direct);
    // The click goes to the mean of the landings, (100 + 300) / 2 = 200, which is 0.2 of the
    // width.
    const auto lifted = two.receive(tgDelivery(TouchStage::ended, {tgFinger(1, 100, 100, 100), tgFinger(2, 300, 100, 100)}), direct);
    const auto samples = tgPointerSamples(lifted);
    ASSERT_EQ(samples.size(), 2U) << "a right click at the mean landing";
    EXPECT_EQ(samples[0], tgSample(PointerPhase::press, PointerButton::secondary, 0.2, 0.2, 100));

    TouchGesturePolicy slow;
    slow.receive(tgDelivery(TouchStage::began, {tgFinger(1, 100, 100, 0), tgFinger(2, 300, 100, 0)}), direct);
    // The same two fingers lifted after 300 ms are too slow for a tap, so no click follows.
    EXPECT_TRUE(tgPointerSamples(slow.receive(tgDelivery(TouchStage::ended, {tgFinger(1, 100, 100, 300), tgFinger(2, 300, 100, 300)}), direct)).empty());

    TouchGesturePolicy three;
    three.receive(tgDelivery(TouchStage::began, {tgFinger(1, 100, 100, 0), tgFinger(2, 200, 100, 0), tgFinger(3, 300, 100, 0)}), direct);
    const auto opened = three.receive(tgDelivery(TouchStage::ended, {tgFinger(1, 100, 100, 90), tgFinger(2, 200, 100, 90), tgFinger(3, 300, 100, 90)}), direct);
    ASSERT_FALSE(opened.empty());
    // Three fingers open the controls where two would click. The check looks at the last output
    // and leaves room for others before it.
    EXPECT_TRUE(std::holds_alternative<Out::OpenControls>(opened.back().value));

    TouchGesturePolicy strayed;
    strayed.receive(tgDelivery(TouchStage::began, {tgFinger(1, 100, 100, 0), tgFinger(2, 300, 100, 0)}), direct);
    // This delivery names finger 1 alone; finger 2 stays part of the gesture. One finger straying
    // is enough to spoil the tap for both, even though they lift after just 50 ms.
    strayed.receive(tgDelivery(TouchStage::moved, {tgFinger(1, 110, 100, 20)}), direct);
    EXPECT_TRUE(strayed.gesture->strayed) << "exactly 10 points strays";
    EXPECT_TRUE(tgPointerSamples(strayed.receive(tgDelivery(TouchStage::ended, {tgFinger(1, 110, 100, 50), tgFinger(2, 300, 100, 50)}), direct)).empty());

    TouchGesturePolicy cancelled;
    cancelled.receive(tgDelivery(TouchStage::began, {tgFinger(1, 100, 100, 0)}), direct);
    // A cancelled touch must not click, although the same timing with an ended stage would be a
    // tap.
    EXPECT_TRUE(cancelled.receive(tgDelivery(TouchStage::cancelled, {tgFinger(1, 100, 100, 50)}), direct).empty());
    EXPECT_TRUE(cancelled.pencilContact(false, tgAt(60), direct).empty());
    // A move with no landing before it belongs to no gesture and is ignored.
    EXPECT_TRUE(TouchGesturePolicy{}.receive(tgDelivery(TouchStage::moved, {tgFinger(1, 0, 0, 0)}), direct).empty());
}

TEST(TouchGesturePolicyTest, ScrollPinchAndMomentumToTheComputer) {
    const auto trackpad = tgContext(TouchMode::trackpad);
    const auto scrolls = [](const Outs& outs) {
        std::vector<ScrollSample> all;
        for (const auto& o : outs) {
            if (const auto* input = std::get_if<Out::Input>(&o.value)) {
                if (const auto* s = std::get_if<TouchInput::Scroll>(&input->input.value)) {
                    all.push_back(s->sample);
                }
            }
        }
        return all;
    };
    TouchGesturePolicy scroll;
    scroll.receive(tgDelivery(TouchStage::began, {tgFinger(1, 100, 100, 0), tgFinger(2, 200, 100, 0)}), trackpad);
    // Both fingers have moved 10 points together, which does not yet decide between a scroll, a
    // pinch and a tap.
    EXPECT_TRUE(scroll.receive(tgDelivery(TouchStage::moved, {tgFinger(1, 100, 110, 10), tgFinger(2, 200, 110, 10)}), trackpad).empty());
    // The first scroll carries the travel since landing, 20 points, not just the last 10. As a
    // share of the picture height that is 20 / 500 = 0.04.
    const auto began = scrolls(scroll.receive(tgDelivery(TouchStage::moved, {tgFinger(1, 100, 120, 20), tgFinger(2, 200, 120, 20)}), trackpad));
    ASSERT_EQ(began.size(), 1U);
    EXPECT_EQ(began[0].phase, GesturePhase::began);
    EXPECT_NEAR(began[0].delta.dy, 20.0 / 500, 1e-12);
    EXPECT_EQ(began[0].origin, std::nullopt);
    scroll.receive(tgDelivery(TouchStage::moved, {tgFinger(1, 100, 140, 40), tgFinger(2, 200, 140, 40)}), trackpad);
    const auto ended = scrolls(scroll.receive(tgDelivery(TouchStage::ended, {tgFinger(1, 100, 140, 40), tgFinger(2, 200, 140, 40)}), trackpad));
    ASSERT_EQ(ended.size(), 1U);
    EXPECT_EQ(ended[0].phase, GesturePhase::ended);
    // The lift ends the finger scroll and leaves a momentum behind, which later ticks play.
    ASSERT_TRUE(scroll.momentum);
    EXPECT_NEAR(scroll.momentum->velocity.y, 1.0, 1e-12) << "20 points in the last 20 ms";
    // 10 ms after the lift, a speed of 1 point per millisecond has covered a little under 10
    // points because it decays on the way. The delta is a share of the height, so it is multiplied
    // by 500 to get points.
    const auto coast = scrolls(scroll.advance(tgAt(50), trackpad));
    ASSERT_EQ(coast.size(), 1U);
    EXPECT_EQ(coast[0].momentum, MomentumPhase::began);
    EXPECT_NEAR(coast[0].delta.dy * 500, 9.9, 0.01);
    // Any new finger halts the coast, and the computer is told with an ended scroll because a
    // began one was already sent.
    const auto stopped = scrolls(scroll.receive(tgDelivery(TouchStage::began, {tgFinger(3, 0, 0, 60)}), trackpad));
    ASSERT_EQ(stopped.size(), 1U);
    EXPECT_EQ(stopped[0].momentum, MomentumPhase::ended);

    TouchGesturePolicy pinch;
    const auto magnifies = [](const Outs& outs) {
        std::vector<double> deltas;
        for (const auto& o : outs) {
            if (const auto* input = std::get_if<Out::Input>(&o.value)) {
                if (const auto* m = std::get_if<TouchInput::Magnify>(&input->input.value)) {
                    deltas.push_back(m->sample.delta);
                }
            }
        }
        return deltas;
    };
    pinch.receive(tgDelivery(TouchStage::began, {tgFinger(1, 100, 100, 0), tgFinger(2, 200, 100, 0)}), trackpad);
    EXPECT_EQ(magnifies(pinch.receive(tgDelivery(TouchStage::moved, {tgFinger(1, 95, 100, 10), tgFinger(2, 205, 100, 10)}), trackpad)),
              std::vector<double>{}) << "a change of exactly 10 points decides nothing yet";
    // The fingers landed 100 apart and are now 120 apart, so the first delta is 120 / 100 - 1 =
    // 0.2 and includes the undecided part.
    const auto first = magnifies(pinch.receive(tgDelivery(TouchStage::moved, {tgFinger(1, 90, 100, 20), tgFinger(2, 210, 100, 20)}), trackpad));
    ASSERT_EQ(first.size(), 1U);
    EXPECT_NEAR(first[0], 0.2, 1e-12);
    // Later deltas compare with the previous distance and not with the landing: 108 / 120 - 1 =
    // -0.1, a pinch inwards although the fingers are still wider apart than at the start.
    const auto changed = magnifies(pinch.receive(tgDelivery(TouchStage::moved, {tgFinger(1, 96, 100, 30), tgFinger(2, 204, 100, 30)}), trackpad));
    ASSERT_EQ(changed.size(), 1U);
    EXPECT_NEAR(changed[0], 108.0 / 120 - 1, 1e-12);
}

TEST(TouchGesturePolicyTest, ViewerSwipesPinchesPansAndDoubleTaps) {
    // Here the pinch target is this screen, so two fingers zoom the viewer instead of sending
    // magnify input. With movesPointer off, single fingers serve the viewer as well.
    auto viewing = tgContext(TouchMode::direct);
    viewing.viewer = ViewerTouch{PinchTarget::thisScreen, PictureViewport::fit(), StageRect{0, 0, 1000, 500}, false};
    viewing.movesPointer = false;
    const auto viewerActions = [](const Outs& outs) {
        std::vector<ViewerAction> actions;
        for (const auto& o : outs) {
            if (const auto* v = std::get_if<Out::Viewer>(&o.value)) {
                actions.push_back(v->action);
            }
        }
        return actions;
    };
    TouchGesturePolicy swipe;
    swipe.receive(tgDelivery(TouchStage::began, {tgFinger(1, 100, 100, 0), tgFinger(2, 200, 100, 0), tgFinger(3, 300, 100, 0)}), viewing);
    // 29 points to the left are too few for a swipe, while 40 are enough. Swiping left shows the
    // next screen.
    EXPECT_TRUE(viewerActions(swipe.receive(tgDelivery(TouchStage::moved, {tgFinger(1, 71, 100, 10), tgFinger(2, 171, 100, 10), tgFinger(3, 271, 100, 10)}), viewing)).empty());
    EXPECT_EQ(viewerActions(swipe.receive(tgDelivery(TouchStage::moved, {tgFinger(1, 60, 100, 20), tgFinger(2, 160, 100, 20), tgFinger(3, 260, 100, 20)}), viewing)),
              std::vector<ViewerAction>{ViewerAction{ViewerAction::ShowNextScreen{}}});

    TouchGesturePolicy zoom;
    zoom.receive(tgDelivery(TouchStage::began, {tgFinger(1, 450, 250, 0), tgFinger(2, 550, 250, 0)}), viewing);
    // The distance grows from 100 to 108, so the scale becomes 1.08. A change of 8 points already
    // zooms the viewer, whereas a pinch sent to the computer is still undecided at 10.
    const auto zoomed = viewerActions(zoom.receive(tgDelivery(TouchStage::moved, {tgFinger(1, 446, 250, 10), tgFinger(2, 554, 250, 10)}), viewing));
    ASSERT_EQ(zoomed.size(), 1U);
    EXPECT_NEAR(std::get<ViewerAction::Viewport>(zoomed[0].value).viewport.scale, 1.08, 1e-12);
    zoom.receive(tgDelivery(TouchStage::ended, {tgFinger(1, 446, 250, 20), tgFinger(2, 554, 250, 20)}), viewing);
    EXPECT_FALSE(zoom.viewMotion) << "the zoom ends within its limits";

    // Double tap on an unzoomed viewer settles to 2.5 about the second landing.
    TouchGesturePolicy taps;
    taps.receive(tgDelivery(TouchStage::began, {tgFinger(1, 500, 250, 0)}), viewing);
    taps.receive(tgDelivery(TouchStage::ended, {tgFinger(1, 500, 250, 50)}), viewing);
    // The first tap is kept so that a second one can be matched to it. The second lands 100 ms
    // after the lift and 5 points away, which still counts as a double tap.
    ASSERT_TRUE(taps.lastViewOnlyTap);
    taps.receive(tgDelivery(TouchStage::began, {tgFinger(1, 505, 250, 150)}), viewing);
    taps.receive(tgDelivery(TouchStage::ended, {tgFinger(1, 505, 250, 200)}), viewing);
    ASSERT_TRUE(taps.viewMotion);
    const auto& settle = std::get<ViewSettle>(taps.viewMotion->value);
    EXPECT_EQ(settle.to.scale, 2.5);
    // Ticks play the settle and end it on the first tick at or after 0.3 s.
    EXPECT_EQ(viewerActions(taps.advance(tgAt(350), viewing)).size(), 1U);
    const auto last = viewerActions(taps.advance(tgAt(500), viewing));
    ASSERT_EQ(last.size(), 1U);
    EXPECT_EQ(std::get<ViewerAction::Viewport>(last[0].value).viewport, settle.to);
    EXPECT_FALSE(taps.viewMotion);

    // A zoomed viewer pans under one finger when single fingers serve the viewer.
    auto zoomedViewer = viewing;
    zoomedViewer.viewer->viewport = PictureViewport{2, {-0.5, -0.5}};
    // Viewport and picture describe the same view and have to agree: scale 2 doubles 1000 x 500 to
    // 2000 x 1000, and an offset of -0.5 of the stage size puts the corner at (-500, -250).
    zoomedViewer.picture = StageRect{-500, -250, 2000, 1000};
    TouchGesturePolicy pan;
    pan.receive(tgDelivery(TouchStage::began, {tgFinger(1, 500, 250, 0)}), zoomedViewer);
    // 20 points are 20 / 1000 = 0.02 of the stage width, which moves the offset from -0.5 to
    // -0.48. MovedView comes first and the new viewport last.
    const auto panned = viewerActions(pan.receive(tgDelivery(TouchStage::moved, {tgFinger(1, 520, 250, 10)}), zoomedViewer));
    ASSERT_GE(panned.size(), 2U);
    EXPECT_EQ(panned[0], ViewerAction{ViewerAction::MovedView{}});
    EXPECT_NEAR(std::get<ViewerAction::Viewport>(panned.back().value).viewport.offset.x, -0.48, 1e-12);

    TouchGesturePolicy jumper;
    // Jumping to the view already shown starts no motion. Without a viewer in the context, as in
    // the last check, a jump to a different view does nothing either.
    EXPECT_TRUE(jumper.jump(viewing.viewer->viewport, tgAt(0), viewing).empty());
    EXPECT_FALSE(jumper.viewMotion);
    EXPECT_TRUE(jumper.jump(PictureViewport{2, {}}, tgAt(0), tgContext(TouchMode::direct)).empty());
}

TEST(TouchGesturePolicyTest, EdgePanSlidesThePictureUnderAPressedFinger) {
    auto viewing = tgContext(TouchMode::direct);
    viewing.viewer = ViewerTouch{PinchTarget::thisScreen, PictureViewport{2, {-0.5, -0.5}}, StageRect{0, 0, 1000, 500}, false};
    viewing.picture = StageRect{-500, -250, 2000, 1000};
    TouchGesturePolicy policy;
    policy.receive(tgDelivery(TouchStage::began, {tgFinger(1, 500, 250, 0)}), viewing);
    // The tick past 120 ms presses the button, since the edge pan tested here is for a finger that
    // is pressing.
    policy.advance(tgAt(130), viewing);
    policy.receive(tgDelivery(TouchStage::moved, {tgFinger(1, 20, 250, 140)}), viewing);
    // At x = 20 the finger is close enough to the left edge to pan. The gesture stores when, and
    // the next tick measures its step from there.
    EXPECT_EQ(policy.gesture->edgePanned, tgAt(140));
    // A finger resting at the edge sends no deliveries, so the slide depends on ticks to go on.
    EXPECT_TRUE(policy.needsTicks());
    const auto outs = policy.advance(tgAt(240), viewing);
    ASSERT_EQ(outs.size(), 2U);
    const auto& view = std::get<ViewerAction::Viewport>(std::get<Out::Viewer>(outs[0].value).action.value).viewport;
    // Half strength at 600 points per second for 0.1 s is 30 points, or 0.03 of the stage width,
    // so the offset goes from -0.5 to -0.47.
    EXPECT_NEAR(view.offset.x, -0.5 + 0.5 * 600 * 0.1 / 1000, 1e-12);
    // The stored time moves up to this tick, so the next step does not count the same 100 ms
    // again.
    EXPECT_EQ(policy.gesture->edgePanned, tgAt(240));
}

} // namespace
} // namespace ov::touch_gesture_policy_test
