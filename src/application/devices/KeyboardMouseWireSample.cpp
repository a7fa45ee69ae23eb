/*
 * Translates one keyboard or mouse sample into the form that goes over the wire.
 * `wireKeyboardMouseSample` is the way in: it converts the event, then the modifiers, then the
 * time if a clock offset is known. Fractions become whole millionths within fixed limits, and
 * enumerations are mapped name by name, so the two sides need not share numeric values. The
 * functions hold no state and depend only on their arguments.
 */
#include "application/devices/KeyboardMouseWireSample.h"

#include "wire/control/TouchInputUnits.h"

#include <cmath>
#include <cstdint>
#include <type_traits>

namespace ov {

namespace {

/// A fraction in millionths, rounded half away from zero and clamped into the range.
std::int32_t millionthsWithin(double fraction, std::int32_t lower, std::int32_t upper) {
    // NaN fails both comparisons below and would reach the cast, where converting it to an integer
    // is undefined, so it becomes 0 here.
    if (std::isnan(fraction)) {
        return 0;
    }
    // With limits 0 and 1,000,000, 0.25 gives 250,000 and 1.2 gives 1,000,000. The limits are
    // applied while the value is still a double, so infinities and huge values never reach the
    // integer cast.
    const double scaled = std::round(fraction * 1'000'000.0);
    if (scaled <= static_cast<double>(lower)) {
        return lower;
    }
    if (scaled >= static_cast<double>(upper)) {
        return upper;
    }
    return static_cast<std::int32_t>(scaled);
}

wire::WireGesturePhase wirePhase(GesturePhase phase) {
    switch (phase) {
    case GesturePhase::began:
        return wire::WireGesturePhase::began;
    case GesturePhase::changed:
        return wire::WireGesturePhase::changed;
    case GesturePhase::ended:
        return wire::WireGesturePhase::ended;
    case GesturePhase::cancelled:
        return wire::WireGesturePhase::cancelled;
    }
    // A value outside the enumerators goes out as a cancelled gesture, not as one that continues.
    return wire::WireGesturePhase::cancelled;
}

wire::WireMomentumPhase wireMomentum(MomentumPhase phase) {
    switch (phase) {
    case MomentumPhase::none:
        return wire::WireMomentumPhase::none;
    case MomentumPhase::began:
        return wire::WireMomentumPhase::began;
    case MomentumPhase::changed:
        return wire::WireMomentumPhase::changed;
    case MomentumPhase::ended:
        return wire::WireMomentumPhase::ended;
    }
    return wire::WireMomentumPhase::none;
}

wire::WireMouseButton wireButton(DesktopPointerButton button) {
    switch (button) {
    case DesktopPointerButton::left:
        return wire::WireMouseButton::left;
    case DesktopPointerButton::right:
        return wire::WireMouseButton::right;
    case DesktopPointerButton::middle:
        return wire::WireMouseButton::middle;
    case DesktopPointerButton::back:
        return wire::WireMouseButton::back;
    case DesktopPointerButton::forward:
        return wire::WireMouseButton::forward;
    }
    return wire::WireMouseButton::left;
}

// Builds the set flag by flag. A modifier not listed in the pairs is dropped, so a new one needs
// its own pair to reach the other computer.
wire::WireKeyModifiers wireModifiers(KeyModifiers modifiers) {
    wire::WireKeyModifiers result;
    const std::pair<KeyModifiers, wire::WireKeyModifier> pairs[] = {
        {KeyModifiers::shift, wire::WireKeyModifier::shift},
        {KeyModifiers::control, wire::WireKeyModifier::control},
        {KeyModifiers::option, wire::WireKeyModifier::option},
        {KeyModifiers::command, wire::WireKeyModifier::command},
        {KeyModifiers::capsLock, wire::WireKeyModifier::capsLock},
    };
    for (const auto& [flag, wireFlag] : pairs) {
        if (modifiers.contains(flag)) {
            result.insert(wireFlag);
        }
    }
    return result;
}

wire::WireKeyboardMouseEvent wireEvent(const KeyboardMouseEvent& event) {
    using E = KeyboardMouseEvent;
    using W = wire::WireKeyboardMouseEvent;
    constexpr auto fractions = wire::TouchInputUnits::signedFractions;
    constexpr auto deltas = wire::WireDesktopSample::deltas;
    // Each alternative has different members, so the choice is made at compile time and only the
    // matching branch is compiled for each type.
    return std::visit(
        [&](const auto& c) -> W {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, E::Point>) {
                // The casts to unsigned keep the value because the lower limit is 0. A point at x
                // 0.5 is sent as 500,000, and one left of the picture as 0.
                return W{W::Point{wire::WirePicturePoint{
                    static_cast<std::uint32_t>(millionthsWithin(c.point.x, 0, 1'000'000)),
                    static_cast<std::uint32_t>(millionthsWithin(c.point.y, 0, 1'000'000))}}};
            } else if constexpr (std::is_same_v<C, E::Move>) {
                // Moves are differences and may be negative, so they use the signed limits for
                // deltas and not the picture's 0 to 1,000,000.
                return W{W::Move{millionthsWithin(c.delta.dx, deltas.lower, deltas.upper),
                                 millionthsWithin(c.delta.dy, deltas.lower, deltas.upper)}};
            } else if constexpr (std::is_same_v<C, E::ButtonDown>) {
                return W{W::Down{wireButton(c.button)}};
            } else if constexpr (std::is_same_v<C, E::ButtonUp>) {
                return W{W::Up{wireButton(c.button)}};
            } else if constexpr (std::is_same_v<C, E::Scroll>) {
                // The distances are passed on as they are, in lines or pixels, not in millionths.
                // The phase is set only when the sample has one; any unit other than `line` is
                // sent as `pixel`.
                W::Scroll scroll;
                scroll.unit = c.scroll.unit == DesktopScrollUnit::line ? wire::WireScrollUnit::line
                                                                       : wire::WireScrollUnit::pixel;
                scroll.dx = c.scroll.dx;
                scroll.dy = c.scroll.dy;
                if (c.scroll.phase) {
                    scroll.phase = wirePhase(*c.scroll.phase);
                }
                scroll.momentum = wireMomentum(c.scroll.momentum);
                return W{scroll};
            } else if constexpr (std::is_same_v<C, E::Magnify>) {
                return W{W::Magnify{wirePhase(c.phase), millionthsWithin(c.delta, fractions.lower, fractions.upper)}};
            } else if constexpr (std::is_same_v<C, E::KeyDown>) {
                return W{W::KeyDown{c.key.rawValue}};
            } else {
                // Takes every alternative not named above, today `KeyUp`. A new alternative needs
                // its own branch: one with a `key` would silently be sent as a release, and one
                // without would not compile.
                return W{W::KeyUp{c.key.rawValue}};
            }
        },
        event.value);
}

} // namespace

wire::WireKeyboardMouseSample wireKeyboardMouseSample(const KeyboardMouseSample& sample,
                                                      std::optional<TimeSpan> clockOffset) {
    wire::WireKeyboardMouseSample result;
    result.event = wireEvent(sample.event);
    result.modifiers = wireModifiers(sample.modifiers);
    // Shifts the time by the offset, so a sample at 100 s with an offset of 5 s is stated as 105
    // s. Without an offset the time field is left as constructed, and the unshifted local time is
    // not sent in its place.
    if (clockOffset) {
        result.time = sample.time + *clockOffset;
    }
    return result;
}

} // namespace ov
