#include "wire/control/DesktopMessages.h"

#include "wire/control/InputReading.h"
#include "wire/text/FieldReader.h"
#include "wire/text/ObjectFields.h"

namespace ov::wire {
namespace {

enum class DesktopEventKind : std::uint8_t { move, down, up, scroll, keyDown, keyUp };

}  // namespace

template <>
struct WireTokenTable<DesktopEventKind> {
    using E = DesktopEventKind;
    static constexpr std::array<std::pair<E, std::string_view>, 6> entries{
        {{E::move, "move"}, {E::down, "down"}, {E::up, "up"}, {E::scroll, "scroll"}, {E::keyDown, "keyDown"},
         {E::keyUp, "keyUp"}}};
};

void DesktopControlRequest::write(ObjectFields& fields) const { fields.boolean("active", active); }

DesktopControlRequest DesktopControlRequest::read(FieldReader& reader) { return {reader.boolean("active")}; }

void DesktopControlState::write(ObjectFields& fields) const {
    fields.token("state", state);
    if (state == WireDesktopControlState::off) {
        fields.tokenIfPresent("ended", ended);
    }
}

DesktopControlState DesktopControlState::read(FieldReader& reader) {
    const auto state = reader.optionalToken<WireDesktopControlState>("state", WireDesktopControlState::off);
    if (!state) {
        reader.fail(FieldFault::missing, "state");
    }
    if (*state != WireDesktopControlState::off) {
        // "ended" is left unread, so a reason sent with another state is reported as ignored.
        return DesktopControlState(*state);
    }
    return DesktopControlState(*state, reader.optionalToken<WireDesktopControlEnd>("ended"));
}

void WireDesktopSample::write(ObjectFields& fields) const {
    std::visit(
        [&fields](const auto& e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, Move>) {
                fields.token("event", DesktopEventKind::move);
                fields.integer("dx", e.dx);
                fields.integer("dy", e.dy);
            } else if constexpr (std::is_same_v<T, Down> || std::is_same_v<T, Up>) {
                fields.token("event", std::is_same_v<T, Down> ? DesktopEventKind::down : DesktopEventKind::up);
                fields.token("button", e.button);
            } else if constexpr (std::is_same_v<T, Scroll>) {
                fields.token("event", DesktopEventKind::scroll);
                fields.token("unit", e.unit);
                fields.integer("dx", e.dx);
                fields.integer("dy", e.dy);
                fields.tokenIfPresent("phase", e.phase);
                if (e.momentum != WireMomentumPhase::none) {
                    fields.token("momentum", e.momentum);
                }
            } else {
                fields.token("event", std::is_same_v<T, KeyDown> ? DesktopEventKind::keyDown : DesktopEventKind::keyUp);
                fields.integer("usage", e.usage);
                WireKeySample::write(e.modifiers, fields);
            }
        },
        value);
}

std::optional<WireDesktopSample> WireDesktopSample::read(FieldReader& reader) {
    const auto event = reader.knownToken<DesktopEventKind>("event");
    if (!event) {
        return std::nullopt;
    }
    switch (*event) {
        case DesktopEventKind::move: {
            const auto dx = requiredClamped(reader, "dx", deltas);
            const auto dy = requiredClamped(reader, "dy", deltas);
            return WireDesktopSample{Move{dx, dy}};
        }
        case DesktopEventKind::down:
        case DesktopEventKind::up: {
            const auto button = reader.knownToken<WireMouseButton>("button");
            if (!button) {
                return std::nullopt;
            }
            return *event == DesktopEventKind::down ? WireDesktopSample{Down{*button}} : WireDesktopSample{Up{*button}};
        }
        case DesktopEventKind::scroll: {
            const auto unit = reader.knownToken<WireScrollUnit>("unit");
            if (!unit) {
                return std::nullopt;
            }
            Scroll scroll;
            scroll.unit = *unit;
            scroll.dx = requiredClamped(reader, "dx", deltas);
            scroll.dy = requiredClamped(reader, "dy", deltas);
            scroll.phase = reader.optionalToken<WireGesturePhase>("phase");
            scroll.momentum = reader.optionalToken<WireMomentumPhase>("momentum", WireMomentumPhase::none)
                                  .value_or(WireMomentumPhase::none);
            return WireDesktopSample{scroll};
        }
        case DesktopEventKind::keyDown:
        case DesktopEventKind::keyUp: {
            const auto usage = reader.integer<std::uint16_t>("usage", 1, 65535);
            const auto modifiers = WireKeySample::readModifiers(reader);
            return *event == DesktopEventKind::keyDown ? WireDesktopSample{KeyDown{usage, modifiers}}
                                                       : WireDesktopSample{KeyUp{usage, modifiers}};
        }
    }
    return std::nullopt;
}

void DesktopInput::write(ObjectFields& fields) const {
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto* down = std::get_if<WireDesktopSample::KeyDown>(&samples[i].value);
        const auto* up = std::get_if<WireDesktopSample::KeyUp>(&samples[i].value);
        if ((down != nullptr && down->usage == 0) || (up != nullptr && up->usage == 0)) {
            refuseSample(kind, i, "usage");
        }
    }
    writeBatch(fields, kind, samples, [](ObjectFields& inner, const WireDesktopSample& s) { s.write(inner); });
}

DesktopInput DesktopInput::read(FieldReader& reader) {
    return {reader.samples<WireDesktopSample>([](FieldReader& inner) { return WireDesktopSample::read(inner); })};
}

}  // namespace ov::wire
