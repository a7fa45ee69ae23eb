/*
 * Reads and writes the combined keyboard and mouse input and the state message that goes with it.
 * A WireKeyboardMouseSample holds an event, its key modifiers and an optional time. Point and
 * magnify events are handled here, while move, button and scroll events borrow the wire form of
 * WireDesktopSample. The helper adopt turns a desktop sample into this form, separating the
 * modifiers from the event, and serves both split and read.
 */
#include "wire/control/KeyboardMouseMessages.h"

#include <limits>

#include "wire/control/InputReading.h"
#include "wire/text/FieldReader.h"
#include "wire/text/ObjectFields.h"

namespace ov::wire {

void KeyboardMouseState::write(ObjectFields& fields) const { fields.token("state", state); }

KeyboardMouseState KeyboardMouseState::read(FieldReader& reader) {
    // turnedOff does not stand in for an absent state: absence comes back empty and fails as
    // missing. The dereference after the check relies on fail not returning.
    const auto state = reader.optionalToken<WireKeyboardMouseState>("state", WireKeyboardMouseState::turnedOff);
    if (!state) {
        reader.fail(FieldFault::missing, "state");
    }
    return {*state};
}

namespace {

/// The forwarded event of a desktop sample, with the key modifiers it carried.
void adopt(const WireDesktopSample& sample, WireKeyboardMouseEvent& event, WireKeyModifiers& modifiers) {
    using Event = WireKeyboardMouseEvent;
    std::visit(
        [&](const auto& e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, WireDesktopSample::KeyDown>) {
                // Desktop key events hold their modifiers inside the event, while here they sit
                // beside it, so the usage and the modifiers are copied to separate places.
                event.value = Event::KeyDown{e.usage};
                modifiers = e.modifiers;
            } else if constexpr (std::is_same_v<T, WireDesktopSample::KeyUp>) {
                event.value = Event::KeyUp{e.usage};
                modifiers = e.modifiers;
            } else {
                event.value = e;
                // Clears whatever the caller's variable held, so a move or scroll cannot inherit
                // modifiers from earlier use.
                modifiers = WireKeyModifiers{};
            }
        },
        sample.value);
}

}  // namespace

std::pair<WireKeyboardMouseEvent, WireKeyModifiers> WireKeyboardMouseSample::split(const WireDesktopSample& sample) {
    std::pair<WireKeyboardMouseEvent, WireKeyModifiers> result;
    adopt(sample, result.first, result.second);
    return result;
}

// Writes the event name and its own fields first, then the modifiers and time, which are common to
// all events. Key events are spelled out here instead of going through the desktop form, because
// their modifiers are written at the sample level below.
void WireKeyboardMouseSample::write(ObjectFields& fields) const {
    using Event = WireKeyboardMouseEvent;
    std::visit(
        [&fields](const auto& e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, Event::Point>) {
                fields.string("event", "point");
                e.point.write(fields);
            } else if constexpr (std::is_same_v<T, Event::Magnify>) {
                fields.string("event", "magnify");
                fields.token("phase", e.phase);
                // The value is a whole number of millionths, so a change of 0.25 goes out as
                // 250000.
                fields.integer("delta", e.deltaMillionths);
            } else if constexpr (std::is_same_v<T, Event::KeyDown>) {
                fields.string("event", "keyDown");
                fields.integer("usage", e.usage);
            } else if constexpr (std::is_same_v<T, Event::KeyUp>) {
                fields.string("event", "keyUp");
                fields.integer("usage", e.usage);
            } else {
                // Move, button and scroll events have the desktop sample's form.
                WireDesktopSample{e}.write(fields);
            }
        },
        event.value);
    WireKeySample::write(modifiers, fields);
    if (time) {
        fields.integer("time", time->nanoseconds());
    }
}

std::optional<WireKeyboardMouseSample> WireKeyboardMouseSample::read(FieldReader& reader) {
    using Event = WireKeyboardMouseEvent;
    // Read as a plain string because the accepted names come from two places: the two tested below
    // and those known to WireDesktopSample.
    const auto eventName = reader.optionalString("event", FieldReader::maximumTokenBytes);
    if (!eventName) {
        reader.fail(FieldFault::missing, "event");
    }
    WireKeyboardMouseSample sample;
    bool modifiersRead = false;
    if (*eventName == "point") {
        sample.event.value = Event::Point{WirePicturePoint::read(reader)};
    } else if (*eventName == "magnify") {
        const auto phase = reader.knownToken<WireGesturePhase>("phase");
        // A phase that is not recognised gives up this sample with an empty result instead of
        // failing the read. A missing delta does fail, and one out of range is clamped.
        if (!phase) {
            return std::nullopt;
        }
        const auto delta = requiredClamped(reader, "delta", TouchInputUnits::signedFractions);
        sample.event.value = Event::Magnify{*phase, delta};
    } else {
        // The same reader is handed on, so the desktop reader takes its fields from this very
        // object; its empty result is passed up unchanged.
        const auto desktop = WireDesktopSample::read(reader);
        if (!desktop) {
            return std::nullopt;
        }
        adopt(*desktop, sample.event, sample.modifiers);
        // Key events took "modifiers" through the desktop reader already.
        modifiersRead = std::holds_alternative<Event::KeyDown>(sample.event.value) ||
                        std::holds_alternative<Event::KeyUp>(sample.event.value);
    }
    // For move, button and scroll events adopt has left the modifiers empty, so they are read
    // here, as they are for point and magnify. For key events they have already been taken and
    // must not be read a second time.
    if (!modifiersRead) {
        sample.modifiers = WireKeySample::readModifiers(reader);
    }
    // The time may be absent, unlike in WireKeySample, where it is required.
    if (const auto time = reader.optionalInteger<std::uint64_t>("time", 0, std::numeric_limits<std::uint64_t>::max())) {
        sample.time = MonotonicInstant(*time);
    }
    return sample;
}

void KeyboardMouseInput::write(ObjectFields& fields) const {
    using Event = WireKeyboardMouseEvent;
    // Only the two key events have a usage to check. The loop runs before writeBatch, so nothing
    // has been written when a zero usage is refused.
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto* down = std::get_if<Event::KeyDown>(&samples[i].event.value);
        const auto* up = std::get_if<Event::KeyUp>(&samples[i].event.value);
        if ((down != nullptr && down->usage == 0) || (up != nullptr && up->usage == 0)) {
            refuseSample(kind, i, "usage");
        }
    }
    writeBatch(fields, kind, samples, [](ObjectFields& inner, const WireKeyboardMouseSample& s) { s.write(inner); });
}

KeyboardMouseInput KeyboardMouseInput::read(FieldReader& reader) {
    // A sample can come back empty here, unlike in KeyEvents::read, when its phase or desktop
    // event is not accepted.
    return {reader.samples<WireKeyboardMouseSample>(
        [](FieldReader& inner) { return WireKeyboardMouseSample::read(inner); })};
}

}  // namespace ov::wire
