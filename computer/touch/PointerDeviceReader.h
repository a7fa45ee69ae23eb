#pragma once

#include "computer/touch/ScrollMomentum.h"
#include "computer/touch/TouchDelivery.h"
#include "core/input/DesktopInputEvent.h"
#include "core/input/GesturePhase.h"
#include "core/input/KeyModifiers.h"
#include "core/input/LocalInput.h"

#include <optional>
#include <vector>

namespace ov {

/// Turns what a mouse or trackpad attached to a touch display does (moves with buttons held, wheel
/// steps, precise scrolls with their coast, pinches) into the same `LocalInput` records a display's
/// own keyboard and mouse produce. Keeps the buttons held between events, the running pinch's
/// magnification and the coast after a flick; every instant comes from the caller. Scroll amounts
/// are whole thousandths of their unit, bounded to ±10,000,000.
struct PointerDeviceReader {
    struct Place {
        double x = 0;
        double y = 0;
        KeyModifiers modifiers;
        bool operator==(const Place&) const = default;
    };

    static constexpr double pointsPerLine = 10.0;

    std::vector<DesktopPointerButton> held;
    std::optional<ScrollMomentum> momentum;
    std::optional<Place> coastPlace;
    double scale = 1.0;

    /// The button for a platform button number counted from 1; none beyond the five known ones.
    static std::optional<DesktopPointerButton> button(int number) noexcept;
    /// A floating amount as whole thousandths: rounded half away from zero, 0 when not finite, clamped.
    static std::int32_t thousandths(double amount) noexcept;

    /// The pointer is over the picture at `place` with exactly `buttons` held (each once).
    std::vector<LocalInput> contact(TouchStage stage, const std::vector<DesktopPointerButton>& buttons, const Place& place);
    static LocalInput wheel(double dx, double dy, const Place& place);
    std::vector<LocalInput> scroll(GesturePhase phase, double dx, double dy, const Place& place);
    /// The fingers left the trackpad at `time` with this velocity in points per second; a coast
    /// starts only from 50 points per second on, and replaces a running one silently.
    void coast(double velocityX, double velocityY, const Place& place, MonotonicInstant time);
    std::vector<LocalInput> advance(MonotonicInstant to);
    std::vector<LocalInput> stopCoasting();
    bool isCoasting() const noexcept { return momentum.has_value(); }
    /// One sample of a pinch whose magnification since it began is `scale`; the delta is bounded to ±1.
    LocalInput pinch(GesturePhase phase, double scale, const Place& place);
    void release();

    bool operator==(const PointerDeviceReader&) const = default;
};

} // namespace ov
