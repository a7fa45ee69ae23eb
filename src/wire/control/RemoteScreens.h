/*
 * Defines the messages by which a computer lists its screens and a display picks one. A
 * WireRemoteScreens holds WireRemoteScreen elements and points at the shown one by id; a
 * WireRemoteScreenChoice answers with an id, a pointer-following switch or a step. Each type
 * writes itself into an ObjectFields and is rebuilt by its static read, and the token tables give
 * the enums their wire spelling.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "core/common/HashCombine.h"
#include "wire/framing/MessageKind.h"
#include "wire/text/WireToken.h"

namespace ov::wire {

class ObjectFields;
class FieldReader;

enum class WireRemoteScreenKind : std::uint8_t { builtIn, external, display };
// A cause the reader does not know becomes chosen.
enum class WireRemoteScreenCause : std::uint8_t { chosen, pointer, removed, start };

template <>
struct WireTokenTable<WireRemoteScreenKind> {
    using E = WireRemoteScreenKind;
    // These strings are the wire format: renaming an enumerator is harmless, changing its string
    // breaks exchange with peers that use the old one.
    static constexpr std::array<std::pair<E, std::string_view>, 3> entries{
        {{E::builtIn, "builtIn"}, {E::external, "external"}, {E::display, "display"}}};
};
template <>
struct WireTokenTable<WireRemoteScreenCause> {
    using E = WireRemoteScreenCause;
    static constexpr std::array<std::pair<E, std::string_view>, 4> entries{
        {{E::chosen, "chosen"}, {E::pointer, "pointer"}, {E::removed, "removed"}, {E::start, "start"}}};
};

/// One of the computer's screens that the display can show.
struct WireRemoteScreen {
    // Both name limits apply; 256 bytes is room for 64 scalars of four UTF-8 bytes each.
    static constexpr std::size_t maximumNameBytes = 256;
    static constexpr std::size_t maximumNameScalars = 64;
    // Upper bound for all four size members, whose lower bound is 1.
    static constexpr std::uint32_t maximumSide = 16384;

    // Must be unique within a list; 0 is an ordinary id.
    std::uint32_t id = 0;
    std::string name;
    std::int32_t x = 0;
    std::int32_t y = 0;
    // The zero defaults of the sizes lie below the accepted minimum of 1, so all four must be set
    // before writing.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t pixelsWide = 0;
    std::uint32_t pixelsHigh = 0;
    WireRemoteScreenKind kind = WireRemoteScreenKind::external;
    bool isMain = false;

    void write(ObjectFields& fields) const;
    static WireRemoteScreen read(FieldReader& reader);
    friend bool operator==(const WireRemoteScreen&, const WireRemoteScreen&) = default;
};

/// The computer's screens that can be shown, the one shown now, and why.
struct WireRemoteScreens {
    static constexpr MessageKind kind = MessageKind::remoteScreens;
    // A longer list has to be cut down by the sender.
    static constexpr std::size_t maximumScreens = 16;

    std::vector<WireRemoteScreen> screens;
    // The id of an element of screens, not its index: with ids 7 and 9, showing the second means
    // 9.
    std::uint32_t shown = 0;
    WireRemoteScreenCause cause = WireRemoteScreenCause::chosen;

    void write(ObjectFields& fields) const;
    /// 1 to 16 screens with unique identifiers, one of which is the shown one.
    static WireRemoteScreens read(FieldReader& reader);
    friend bool operator==(const WireRemoteScreens&, const WireRemoteScreens&) = default;
};

/// The display picks a screen, switches following the pointer, or steps through the screens.
/// On the wire exactly one member: {"id":n}, {"followsPointer":b} or {"step":-1 or 1}.
struct WireRemoteScreenChoice {
    static constexpr MessageKind kind = MessageKind::remoteScreenChoice;

    // The alternatives are separate types so that the writer can select the member to send by
    // type, and a choice can never hold two at once.
    struct Screen {
        std::uint32_t id = 0;
        friend constexpr bool operator==(const Screen&, const Screen&) = default;
    };
    struct FollowsPointer {
        bool on = false;
        friend constexpr bool operator==(const FollowsPointer&, const FollowsPointer&) = default;
    };
    // Carries no data: the type itself stands for step -1, as Next does for step 1.
    struct Previous {
        friend constexpr bool operator==(const Previous&, const Previous&) = default;
    };
    struct Next {
        friend constexpr bool operator==(const Next&, const Next&) = default;
    };
    using Choice = std::variant<Screen, FollowsPointer, Previous, Next>;

    // Defaults to the first alternative, Screen with id 0, so there is no empty state.
    Choice choice;

    // These factories spare callers from naming the variant's alternatives; read builds its
    // results through them too.
    static WireRemoteScreenChoice screen(std::uint32_t id) { return {Screen{id}}; }
    static WireRemoteScreenChoice followsPointer(bool on) { return {FollowsPointer{on}}; }
    static WireRemoteScreenChoice previous() { return {Previous{}}; }
    static WireRemoteScreenChoice next() { return {Next{}}; }

    void write(ObjectFields& fields) const;
    static WireRemoteScreenChoice read(FieldReader& reader);
    friend bool operator==(const WireRemoteScreenChoice&, const WireRemoteScreenChoice&) = default;
};

}  // namespace ov::wire

template <>
struct std::hash<ov::wire::WireRemoteScreen> {
    // Covers the same ten members as the defaulted equality, so equal screens hash alike. A member
    // added to the struct takes part in equality by itself but has to be added here by hand.
    std::size_t operator()(const ov::wire::WireRemoteScreen& s) const noexcept {
        return ov::hashValues(s.name, s.id, s.x, s.y, s.width, s.height, s.pixelsWide, s.pixelsHigh, s.kind, s.isMain);
    }
};
