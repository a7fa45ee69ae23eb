#pragma once

#include "computer/touch/PointerSample.h"
#include "computer/touch/ScrollMomentum.h"
#include "computer/touch/ScrollSample.h"
#include "computer/touch/TouchDelivery.h"
#include "computer/touch/TouchInput.h"
#include "computer/touch/ViewMotion.h"
#include "computer/touch/ViewportPolicy.h"
#include "core/input/KeyboardMouseSample.h"
#include "core/input/NormalizedPoint.h"
#include "core/input/StageRect.h"
#include "core/session/DeviceSettings.h"
#include "core/time/MonotonicInstant.h"

#include <cstdint>
#include <map>
#include <optional>
#include <variant>
#include <vector>

namespace ov {

/// The caller's facts for one call of the gesture recogniser.
struct TouchContext {
    TouchMode mode = TouchMode::direct;
    bool holdRightClicks = false;
    /// Where the computer's picture is drawn on the stage now, at the viewer's current zoom.
    StageRect picture;
    /// The computer's pointer as last reported to the display.
    std::optional<NormalizedPoint> pointer;
    std::optional<ViewerTouch> viewer;
    /// One-finger trackpad motion moves the computer's pointer; when false, single fingers serve the viewer.
    bool movesPointer = true;

    /// The viewer's geometry, when there is a viewer and the picture and viewport allow one.
    std::optional<ViewportPolicy> zoom() const;

    bool operator==(const TouchContext&) const = default;
};

struct TouchGestureOutput {
    struct Input {
        TouchInput input;
        bool operator==(const Input&) const = default;
    };
    struct Viewer {
        ViewerAction action;
        bool operator==(const Viewer&) const = default;
    };
    struct Relative {
        KeyboardMouseEvent event;
        MonotonicInstant time;
        bool operator==(const Relative&) const = default;
    };
    struct OpenControls {
        bool operator==(const OpenControls&) const = default;
    };
    std::variant<Input, Viewer, Relative, OpenControls> value;
    bool operator==(const TouchGestureOutput&) const = default;
};

/// The outputs one call builds, in order; consecutive pointer samples share one output and
/// consecutive relative moves are summed into one, stamped with the latest time.
class TouchOutputs {
public:
    void pointer(const PointerSample& sample);
    void pointerMotion(PictureDelta delta, MonotonicInstant time);
    void viewer(ViewerAction action);
    void push(TouchGestureOutput output) { list_.push_back(std::move(output)); }
    std::vector<TouchGestureOutput> take() { return std::move(list_); }

private:
    std::vector<TouchGestureOutput> list_;
};

/// The parts of a touch gesture: its fingers, its baseline and the phases it passes through.
namespace touchgesture {

struct Finger {
    TouchLocation landing;
    TouchLocation current;
    bool operator==(const Finger&) const = default;
};
struct Baseline {
    StageVector centroid;
    double spread = 0;
    bool operator==(const Baseline&) const = default;
};
struct Undecided {
    Baseline baseline;
    bool operator==(const Undecided&) const = default;
};
struct Scrolling {
    std::vector<TouchLocation> recent;
    bool operator==(const Scrolling&) const = default;
};
struct Pinching {
    double spread = 0;
    bool operator==(const Pinching&) const = default;
};
struct Zooming {
    Baseline baseline;
    PictureViewport raw;
    bool operator==(const Zooming&) const = default;
};
struct MovingView {
    PictureViewport raw;
    StageVector last;
    std::vector<TouchLocation> recent;
    bool operator==(const MovingView&) const = default;
};
struct Over {
    bool operator==(const Over&) const = default;
};
using Fingers = std::variant<Undecided, Scrolling, Pinching, Zooming, MovingView, Over>;

struct Withheld {
    bool dragLock = false;
    bool operator==(const Withheld&) const = default;
};
struct Multi {
    Fingers fingers;
    bool operator==(const Multi&) const = default;
};
struct Pressed {
    bool operator==(const Pressed&) const = default;
};
struct Moving {
    bool operator==(const Moving&) const = default;
};
struct Ignored {
    bool operator==(const Ignored&) const = default;
};
using Phase = std::variant<Withheld, Multi, Pressed, Moving, Ignored>;

} // namespace touchgesture

/// One gesture of the touch recogniser, from the first finger down to the last finger up.
struct TouchGesture {
    using Finger = touchgesture::Finger;
    using Baseline = touchgesture::Baseline;
    using Undecided = touchgesture::Undecided;
    using Scrolling = touchgesture::Scrolling;
    using Pinching = touchgesture::Pinching;
    using Zooming = touchgesture::Zooming;
    using MovingView = touchgesture::MovingView;
    using Over = touchgesture::Over;
    using Withheld = touchgesture::Withheld;
    using Multi = touchgesture::Multi;
    using Pressed = touchgesture::Pressed;
    using Moving = touchgesture::Moving;
    using Ignored = touchgesture::Ignored;
    using Fingers = touchgesture::Fingers;
    using Phase = touchgesture::Phase;

    enum class Ending { lifted, regrouped, cancelled };

    TouchMode mode = TouchMode::direct;
    MonotonicInstant start;
    bool holdRightClicks = false;
    Phase phase;
    std::map<std::int64_t, Finger> fingers;
    std::vector<StageVector> landings;
    int mostFingers = 0;
    bool strayed = false;
    bool crossedEdge = false;
    std::optional<MonotonicInstant> edgePanned;

    /// The fingers' mean current position, and their distance when exactly two are down.
    Baseline baseline() const;
    bool isTap(MonotonicInstant endingAt) const;

    bool operator==(const TouchGesture&) const = default;
};

/// Turns the fingers on a touch display into what the shown computer receives (pointer samples with
/// presses and releases, scrolls, magnification, relative motion) and into the display's own viewer
/// actions (zoom, pan, screen switches), in direct or trackpad mode. Holds, taps, two- and
/// three-finger taps, scrolls with their coast, pinches, the zoomable viewer's pans, glides and
/// settles, pointer following and edge pan all live here as one pure value: every instant and every
/// fact about the screen comes in with the call, and the outputs go back to the caller.
struct TouchGesturePolicy {
    static constexpr TimeSpan pointerReportLag = TimeSpan::milliseconds(250L);

    using Gesture = TouchGesture;

    std::optional<Gesture> gesture;
    std::optional<ScrollMomentum> momentum;
    std::optional<ViewMotion> viewMotion;
    std::optional<TouchLocation> lastViewOnlyTap;
    bool pencilDown = false;
    std::optional<NormalizedPoint> pointer;
    std::optional<MonotonicInstant> lastPointerMotion;
    std::optional<MonotonicInstant> lastTapLift;

    std::vector<TouchGestureOutput> receive(const TouchDelivery& delivery, const TouchContext& context);
    std::vector<TouchGestureOutput> advance(MonotonicInstant now, const TouchContext& context);
    bool needsTicks() const;
    std::vector<TouchGestureOutput> pencilContact(bool down, MonotonicInstant at, const TouchContext& context);
    std::vector<TouchGestureOutput> release(MonotonicInstant at, const TouchContext& context);
    std::vector<TouchGestureOutput> jump(const PictureViewport& to, MonotonicInstant at, const TouchContext& context);

    bool operator==(const TouchGesturePolicy&) const = default;

private:
    void expireHold(MonotonicInstant now, const TouchContext& context, TouchOutputs& out);
    void land(const FingerTouch& touch, const TouchDelivery& delivery, const TouchContext& context, TouchOutputs& out);
    void endPress(Gesture& g, MonotonicInstant at, const TouchContext& context, TouchOutputs& out, PointerPhase phase);
    void interrupt(MonotonicInstant at, const TouchContext& context, TouchOutputs& out);
    void lift(const TouchDelivery& delivery, const TouchContext& context, TouchOutputs& out);

    void moveOne(const FingerTouch& touch, Gesture& g, const TouchContext& context, TouchOutputs& out);
    void applyMotion(Gesture& g, StageVector motion, MonotonicInstant at, const TouchContext& context, TouchOutputs& out);
    void moveFingers(Gesture& g, MonotonicInstant at, const TouchContext& context, TouchOutputs& out);
    void beginScroll(Gesture& g, const Gesture::Baseline& from, MonotonicInstant at, const TouchContext& context,
                     TouchOutputs& out);
    void beginPinch(Gesture& g, const Gesture::Baseline& from, MonotonicInstant at, const TouchContext& context,
                    TouchOutputs& out);
    void end(Gesture& g, MonotonicInstant at, Gesture::Ending ending, const TouchContext& context, TouchOutputs& out);
    void stopMomentum(MonotonicInstant at, TouchOutputs& out);
    void momentumStep(MonotonicInstant now, const TouchContext& context, TouchOutputs& out);

    void decideInViewer(Gesture& g, const Gesture::Baseline& from, MonotonicInstant at, const TouchContext& context,
                        TouchOutputs& out);
    void beginViewPan(Gesture& g, StageVector last, MonotonicInstant at, const TouchContext& context, TouchOutputs& out);
    void moveView(Gesture& g, MonotonicInstant at, const TouchContext& context, TouchOutputs& out);
    void noteViewOnlyTap(const Gesture& g, MonotonicInstant liftedAt, const TouchContext& context, TouchOutputs& out);

    void carryPointer(const PictureViewport& shown, MonotonicInstant at, const TouchContext& context, TouchOutputs& out);
    void advanceView(MonotonicInstant now, const TouchContext& context, TouchOutputs& out);
    void settleIfLoose(MonotonicInstant at, const TouchContext& context);
    void followPointer(const TouchContext& context, TouchOutputs& out);
    void noteEdge(Gesture& g, const TouchLocation& finger, const TouchContext& context);
    void panFromEdge(MonotonicInstant now, const TouchContext& context, TouchOutputs& out);
};

} // namespace ov
