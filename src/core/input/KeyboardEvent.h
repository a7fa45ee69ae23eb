/*
 * Models keyboard input as plain values: an event that is a key press, a key release or literal
 * text, a sample that adds its time, and a report on a focused text field. An event is built
 * through its static factories and read through value(), where the variant's active alternative
 * tells its kind. The event, sample, rectangle and report can be compared, and the specialisations
 * at the end let them serve as keys in unordered containers.
 */
#pragma once

#include "core/common/HashCombine.h"
#include "core/input/KeyModifiers.h"
#include "core/input/KeyUsage.h"
#include "core/input/NormalizedPoint.h"
#include "core/time/MonotonicInstant.h"

#include <optional>
#include <string>
#include <variant>

namespace ov {

/// A key going down or up with the modifiers in force, or text to enter literally.
class KeyboardEvent {
public:
    struct Down {
        KeyUsage key;
        KeyModifiers modifiers;
        bool operator==(const Down&) const = default;
    };
    struct Up {
        KeyUsage key;
        KeyModifiers modifiers;
        bool operator==(const Up&) const = default;
    };
    struct Text {
        std::string text;
        bool operator==(const Text&) const = default;
    };

    static KeyboardEvent down(KeyUsage key, KeyModifiers modifiers) { return KeyboardEvent(Down{key, modifiers}); }
    static KeyboardEvent up(KeyUsage key, KeyModifiers modifiers) { return KeyboardEvent(Up{key, modifiers}); }
    static KeyboardEvent text(std::string text) { return KeyboardEvent(Text{std::move(text)}); }

    const std::variant<Down, Up, Text>& value() const noexcept { return value_; }

    bool operator==(const KeyboardEvent&) const = default;

private:
    // Private, so code outside the class must go through down, up or text and thereby name the
    // kind. Declaring it also leaves the class without a default constructor.
    explicit KeyboardEvent(std::variant<Down, Up, Text> value) : value_(std::move(value)) {}
    std::variant<Down, Up, Text> value_;
};

struct KeyboardSample {
    // An event cannot be default-constructed, so a sample needs an explicit start value: empty
    // text, which names no key.
    KeyboardEvent event = KeyboardEvent::text({});
    MonotonicInstant time;
    bool operator==(const KeyboardSample&) const = default;
};

/// A rectangle of a computer's picture, in fractions of its width and height.
struct NormalizedRect {
    NormalizedPoint origin;
    double width = 0;
    double height = 0;
    bool operator==(const NormalizedRect&) const = default;
};

/// What a computer reports about the text field that has the keyboard focus on its screen.
struct TextFocusReport {
    NormalizedRect frame;
    // Having no value is distinct from holding a rectangle of zero size; equality and the hash
    // both keep the two apart.
    std::optional<NormalizedRect> caret;
    bool isSecure = false;
    bool reveals = false;
    bool operator==(const TextFocusReport&) const = default;
};

} // namespace ov

template <>
struct std::hash<ov::KeyboardEvent> {
    std::size_t operator()(const ov::KeyboardEvent& e) const noexcept {
        // The index goes into the hash so that a press and a release of the same key with the same
        // modifiers do not feed it identical values.
        const std::size_t index = e.value().index();
        if (const auto* d = std::get_if<ov::KeyboardEvent::Down>(&e.value())) {
            return ov::hashValues(index, d->key, d->modifiers);
        }
        if (const auto* u = std::get_if<ov::KeyboardEvent::Up>(&e.value())) {
            return ov::hashValues(index, u->key, u->modifiers);
        }
        return ov::hashValues(index, std::get<ov::KeyboardEvent::Text>(e.value()).text);
    }
};
template <>
struct std::hash<ov::KeyboardSample> {
    std::size_t operator()(const ov::KeyboardSample& s) const noexcept { return ov::hashValues(s.event, s.time); }
};
template <>
struct std::hash<ov::NormalizedRect> {
    std::size_t operator()(const ov::NormalizedRect& r) const noexcept {
        return ov::hashValues(r.origin, r.width, r.height);
    }
};
template <>
struct std::hash<ov::TextFocusReport> {
    std::size_t operator()(const ov::TextFocusReport& r) const noexcept {
        // has_value() is mixed in because a missing caret is replaced by the default rectangle,
        // and would otherwise feed the hash the same values as a present caret equal to it.
        return ov::hashValues(r.frame, r.caret.has_value(), r.caret.value_or(ov::NormalizedRect{}), r.isSecure,
                              r.reveals);
    }
};
