#pragma once

#include "core/input/StageVector.h"

#include <optional>
#include <unordered_map>

namespace ov {

/// One pointing device as its raw motion is read: how its first two axes (x and y) report.
struct RawMotionDevice {
    enum class Kind {
        /// Each event carries how far the device moved (a mouse, a touchpad).
        relative,
        /// Each event carries where the device is on its axes (a tablet, a virtual machine's
        /// pointer), which span the whole screen.
        absolute,
        /// The X server's test device: its relative moves carry how far, its absolute moves where
        /// the pointer is put, with nothing in the event to tell the two apart.
        xtest,
    };
    Kind kind = Kind::relative;
    /// For `absolute`: each axis's span in the device's units, and the screen's size in pixels
    /// that span covers; a span that is not positive counts as pixels.
    double spanX = 0;
    double spanY = 0;
    double screenWidth = 0;
    double screenHeight = 0;

    bool operator==(const RawMotionDevice&) const = default;
};

/// The axis values one raw motion event carries for x and y; an axis the event leaves out is none.
struct RawAxes {
    std::optional<double> x;
    std::optional<double> y;
};

/// Turns the X server's raw motion events into the motion the person made with the devices, in
/// the screen's pixels. A raw event is made by a device's own motion, never by a program moving the
/// pointer (a warp), and it goes on when the pointer is stopped at the screen's edge.
///
/// Promises: a relative device's motion is taken as it comes; an absolute device's is the
/// difference from its own previous place (none for its first event), scaled to the screen; the
/// test device's move counts only when it reads better as a move than as a placement: the pointer,
/// read after it, lies nearer where the last read pointer would be after the move than at the event's
/// values taken as a place. A device that is not known counts as relative. Pure; not thread-safe.
class RawMotionReading {
public:
    /// The devices by their X device number; the places of absolute devices no longer listed are
    /// forgotten.
    void setDevices(std::unordered_map<int, RawMotionDevice> devices);
    /// Where the pointer is before the first event of the test device.
    void pointerIs(StageVector pointer) noexcept { pointer_ = pointer; }
    /// Whether `device` is the test device, whose events need the pointer's place to be read.
    bool needsPointer(int device) const noexcept;

    /// The motion of one raw event of `device`; `pointerAfter` is where the pointer was read after
    /// it (needed for the test device only). None when the event moved nothing.
    std::optional<StageVector> motion(int device, const RawAxes& axes, std::optional<StageVector> pointerAfter = std::nullopt);

private:
    std::optional<StageVector> absoluteMotion(int device, const RawMotionDevice& kind, const RawAxes& axes);
    std::optional<StageVector> testMotion(const RawAxes& axes, std::optional<StageVector> pointerAfter);

    std::unordered_map<int, RawMotionDevice> devices_;
    /// Each absolute device's last place on its axes.
    std::unordered_map<int, RawAxes> places_;
    /// Where the pointer was last read.
    std::optional<StageVector> pointer_;
};

} // namespace ov
