#pragma once

#include "core/common/HashCombine.h"
#include "core/input/DesktopInputEvent.h"
#include "core/input/GesturePhase.h"
#include "core/input/KeyModifiers.h"
#include "core/input/KeyUsage.h"
#include "core/input/NormalizedPoint.h"
#include "core/time/MonotonicInstant.h"

#include <algorithm>
#include <cstddef>
#include <span>
#include <type_traits>
#include <utility>
#include <variant>

namespace ov {

/// One keyboard-and-mouse event addressed to a computer, in the computer's picture terms. Key
/// repeats are never sent, so key events carry no repeat flag.
struct KeyboardMouseEvent {
    struct Point {
        NormalizedPoint point;
        bool operator==(const Point&) const = default;
    };
    struct Move {
        PictureDelta delta;
        bool operator==(const Move&) const = default;
    };
    struct ButtonDown {
        DesktopPointerButton button;
        bool operator==(const ButtonDown&) const = default;
    };
    struct ButtonUp {
        DesktopPointerButton button;
        bool operator==(const ButtonUp&) const = default;
    };
    struct Scroll {
        DesktopScroll scroll;
        bool operator==(const Scroll&) const = default;
    };
    struct Magnify {
        GesturePhase phase;
        double delta = 0;
        bool operator==(const Magnify&) const = default;
    };
    struct KeyDown {
        KeyUsage key;
        bool operator==(const KeyDown&) const = default;
    };
    struct KeyUp {
        KeyUsage key;
        bool operator==(const KeyUp&) const = default;
    };
    using Value = std::variant<Point, Move, ButtonDown, ButtonUp, Scroll, Magnify, KeyDown, KeyUp>;

    Value value = Point{};

    KeyboardMouseEvent() = default;
    template <typename Case>
        requires std::is_constructible_v<Value, Case>
    KeyboardMouseEvent(Case c) : value(std::move(c)) {} // NOLINT: implicit from a case

    bool operator==(const KeyboardMouseEvent&) const = default;
};

/// One timed event for a computer; `time` is when the router made it.
struct KeyboardMouseSample {
    static constexpr std::size_t maximumPerMessage = 64;

    KeyboardMouseEvent event;
    /// The modifiers down when the event was made; empty for releases the router makes itself.
    KeyModifiers modifiers;
    MonotonicInstant time;

    /// Adds a sample to a channel's queue, merging it into the queue's last sample when both are
    /// moves (deltas summed, not clamped) or both are points (the newer wins). True when merged.
    template <typename Queue>
    static bool append(const KeyboardMouseSample& sample, Queue& queue) {
        if (!queue.empty()) {
            KeyboardMouseSample& last = queue.back();
            const auto* lastMove = std::get_if<KeyboardMouseEvent::Move>(&last.event.value);
            const auto* newMove = std::get_if<KeyboardMouseEvent::Move>(&sample.event.value);
            if (lastMove && newMove) {
                const PictureDelta sum{lastMove->delta.dx + newMove->delta.dx, lastMove->delta.dy + newMove->delta.dy};
                last = KeyboardMouseSample{KeyboardMouseEvent::Move{sum}, sample.modifiers, sample.time};
                return true;
            }
            if (std::holds_alternative<KeyboardMouseEvent::Point>(last.event.value) &&
                std::holds_alternative<KeyboardMouseEvent::Point>(sample.event.value)) {
                last = sample;
                return true;
            }
        }
        queue.push_back(sample);
        return false;
    }

    /// The samples at the front of a channel's queue that travel in its next message.
    static std::span<const KeyboardMouseSample> nextMessage(std::span<const KeyboardMouseSample> queue) noexcept {
        return queue.first(std::min(queue.size(), maximumPerMessage));
    }

    bool operator==(const KeyboardMouseSample&) const = default;
};

} // namespace ov

template <>
struct std::hash<ov::KeyboardMouseEvent> {
    std::size_t operator()(const ov::KeyboardMouseEvent& e) const noexcept {
        std::size_t seed = ov::hashValues(e.value.index());
        std::visit(
            [&seed](const auto& c) {
                using C = std::decay_t<decltype(c)>;
                if constexpr (std::is_same_v<C, ov::KeyboardMouseEvent::Point>) {
                    ov::hashInto(seed, c.point);
                } else if constexpr (std::is_same_v<C, ov::KeyboardMouseEvent::Move>) {
                    ov::hashInto(seed, c.delta);
                } else if constexpr (std::is_same_v<C, ov::KeyboardMouseEvent::ButtonDown> ||
                                     std::is_same_v<C, ov::KeyboardMouseEvent::ButtonUp>) {
                    ov::hashInto(seed, c.button);
                } else if constexpr (std::is_same_v<C, ov::KeyboardMouseEvent::Scroll>) {
                    ov::hashInto(seed, c.scroll);
                } else if constexpr (std::is_same_v<C, ov::KeyboardMouseEvent::Magnify>) {
                    ov::hashInto(seed, c.phase);
                    ov::hashInto(seed, c.delta);
                } else {
                    ov::hashInto(seed, c.key);
                }
            },
            e.value);
        return seed;
    }
};
template <>
struct std::hash<ov::KeyboardMouseSample> {
    std::size_t operator()(const ov::KeyboardMouseSample& s) const noexcept {
        return ov::hashValues(s.event, s.modifiers, s.time);
    }
};
