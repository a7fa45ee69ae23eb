/*
 * Converts mouse and trackpad activity into LocalInput records by comparing each report with the
 * state kept from the previous one. Buttons are diffed against the held set, pinches against the
 * last magnification, and a flick is stored by coast and played out by repeated calls to advance.
 * A new contact or scroll first ends a running coast, so its closing record precedes the new
 * input.
 */
#include "computer/touch/PointerDeviceReader.h"

#include <algorithm>
#include <cmath>

namespace ov {

namespace {

// Well inside the 32-bit range, so the cast in thousandths cannot overflow after clamping.
constexpr double thousandthsLimit = 10'000'000.0;

LocalInput at(const PointerDeviceReader::Place& place, LocalInput::Action action) {
    return LocalInput(action, place.x, place.y, place.modifiers);
}

LocalInput pixelScroll(const PointerDeviceReader::Place& place, double dx, double dy, std::optional<GesturePhase> phase,
                       MomentumPhase momentum) {
    return at(place, LocalInput::Scroll{DesktopScroll{DesktopScrollUnit::pixel, PointerDeviceReader::thousandths(dx),
                                                      PointerDeviceReader::thousandths(dy), phase, momentum}});
}

bool contains(const std::vector<DesktopPointerButton>& buttons, DesktopPointerButton button) {
    return std::find(buttons.begin(), buttons.end(), button) != buttons.end();
}

} // namespace

std::optional<DesktopPointerButton> PointerDeviceReader::button(int number) noexcept {
    switch (number) {
    case 1: return DesktopPointerButton::left;
    case 2: return DesktopPointerButton::right;
    case 3: return DesktopPointerButton::middle;
    case 4: return DesktopPointerButton::back;
    case 5: return DesktopPointerButton::forward;
    default: return std::nullopt;
    }
}

std::int32_t PointerDeviceReader::thousandths(double amount) noexcept {
    const double scaled = std::round(amount * 1000.0);
    // Checked before the clamp, which would let a NaN through to an undefined cast. An infinite
    // amount also gives 0, not the limit, while a finite 20,000 becomes 10,000,000.
    if (!std::isfinite(scaled)) {
        return 0;
    }
    return static_cast<std::int32_t>(std::clamp(scaled, -thousandthsLimit, thousandthsLimit));
}

// Moves first so that button changes happen at the new place, then reports releases before
// presses. With left held and right now reported, the records are moved, left up, right down, and
// right becomes the held set. An ended or cancelled stage counts as no buttons, whatever the
// caller passed.
std::vector<LocalInput> PointerDeviceReader::contact(TouchStage stage, const std::vector<DesktopPointerButton>& buttons,
                                                     const Place& place) {
    std::vector<LocalInput> out;
    const bool lifted = stage == TouchStage::ended || stage == TouchStage::cancelled;
    const std::vector<DesktopPointerButton> none;
    const auto& now = lifted ? none : buttons;
    if (stage == TouchStage::began) {
        out = stopCoasting();
    }
    out.push_back(at(place, LocalInput::Moved{}));
    std::vector<DesktopPointerButton> kept;
    for (const auto b : held) {
        if (contains(now, b)) {
            kept.push_back(b);
        } else {
            out.push_back(at(place, LocalInput::ButtonUp{b}));
        }
    }
    for (const auto b : now) {
        // Checking kept as well means a button listed twice goes down once.
        if (!contains(held, b) && !contains(kept, b)) {
            out.push_back(at(place, LocalInput::ButtonDown{b}));
            kept.push_back(b);
        }
    }
    held = std::move(kept);
    return out;
}

// Converts points to lines at ten points each: a dy of 25 is 2.5 lines, sent as 2500. Wheel steps
// carry no gesture phase and leave a coast untouched.
LocalInput PointerDeviceReader::wheel(double dx, double dy, const Place& place) {
    return at(place, LocalInput::Scroll{DesktopScroll{DesktopScrollUnit::line, thousandths(dx / pointsPerLine),
                                                      thousandths(dy / pointsPerLine), std::nullopt, MomentumPhase::none}});
}

std::vector<LocalInput> PointerDeviceReader::scroll(GesturePhase phase, double dx, double dy, const Place& place) {
    std::vector<LocalInput> out;
    if (phase == GesturePhase::began) {
        out = stopCoasting();
    }
    out.push_back(pixelScroll(place, dx, dy, phase, MomentumPhase::none));
    return out;
}

void PointerDeviceReader::coast(double velocityX, double velocityY, const Place& place, MonotonicInstant time) {
    // Points per second become points per millisecond, the unit the momentum is given. A slow
    // flick clears the momentum, so advance then yields nothing.
    const StageVector velocity{velocityX / 1000.0, velocityY / 1000.0};
    if (ScrollMomentum::speed(velocity) >= ScrollMomentum::minimumSpeed) {
        momentum = ScrollMomentum{velocity, time, false};
    } else {
        momentum.reset();
    }
    coastPlace = place;
}

std::vector<LocalInput> PointerDeviceReader::advance(MonotonicInstant to) {
    if (!momentum || !coastPlace) {
        return {};
    }
    // Taken before advancing, so the first reported step is marked began and later ones changed.
    const bool hadBegun = momentum->hasBegun;
    // Works on a copy, so the stored momentum stays as it was when there is no step to report.
    ScrollMomentum advanced = *momentum;
    const auto step = advanced.advance(to);
    if (!step) {
        return {};
    }
    std::vector<LocalInput> out;
    out.push_back(pixelScroll(*coastPlace, step->motion.x, step->motion.y, std::nullopt,
                              hadBegun ? MomentumPhase::changed : MomentumPhase::began));
    // The final motion goes out first, followed by a zero scroll marked ended. A coast that stops
    // on its first step therefore sends began, then ended.
    if (step->stopped) {
        out.push_back(pixelScroll(*coastPlace, 0, 0, std::nullopt, MomentumPhase::ended));
        momentum.reset();
    } else {
        momentum = advanced;
    }
    return out;
}

std::vector<LocalInput> PointerDeviceReader::stopCoasting() {
    std::vector<LocalInput> out;
    // A coast that has not begun is dropped without an ended record, as no began was sent for it.
    // A second call returns nothing.
    if (momentum && momentum->hasBegun && coastPlace) {
        out.push_back(pixelScroll(*coastPlace, 0, 0, std::nullopt, MomentumPhase::ended));
    }
    momentum.reset();
    return out;
}

// Turns a running magnification into steps relative to the previous sample: began at 1.2 gives
// 0.2, then 1.5 gives 0.25. A previous value of zero or less gives 0, avoiding the division.
LocalInput PointerDeviceReader::pinch(GesturePhase phase, double given, const Place& place) {
    double delta = 0;
    if (phase == GesturePhase::began) {
        scale = given;
        delta = given / 1.0 - 1.0;
    } else {
        const double previous = scale;
        scale = given;
        delta = previous > 0 ? given / previous - 1.0 : 0.0;
    }
    if (!std::isfinite(delta)) {
        delta = 0;
    }
    return at(place, LocalInput::Magnify{phase, std::clamp(delta, -1.0, 1.0)});
}

// Forgets held buttons, coast and pinch without producing records. A caller that needs button-up
// or ended records must get them from contact and stopCoasting beforehand.
void PointerDeviceReader::release() { *this = PointerDeviceReader{}; }

} // namespace ov
