/*
 * Writes and reads the list of screens on offer and the choice made among them. Each read checks
 * ranges first and then the rules that span several members: unique ids, a shown id that is in the
 * list, exactly one kind of choice. The writers check none of this, so a sender has to fill the
 * structs within the limits the readers enforce. The readers also rely on fail() not returning,
 * since the code after it uses the value just tested.
 */
#include "wire/control/RemoteScreens.h"

#include <limits>
#include <unordered_set>

#include "wire/control/ControlReading.h"
#include "wire/text/ObjectFields.h"

namespace ov::wire {

namespace {

/// Unicode scalars of well-formed UTF-8 (the parser only yields well-formed strings):
/// every byte that is not a continuation byte starts one.
std::size_t scalarCount(std::string_view text) noexcept {
    std::size_t count = 0;
    for (const char c : text) {
        // Continuation bytes have the top bits 10. For the two bytes C3 A9, C3 masks to C0 and
        // counts, A9 masks to 80 and does not, giving one scalar.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++count;
        }
    }
    return count;
}

}  // namespace

void WireRemoteScreen::write(ObjectFields& fields) const {
    fields.integer("id", id);
    fields.string("name", name);
    fields.integer("x", x);
    fields.integer("y", y);
    fields.integer("width", width);
    fields.integer("height", height);
    fields.integer("pixelsWide", pixelsWide);
    fields.integer("pixelsHigh", pixelsHigh);
    fields.token("kind", kind);
    fields.boolean("isMain", isMain);
}

WireRemoteScreen WireRemoteScreen::read(FieldReader& reader) {
    constexpr auto i32Min = std::numeric_limits<std::int32_t>::min();
    constexpr auto i32Max = std::numeric_limits<std::int32_t>::max();
    WireRemoteScreen screen;
    screen.id = reader.integer<std::uint32_t>("id", 0, u32Max);
    screen.name = reader.string("name", maximumNameBytes);
    // The byte limit alone is not enough: 256 ASCII bytes fit it but are 256 scalars, four times
    // the limit.
    if (scalarCount(screen.name) > maximumNameScalars) {
        reader.fail(FieldFault::outOfRange, "name");
    }
    // Positions use the full signed range, so a screen may lie left of or above the origin.
    screen.x = reader.integer<std::int32_t>("x", i32Min, i32Max);
    screen.y = reader.integer<std::int32_t>("y", i32Min, i32Max);
    screen.width = reader.integer<std::uint32_t>("width", 1, maximumSide);
    screen.height = reader.integer<std::uint32_t>("height", 1, maximumSide);
    screen.pixelsWide = reader.integer<std::uint32_t>("pixelsWide", 1, maximumSide);
    screen.pixelsHigh = reader.integer<std::uint32_t>("pixelsHigh", 1, maximumSide);
    // An unknown kind reads as external, so a newer kind does not cost the whole list.
    screen.kind = requiredTokenOr(reader, "kind", WireRemoteScreenKind::external);
    screen.isMain = reader.boolean("isMain");
    return screen;
}

void WireRemoteScreens::write(ObjectFields& fields) const {
    fields.objects("screens", screens, [](ObjectFields& inner, const WireRemoteScreen& screen) { screen.write(inner); });
    fields.integer("shown", shown);
    fields.token("cause", cause);
}

WireRemoteScreens WireRemoteScreens::read(FieldReader& reader) {
    WireRemoteScreens body;
    const auto* elements = reader.optionalArray("screens", maximumScreens);
    // An absent array and an empty one both fail, but with different faults.
    if (elements == nullptr) {
        reader.fail(FieldFault::missing, "screens");
    }
    if (elements->empty()) {
        reader.fail(FieldFault::outOfRange, "screens");
    }
    // The callback returns a value for every element, so no screen is dropped.
    body.screens = reader.objects<WireRemoteScreen>(
        *elements, "screens", [](FieldReader& inner) { return std::optional(WireRemoteScreen::read(inner)); });
    std::unordered_set<std::uint32_t> ids;
    for (const auto& screen : body.screens) {
        // insert reports false when the id is already present, so ids 1, 2, 1 fail at the third
        // screen.
        if (!ids.insert(screen.id).second) {
            reader.fail(FieldFault::unsupported, "screens");
        }
    }
    body.shown = reader.integer<std::uint32_t>("shown", 0, u32Max);
    // Needs the complete id set, so it comes after the loop.
    if (!ids.contains(body.shown)) {
        reader.fail(FieldFault::unsupported, "shown");
    }
    body.cause = requiredTokenOr(reader, "cause", WireRemoteScreenCause::chosen);
    return body;
}

void WireRemoteScreenChoice::write(ObjectFields& fields) const {
    std::visit(
        [&](const auto& c) {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, Screen>) {
                fields.integer("id", c.id);
            } else if constexpr (std::is_same_v<C, FollowsPointer>) {
                // Written for false as well, because turning following off is also a choice.
                fields.boolean("followsPointer", c.on);
            } else if constexpr (std::is_same_v<C, Previous>) {
                fields.integer("step", std::int32_t{-1});
            } else {
                fields.integer("step", std::int32_t{1});
            }
        },
        choice);
}

WireRemoteScreenChoice WireRemoteScreenChoice::read(FieldReader& reader) {
    // All three members are read before any decision so that combinations can be refused.
    const auto id = reader.optionalInteger<std::uint32_t>("id", 0, u32Max);
    const auto step = reader.optionalInteger<std::int32_t>("step", -1, 1);
    const auto follows = reader.optionalBool("followsPointer");
    // Tests presence, not the value: {"followsPointer":false} is a valid choice and ends here.
    if (follows) {
        if (id || step) {
            reader.fail(FieldFault::unsupported, "followsPointer");
        }
        return followsPointer(*follows);
    }
    if (id) {
        // For {"id":3,"step":1} the fault names "step"; with "followsPointer" present the branch
        // above has already decided.
        if (step) {
            reader.fail(FieldFault::unsupported, "step");
        }
        return screen(*id);
    }
    if (step) {
        // The range -1 to 1 lets 0 through, and 0 has no direction.
        if (*step == 0) {
            reader.fail(FieldFault::outOfRange, "step");
        }
        return *step < 0 ? previous() : next();
    }
    // None of the three members was present; the fault names "id" to stand for them.
    reader.fail(FieldFault::missing, "id");
}

}  // namespace ov::wire
