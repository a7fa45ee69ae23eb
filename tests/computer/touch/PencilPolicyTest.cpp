/*
 * Feeds pencil hovers, strokes and gestures to a policy and compares the pen samples, clicks and
 * requests it returns for each computer. A computer is told of the pencil by an enter sample that
 * names the tool, then gets hover or stroke samples, and finally a leave. The policy therefore
 * remembers the computer, the last point and the tool between calls, and the order of calls in
 * each test matters. After the pencil has left, the last computer remains the target for later
 * actions. The helpers at the top build readings in picture coordinates and the exact samples
 * expected from them.
 */
#include "computer/touch/PencilPolicy.h"

#include <gtest/gtest.h>

#include <vector>

namespace ov::pencil_policy_test {
namespace {

using Outputs = PencilPolicy::Outputs;

// The ids differ in one digit, and each expected output names one of them, so input sent to the
// wrong computer fails the comparison.
const InstallationID computerA = *InstallationID::fromString("6BA7B810-9DAD-11D1-80B4-00C04FD430C8");
const InstallationID computerB = *InstallationID::fromString("6BA7B811-9DAD-11D1-80B4-00C04FD430C8");
// A picture of 200 x 100 points at (100, 100) on the stage.
constexpr StageRect picture{100, 100, 200, 100};

MonotonicInstant at(int milliseconds) { return MonotonicInstant(0) + TimeSpan::milliseconds(std::int64_t{milliseconds}); }

/// A reading at the picture's point (x, y).
PenReading reading(double x, double y, int milliseconds, double force = 0.5) {
    // Turns a fraction of the picture into a stage position: (0.25, 0.5) becomes x = 100 + 0.25 *
    // 200 = 150 and y = 100 + 0.5 * 100 = 150.
    PenPose pose;
    pose.x = picture.x + x * picture.width;
    pose.y = picture.y + y * picture.height;
    pose.force = force;
    pose.maximumForce = 1;
    pose.altitude = 1;
    return PenReading{pose, at(milliseconds)};
}

// The sample expected for a reading of the pencil: its point mapped back into the picture, its own
// time and its stylus values, but no tool.
PenSample sample(PenPhase phase, const PenReading& r) {
    return PenSample(phase, picture.normalized(r.pose.x, r.pose.y), r.time, r.pose.stylus(), std::nullopt);
}
// Enter names the tool and carries no stylus values. Later samples leave the tool out, so changing
// it takes a new enter.
PenSample enter(NormalizedPoint point, int milliseconds, PenTool tool) {
    return PenSample(PenPhase::enter, point, at(milliseconds), std::nullopt, tool);
}
// Leave and cancel carry a point and a time and nothing else.
PenSample bare(PenPhase phase, NormalizedPoint point, int milliseconds) {
    return PenSample(phase, point, at(milliseconds), std::nullopt, std::nullopt);
}
// One output is one batch for one computer, so comparing outputs also checks how samples are
// grouped, not just their order.
PencilOutput pens(std::vector<PenSample> samples, InstallationID to) {
    return PencilOutput::input(TouchInput::pen(std::move(samples)), to);
}

// Passed wherever the policy must manage without the pointer position; merely asking for it fails
// the test.
const PencilPolicy::PointerPosition noPointer = [](InstallationID) -> std::optional<NormalizedPoint> {
    ADD_FAILURE() << "the pointer position was asked for";
    return std::nullopt;
};

TEST(PencilPolicyTest, HoverAnnouncesOnceAndMovesBetweenComputers) {
    PencilPolicy policy;
    const auto first = reading(0.25, 0.5, 10);
    // The first reading over a computer is announced with an enter at the same point and time. The
    // second, below, is a hover alone.
    EXPECT_EQ(policy.hover(first, computerA, picture),
              (Outputs{pens({enter({0.25, 0.5}, 10, PenTool::pen), sample(PenPhase::hover, first)}, computerA)}));
    const auto second = reading(0.3, 0.5, 20);
    EXPECT_EQ(policy.hover(second, computerA, picture), (Outputs{pens({sample(PenPhase::hover, second)}, computerA)}));

    const auto overB = reading(0.5, 0.5, 30);
    // Computer A is left at its own last point, (0.3, 0.5), but at the time of the reading that
    // moved to B. The leave comes before B's enter, so the pencil is never on both.
    EXPECT_EQ(policy.hover(overB, computerB, picture),
              (Outputs{pens({bare(PenPhase::leave, {0.3, 0.5}, 30)}, computerA),
                       pens({enter({0.5, 0.5}, 30, PenTool::pen), sample(PenPhase::hover, overB)}, computerB)}));
    EXPECT_EQ(policy.computer(), computerB);

    // The end of a hover brings no position, so the leave uses the last one. The current computer
    // is then empty while the target stays B, and ending again sends nothing.
    EXPECT_EQ(policy.hoverEnded(at(40)), (Outputs{pens({bare(PenPhase::leave, {0.5, 0.5}, 40)}, computerB)}));
    EXPECT_EQ(policy.computer(), std::nullopt);
    EXPECT_EQ(policy.target(), computerB);
    EXPECT_EQ(policy.hoverEnded(at(50)), Outputs{});
}

TEST(PencilPolicyTest, AStrokeFromAwayToItsEnd) {
    PencilPolicy policy;
    const auto earlier = reading(0.1, 0.1, 10);
    const auto current = reading(0.2, 0.1, 12);
    // The first of the batched readings becomes the down sample and the current one a move, so the
    // stroke starts where the pencil first touched. The enter takes that earlier point too.
    EXPECT_EQ(policy.contact(TouchStage::began, {{earlier}, current}, computerA, picture),
              (Outputs{pens({enter({0.1, 0.1}, 10, PenTool::pen), sample(PenPhase::down, earlier),
                             sample(PenPhase::move, current)},
                            computerA)}));
    EXPECT_TRUE(policy.isTouching());

    // Hover readings during the stroke are ignored and leave its point alone.
    EXPECT_EQ(policy.hover(reading(0.9, 0.9, 13), computerA, picture), Outputs{});
    // A stroke on A does not move on B.
    EXPECT_EQ(policy.contact(TouchStage::moved, {{}, reading(0.5, 0.5, 14)}, computerB, picture), Outputs{});
    // An end reported for B must not finish the stroke on A; the moves below still go through.
    EXPECT_EQ(policy.contact(TouchStage::ended, {{}, reading(0.5, 0.5, 14)}, computerB, picture), Outputs{});

    const auto m1 = reading(0.3, 0.1, 16);
    const auto m2 = reading(0.4, 0.1, 18);
    EXPECT_EQ(policy.contact(TouchStage::moved, {{m1}, m2}, computerA, picture),
              (Outputs{pens({sample(PenPhase::move, m1), sample(PenPhase::move, m2)}, computerA)}));

    const auto e1 = reading(0.5, 0.1, 20);
    const auto last = reading(0.6, 0.1, 22);
    // Of the final batch the last reading is the up sample and those before it are moves. A leave
    // follows at the same point and time, so a new stroke or hover has to enter again.
    EXPECT_EQ(policy.contact(TouchStage::ended, {{e1}, last}, computerA, picture),
              (Outputs{pens({sample(PenPhase::move, e1), sample(PenPhase::up, last),
                             bare(PenPhase::leave, {0.6, 0.1}, 22)},
                            computerA)}));
    EXPECT_EQ(policy.computer(), std::nullopt);
    EXPECT_EQ(policy.target(), computerA);
    // Once the stroke has ended, a late move has nothing to continue and is dropped.
    EXPECT_EQ(policy.contact(TouchStage::moved, {{}, last}, computerA, picture), Outputs{});
}

TEST(PencilPolicyTest, ANewStrokeOnAnotherComputerWithdrawsTheFirst) {
    PencilPolicy policy;
    policy.contact(TouchStage::began, {{}, reading(0.1, 0.1, 10)}, computerA, picture);
    const auto onB = reading(0.7, 0.7, 20);
    // A gets a leave alone, without an up or cancel sample, at its last point (0.1, 0.1) and the
    // new stroke's time 20. B then starts as if the pencil had come from away.
    EXPECT_EQ(policy.contact(TouchStage::began, {{}, onB}, computerB, picture),
              (Outputs{pens({bare(PenPhase::leave, {0.1, 0.1}, 20)}, computerA),
                       pens({enter({0.7, 0.7}, 20, PenTool::pen), sample(PenPhase::down, onB)}, computerB)}));

    const auto cancelled = reading(0.8, 0.7, 30);
    // The cancel uses the point of the cancelled reading, not that of the last accepted one, and
    // the leave repeats it.
    EXPECT_EQ(policy.contact(TouchStage::cancelled, {{}, cancelled}, computerB, picture),
              (Outputs{pens({bare(PenPhase::cancel, {0.8, 0.7}, 30), bare(PenPhase::leave, {0.8, 0.7}, 30)},
                            computerB)}));
}

TEST(PencilPolicyTest, ReadingsOutsideThePictureAreClamped) {
    struct Case {
        const char* name;
        StageRect rect;
        double x;
        double y;
        NormalizedPoint expected;
    };
    // The picture spans x 100 to 300 and y 100 to 200, so x = 400 is held at 1 and y = 150 gives
    // 0.5. With zero width there is nothing to divide by, and x falls to the middle, 0.5.
    const Case cases[] = {
        {"right of the picture", picture, 400, 150, {1, 0.5}},
        {"above and left of it", picture, 0, 0, {0, 0}},
        {"a picture of zero width", StageRect{100, 100, 0, 100}, 100, 150, {0.5, 0.5}},
    };
    for (const auto& c : cases) {
        PencilPolicy policy;
        PenPose pose;
        pose.x = c.x;
        pose.y = c.y;
        const Outputs outputs = policy.hover(PenReading{pose, at(1)}, computerA, c.rect);
        // The size checks stop the test before the indexing below could run past the end.
        ASSERT_EQ(outputs.size(), 1U) << c.name;
        const auto& samples = std::get<TouchInput::Pen>(std::get<PencilOutput::Input>(outputs[0].value).input.value);
        ASSERT_EQ(samples.samples.size(), 2U) << c.name;
        // Sample 0 is the enter and sample 1 the hover made from the reading.
        EXPECT_EQ(samples.samples[1].point, c.expected) << c.name;
    }
}

TEST(PencilPolicyTest, TheEraserServesOneStroke) {
    PencilPolicy policy;
    policy.hover(reading(0.25, 0.5, 10), computerA, picture);
    // While hovering, the tool change must be announced, so the pencil leaves and enters again at
    // the same point and instant as an eraser.
    EXPECT_EQ(policy.perform(PencilAction::eraser, at(20), noPointer),
              (Outputs{pens({bare(PenPhase::leave, {0.25, 0.5}, 20), enter({0.25, 0.5}, 20, PenTool::eraser)},
                            computerA)}));
    EXPECT_EQ(policy.tool(), PenTool::eraser);

    const auto down = reading(0.25, 0.5, 30);
    // The hover has already entered as an eraser, so the stroke needs just the down sample.
    EXPECT_EQ(policy.contact(TouchStage::began, {{}, down}, computerA, picture),
              (Outputs{pens({sample(PenPhase::down, down)}, computerA)}));
    // The eraser is spent when the stroke begins, not when it ends: the policy already reports the
    // pen although this stroke was announced as an eraser.
    EXPECT_EQ(policy.tool(), PenTool::pen);
    policy.contact(TouchStage::ended, {{}, reading(0.3, 0.5, 40)}, computerA, picture);

    const auto next = reading(0.3, 0.5, 50);
    EXPECT_EQ(policy.hover(next, computerA, picture),
              (Outputs{pens({enter({0.3, 0.5}, 50, PenTool::pen), sample(PenPhase::hover, next)}, computerA)}));
}

TEST(PencilPolicyTest, SwitchingToolsReannouncesOnlyWhileHovering) {
    PencilPolicy policy;
    policy.contact(TouchStage::began, {{}, reading(0.5, 0.5, 10)}, computerA, picture);
    // During a stroke the switch is remembered but not sent, so the stroke keeps the tool it was
    // announced with.
    EXPECT_EQ(policy.perform(PencilAction::switchTool, at(20), noPointer), Outputs{});
    EXPECT_EQ(policy.latchedTool(), PenTool::eraser);
    // Switches back to the pen, so the hover below starts from a known tool.
    policy.perform(PencilAction::switchTool, at(21), noPointer);
    policy.contact(TouchStage::ended, {{}, reading(0.5, 0.5, 30)}, computerA, picture);

    policy.hover(reading(0.5, 0.5, 40), computerA, picture);
    // Hovering again, each switch now sends a leave and an enter at once, first as the eraser,
    // then as the pen.
    EXPECT_EQ(policy.perform(PencilAction::switchTool, at(50), noPointer),
              (Outputs{pens({bare(PenPhase::leave, {0.5, 0.5}, 50), enter({0.5, 0.5}, 50, PenTool::eraser)},
                            computerA)}));
    EXPECT_EQ(policy.perform(PencilAction::switchTool, at(60), noPointer),
              (Outputs{pens({bare(PenPhase::leave, {0.5, 0.5}, 60), enter({0.5, 0.5}, 60, PenTool::pen)},
                            computerA)}));

    // With the eraser armed for the next stroke the current tool is the eraser, so switching turns
    // back to the pen and the hovering pencil is announced as a pen again.
    policy.perform(PencilAction::eraser, at(70), noPointer);
    EXPECT_EQ(policy.perform(PencilAction::switchTool, at(80), noPointer),
              (Outputs{pens({bare(PenPhase::leave, {0.5, 0.5}, 80), enter({0.5, 0.5}, 80, PenTool::pen)},
                            computerA)}));
    // The switch also clears the armed eraser. If it stayed armed, the next stroke would erase
    // although the pencil has just been announced as a pen.
    EXPECT_EQ(policy.latchedTool(), PenTool::pen);
    EXPECT_FALSE(policy.eraserForNextStroke());
}

TEST(PencilPolicyTest, RightClicksWhereThePencilOrThePointerIs) {
    // A click is a press and a release at one point and one instant, in a single batch of its own.
    const auto rightClick = [](NormalizedPoint point, int milliseconds, InstallationID to) {
        return PencilOutput::input(
            TouchInput::pointer({PointerSample(PointerPhase::press, PointerButton::secondary, point, at(milliseconds)),
                                 PointerSample(PointerPhase::release, PointerButton::secondary, point,
                                               at(milliseconds))}),
            to);
    };
    int asked = 0;
    // Counts its calls through a reference, so the test can tell when the policy asked and when it
    // did not.
    const PencilPolicy::PointerPosition pointerAt = [&asked](InstallationID) -> std::optional<NormalizedPoint> {
        ++asked;
        return NormalizedPoint{0.75, 0.25};
    };

    PencilPolicy away;
    // With no computer seen yet there is no target, so nothing is clicked and the pointer position
    // is not even requested.
    EXPECT_EQ(away.perform(PencilAction::rightClick, at(1), noPointer), Outputs{});

    PencilPolicy hovering;
    hovering.hover(reading(0.25, 0.5, 10), computerA, picture);
    // A hovering pencil supplies the point itself, and noPointer would fail the test if it were
    // asked.
    EXPECT_EQ(hovering.perform(PencilAction::rightClick, at(20), noPointer),
              (Outputs{rightClick({0.25, 0.5}, 20, computerA)}));
    // The right click never merges into pen samples of the same call.
    hovering.hoverEnded(at(30));
    // The hover is over but its computer is still the target, so the click goes to A at the
    // position the callback returns.
    EXPECT_EQ(hovering.perform(PencilAction::rightClick, at(40), pointerAt),
              (Outputs{rightClick({0.75, 0.25}, 40, computerA)}));
    EXPECT_EQ(asked, 1);

    PencilPolicy touching;
    touching.contact(TouchStage::began, {{}, reading(0.1, 0.1, 10)}, computerB, picture);
    // During a stroke the click lands at the pointer, (0.75, 0.25), and not under the pencil at
    // (0.1, 0.1).
    EXPECT_EQ(touching.perform(PencilAction::rightClick, at(20), pointerAt),
              (Outputs{rightClick({0.75, 0.25}, 20, computerB)}));
    EXPECT_EQ(asked, 2);
    const PencilPolicy::PointerPosition nowhere = [](InstallationID) { return std::optional<NormalizedPoint>(); };
    // Without a pointer position there is no click; the stroke's own point does not step in.
    EXPECT_EQ(touching.perform(PencilAction::rightClick, at(30), nowhere), Outputs{});
}

TEST(PencilPolicyTest, ControlsOffAndRelease) {
    PencilPolicy policy;
    // Opening the controls needs no computer and sends no input, so it works both here and in the
    // middle of a stroke below.
    EXPECT_EQ(policy.perform(PencilAction::showControls, at(1), noPointer), (Outputs{PencilOutput::openControls()}));
    EXPECT_EQ(policy.perform(PencilAction::off, at(1), noPointer), Outputs{});
    EXPECT_EQ(policy.release(at(2)), Outputs{});

    policy.contact(TouchStage::began, {{}, reading(0.5, 0.5, 10)}, computerA, picture);
    EXPECT_EQ(policy.perform(PencilAction::showControls, at(11), noPointer), (Outputs{PencilOutput::openControls()}));
    policy.perform(PencilAction::eraser, at(12), noPointer);
    // Releasing in mid-stroke cancels first and then leaves, both at the last point with the
    // release's time.
    EXPECT_EQ(policy.release(at(20)),
              (Outputs{pens({bare(PenPhase::cancel, {0.5, 0.5}, 20), bare(PenPhase::leave, {0.5, 0.5}, 20)},
                            computerA)}));
    EXPECT_EQ(policy.computer(), std::nullopt);
    EXPECT_EQ(policy.target(), computerA);
    // Release withdraws the pencil but keeps the target and the armed eraser, which is still
    // waiting for its stroke.
    EXPECT_TRUE(policy.eraserForNextStroke());

    policy.hover(reading(0.5, 0.5, 30), computerA, picture);
    // A hover has no stroke to cancel, so the leave goes out alone.
    EXPECT_EQ(policy.release(at(40)), (Outputs{pens({bare(PenPhase::leave, {0.5, 0.5}, 40)}, computerA)}));
}

TEST(PencilPolicyTest, GesturesToActions) {
    // One gesture with the settings it is looked up in. Both gestures are configured in each case,
    // so picking the wrong one shows wherever their actions differ.
    struct Case {
        const char* name;
        PencilGesture gesture;
        bool pencilControlsMac;
        PencilAction doubleTap;
        PencilAction squeeze;
        bool plainPencil;
        PencilAction expected;
    };
    // The configured action passes through two filters. A plain pencil turns the eraser to off
    // even with computer control on. Without computer control a right click becomes off, while
    // opening the controls still works.
    const Case cases[] = {
        {"double-tap as configured", PencilGesture::doubleTap, true, PencilAction::eraser, PencilAction::showControls,
         false, PencilAction::eraser},
        {"a plain pencil", PencilGesture::doubleTap, true, PencilAction::eraser, PencilAction::showControls, true,
         PencilAction::off},
        {"controls stay without computer control", PencilGesture::squeeze, false, PencilAction::eraser,
         PencilAction::showControls, false, PencilAction::showControls},
        {"a right click needs computer control", PencilGesture::squeeze, false, PencilAction::eraser,
         PencilAction::rightClick, false, PencilAction::off},
        {"squeeze as configured", PencilGesture::squeeze, true, PencilAction::eraser, PencilAction::rightClick, false,
         PencilAction::rightClick},
    };
    for (const auto& c : cases) {
        DeviceSettings settings;
        settings.pencilControlsMac = c.pencilControlsMac;
        settings.doubleTap = c.doubleTap;
        settings.squeeze = c.squeeze;
        EXPECT_EQ(pencilGestureAction(c.gesture, settings, c.plainPencil), c.expected) << c.name;
    }
    // Tokens are matched with their case, so a capital letter gives an empty result.
    EXPECT_EQ(fromToken<PencilGesture>("squeeze"), PencilGesture::squeeze);
    EXPECT_EQ(fromToken<PencilGesture>("Squeeze"), std::nullopt);
}

} // namespace
} // namespace ov::pencil_policy_test
