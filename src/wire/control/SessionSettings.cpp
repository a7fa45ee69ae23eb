/*
 * Turns a computer's session setup into one object and back. The core switches and the level are
 * always written and required on reading; the rest is left out when empty or false, and read
 * restores the same empty or false value from its absence. The two lists of per-level entries
 * share one tolerant reader, which drops elements it cannot interpret instead of failing the
 * message.
 */
#include "wire/control/SessionSettings.h"

#include "wire/control/ControlReading.h"
#include "wire/text/ObjectFields.h"

namespace ov::wire {

namespace {

/// Reads an array of {"level", second} objects: an element whose level or second token is
/// unknown is dropped (reported by its element path); a known level without the second
/// member fails.
template <class T, class E>
std::vector<T> levelEntries(FieldReader& reader, std::string_view key, std::string_view second,
                            std::size_t maximumCount, E T::*member) {
    // The count limit applies to the array as received, before unknown elements are dropped.
    const auto* elements = reader.optionalArray(key, maximumCount);
    // An absent list is the normal form of an empty one, since write omits empty lists.
    if (elements == nullptr) {
        return {};
    }
    return reader.objects<T>(*elements, key, [&](FieldReader& inner) -> std::optional<T> {
        // The level is read first: if it is unknown the element is dropped without looking at the
        // second member, so its absence there does not fail.
        const auto level = inner.knownToken<WireQualityLevel>("level");
        if (!level) {
            return std::nullopt;
        }
        const auto value = inner.knownToken<E>(second);
        if (!value) {
            return std::nullopt;
        }
        T entry;
        entry.level = *level;
        // The member pointer lets one function fill either reason or note.
        entry.*member = *value;
        return entry;
    });
}

}  // namespace

void SessionSettings::write(ObjectFields& fields) const {
    fields.token("input", input);
    fields.boolean("sound", sound);
    fields.boolean("microphone", microphone);
    fields.boolean("camera", camera);
    fields.token("level", level);
    fields.tokenIfPresent("recommended", recommended);
    // The test guards the dereference inside the callback.
    if (lastTest) {
        fields.object("lastTest", [&](ObjectFields& inner) { lastTest->write(inner); });
    }
    if (!unavailable.empty()) {
        fields.objects("unavailable", unavailable, [](ObjectFields& inner, const WireLevelRestriction& r) {
            inner.token("level", r.level);
            inner.token("reason", r.reason);
        });
    }
    if (!notes.empty()) {
        fields.objects("notes", notes, [](ObjectFields& inner, const WireLevelNote& n) {
            inner.token("level", n.level);
            inner.token("note", n.note);
        });
    }
    // Only true is ever sent for this switch and the next.
    if (keyboard) {
        fields.boolean("keyboard", true);
    }
    if (plainPencil) {
        fields.boolean("plainPencil", true);
    }
}

SessionSettings SessionSettings::read(FieldReader& reader) {
    SessionSettings body;
    // An unknown readiness reads as needsPermission, so input is not taken to be ready by mistake.
    body.input = requiredTokenOr(reader, "input", WireInputReadiness::needsPermission);
    body.sound = reader.boolean("sound");
    body.microphone = reader.boolean("microphone");
    body.camera = reader.boolean("camera");
    // No fallback is given here, unlike for input.
    body.level = reader.token<WireQualityLevel>("level");
    body.recommended = reader.optionalTokenRefusingUnknown<WireQualityLevel>("recommended");
    body.lastTest = reader.optionalNested("lastTest", [](FieldReader& inner) { return WireSpeedTestSummary::read(inner); });
    // The result may be shorter than the received array: of two elements, one with an unknown
    // reason, one remains.
    body.unavailable = levelEntries(reader, "unavailable", "reason", maximumRestrictions, &WireLevelRestriction::reason);
    body.notes = levelEntries(reader, "notes", "note", maximumNotes, &WireLevelNote::note);
    body.keyboard = reader.optionalBool("keyboard").value_or(false);
    body.plainPencil = reader.optionalBool("plainPencil").value_or(false);
    return body;
}

}  // namespace ov::wire
