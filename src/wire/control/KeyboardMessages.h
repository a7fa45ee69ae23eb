#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/time/MonotonicInstant.h"
#include "wire/control/WirePicturePoint.h"
#include "wire/framing/MessageKind.h"
#include "wire/text/WireToken.h"

namespace ov::wire {

class ObjectFields;
class FieldReader;

enum class WireKeyModifier : std::uint8_t { shift, control, option, command, capsLock };

template <>
struct WireTokenTable<WireKeyModifier> {
    using E = WireKeyModifier;
    static constexpr std::array<std::pair<E, std::string_view>, 5> entries{
        {{E::shift, "shift"}, {E::control, "control"}, {E::option, "option"}, {E::command, "command"},
         {E::capsLock, "capsLock"}}};
};

/// An unordered set of modifiers, held as bits so a key sample never allocates for it.
struct WireKeyModifiers {
    std::uint8_t bits = 0;

    constexpr WireKeyModifiers() noexcept = default;
    constexpr WireKeyModifiers(std::initializer_list<WireKeyModifier> members) noexcept {
        for (const auto m : members) {
            insert(m);
        }
    }
    constexpr bool empty() const noexcept { return bits == 0; }
    constexpr bool contains(WireKeyModifier m) const noexcept { return (bits & bit(m)) != 0; }
    constexpr void insert(WireKeyModifier m) noexcept { bits = static_cast<std::uint8_t>(bits | bit(m)); }
    friend constexpr bool operator==(const WireKeyModifiers&, const WireKeyModifiers&) = default;

private:
    static constexpr std::uint8_t bit(WireKeyModifier m) noexcept {
        return static_cast<std::uint8_t>(1U << static_cast<unsigned>(m));
    }
};

/// A key going down or up (a USB HID keyboard usage, 1...65,535, with its modifiers), or typed text.
struct WireKeyEvent {
    struct Down {
        std::uint16_t usage = 0;
        WireKeyModifiers modifiers;
        friend constexpr bool operator==(const Down&, const Down&) = default;
    };
    struct Up {
        std::uint16_t usage = 0;
        WireKeyModifiers modifiers;
        friend constexpr bool operator==(const Up&, const Up&) = default;
    };
    struct Text {
        std::string text;
        friend bool operator==(const Text&, const Text&) = default;
    };
    std::variant<Down, Up, Text> value{Down{}};

    static WireKeyEvent down(std::uint16_t usage, WireKeyModifiers modifiers = {}) { return {Down{usage, modifiers}}; }
    static WireKeyEvent up(std::uint16_t usage, WireKeyModifiers modifiers = {}) { return {Up{usage, modifiers}}; }
    static WireKeyEvent text(std::string text) { return {Text{std::move(text)}}; }
    friend bool operator==(const WireKeyEvent&, const WireKeyEvent&) = default;
};

struct WireKeySample {
    static constexpr std::size_t maximumTextBytes = 256;

    WireKeyEvent event;
    MonotonicInstant time;

    /// Cuts a text into pieces of 1 to 256 UTF-8 bytes that never split a user-perceived
    /// character of at most 256 bytes; longer characters are cut between their scalars.
    /// Joining the pieces gives the text back.
    static std::vector<std::string> pieces(std::string_view text);

    /// "modifiers" as tokens in the fixed order shift, control, option, command, capsLock;
    /// nothing for the empty set.
    static void write(WireKeyModifiers modifiers, ObjectFields& fields);
    /// At most 16 entries; unknown entries are dropped and reported, repeats collapse, absent is empty.
    static WireKeyModifiers readModifiers(FieldReader& reader);

    void write(ObjectFields& fields) const;
    static WireKeySample read(FieldReader& reader);
    friend bool operator==(const WireKeySample&, const WireKeySample&) = default;
};

/// A batch of 1 to 64 key samples, oldest first.
struct KeyEvents {
    static constexpr MessageKind kind = MessageKind::keyEvents;
    /// The estimated body size a batch is filled up to, below the kind's 16,384-byte limit.
    static constexpr std::size_t costLimit = 16'368;

    std::vector<WireKeySample> samples;

    /// Packs samples into messages in order: long texts are cut into pieces with the same time,
    /// and each message takes at most 64 samples and at most `costLimit` of estimated bytes.
    static std::vector<KeyEvents> messages(const std::vector<WireKeySample>& samples);
    /// The estimated body bytes of one sample: 128 for a key, 6 per text byte plus 64 for a text.
    static std::size_t cost(const WireKeySample& sample) noexcept;

    void write(ObjectFields& fields) const;
    static KeyEvents read(FieldReader& reader);
    friend bool operator==(const KeyEvents&, const KeyEvents&) = default;
};

/// Whether the display's on-screen keyboard is showing.
struct KeyboardState {
    static constexpr MessageKind kind = MessageKind::keyboardState;
    bool onScreen = false;

    void write(ObjectFields& fields) const;
    static KeyboardState read(FieldReader& reader);
    friend bool operator==(const KeyboardState&, const KeyboardState&) = default;
};

/// The computer's focused text field, in picture coordinates.
struct WireFocusedField {
    WirePictureRect frame;
    std::optional<WirePictureRect> caret;
    bool isSecure = false;
    bool reveals = false;
    friend bool operator==(const WireFocusedField&, const WireFocusedField&) = default;
};

/// The focused text field, or none.
struct TextFocus {
    static constexpr MessageKind kind = MessageKind::textFocus;
    std::optional<WireFocusedField> field;

    void write(ObjectFields& fields) const;
    static TextFocus read(FieldReader& reader);
    friend bool operator==(const TextFocus&, const TextFocus&) = default;
};

enum class WireInputReadiness : std::uint8_t { ready, needsPermission };

template <>
struct WireTokenTable<WireInputReadiness> {
    using E = WireInputReadiness;
    static constexpr std::array<std::pair<E, std::string_view>, 2> entries{
        {{E::ready, "ready"}, {E::needsPermission, "needsPermission"}}};
};

}  // namespace ov::wire

template <>
struct std::hash<ov::wire::WireKeyModifiers> {
    std::size_t operator()(ov::wire::WireKeyModifiers m) const noexcept { return std::hash<std::uint8_t>{}(m.bits); }
};
