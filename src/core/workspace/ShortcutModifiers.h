#pragma once

#include "core/common/EnumTokens.h"
#include "core/workspace/ShortcutKey.h"

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace ov {

/// What a combination of shortcut modifiers and keys collides with.
enum class ShortcutModifierVerdict : std::uint8_t {
    allowed,
    needsMoreModifiers,
    missionControl,
    voiceOver,
    voiceOverCommands,
    textEditing,
    desktopSwitch,
    appShortcuts,
};
template <> struct EnumTokens<ShortcutModifierVerdict> {
    static constexpr std::array<std::string_view, 8> tokens{
        "allowed",           "needsMoreModifiers", "missionControl", "voiceOver",
        "voiceOverCommands", "textEditing",        "desktopSwitch",  "appShortcuts",
    };
};

/// A set of modifier keys, one bit per key, over a signed 64-bit raw value. Bits above the four
/// members are kept (they are stored) but never counted or named.
class ShortcutModifiers {
public:
    static constexpr std::int64_t controlBit = 1;
    static constexpr std::int64_t optionBit = 2;
    static constexpr std::int64_t shiftBit = 4;
    static constexpr std::int64_t commandBit = 8;

    constexpr ShortcutModifiers() noexcept = default;
    constexpr explicit ShortcutModifiers(std::int64_t rawValue) noexcept : rawValue_(rawValue) {}

    static const ShortcutModifiers control;
    static const ShortcutModifiers option;
    static const ShortcutModifiers shift;
    static const ShortcutModifiers command;
    /// The four members in token order.
    static const std::array<ShortcutModifiers, 4> ordered;

    static const ShortcutModifiers moveWindowDefault;
    static const ShortcutModifiers snapWindowDefault;
    static const ShortcutModifiers pictureInPictureDefault;
    static const ShortcutModifiers controlDisplayDefault;
    static const ShortcutModifiers workspacesDefault;

    /// Only the canonical token of a set is accepted; the empty text is the empty set.
    static std::optional<ShortcutModifiers> fromToken(std::string_view token);

    constexpr std::int64_t rawValue() const noexcept { return rawValue_; }
    constexpr bool contains(ShortcutModifiers other) const noexcept {
        return (rawValue_ & other.rawValue_) == other.rawValue_;
    }
    constexpr bool isEmpty() const noexcept { return rawValue_ == 0; }
    constexpr ShortcutModifiers operator|(ShortcutModifiers other) const noexcept {
        return ShortcutModifiers(rawValue_ | other.rawValue_);
    }
    constexpr ShortcutModifiers operator&(ShortcutModifiers other) const noexcept {
        return ShortcutModifiers(rawValue_ & other.rawValue_);
    }
    constexpr ShortcutModifiers subtracting(ShortcutModifiers other) const noexcept {
        return ShortcutModifiers(rawValue_ & ~other.rawValue_);
    }
    constexpr ShortcutModifiers& insert(ShortcutModifiers other) noexcept {
        rawValue_ |= other.rawValue_;
        return *this;
    }
    constexpr ShortcutModifiers& remove(ShortcutModifiers other) noexcept {
        rawValue_ &= ~other.rawValue_;
        return *this;
    }

    /// How many of the four members the set holds.
    int count() const noexcept;
    /// The member names in token order joined with "_": 11 gives "control_option_command".
    std::string token() const;
    /// Valid when the set is allowed with the arrow keys or with the digit keys.
    bool isValidSettingValue() const noexcept;
    /// The bits of this set as shortcut modifiers (the hot-key setting contract).
    constexpr ShortcutModifiers shortcutModifiers() const noexcept { return *this; }

    constexpr bool operator==(const ShortcutModifiers&) const noexcept = default;

private:
    std::int64_t rawValue_ = 0;
};

inline constexpr ShortcutModifiers ShortcutModifiers::control{controlBit};
inline constexpr ShortcutModifiers ShortcutModifiers::option{optionBit};
inline constexpr ShortcutModifiers ShortcutModifiers::shift{shiftBit};
inline constexpr ShortcutModifiers ShortcutModifiers::command{commandBit};
inline constexpr std::array<ShortcutModifiers, 4> ShortcutModifiers::ordered{
    ShortcutModifiers::control, ShortcutModifiers::option, ShortcutModifiers::shift,
    ShortcutModifiers::command};
inline constexpr ShortcutModifiers ShortcutModifiers::moveWindowDefault{11};
inline constexpr ShortcutModifiers ShortcutModifiers::snapWindowDefault{13};
inline constexpr ShortcutModifiers ShortcutModifiers::pictureInPictureDefault{11};
inline constexpr ShortcutModifiers ShortcutModifiers::controlDisplayDefault{11};
inline constexpr ShortcutModifiers ShortcutModifiers::workspacesDefault{11};

/// The collision verdict of a shortcut made of `modifiers` and `keys`; digit keys select their
/// own table of system shortcuts.
ShortcutModifierVerdict shortcutModifierVerdict(ShortcutModifiers modifiers,
                                                std::initializer_list<ShortcutKey> keys) noexcept;
ShortcutModifierVerdict shortcutModifierVerdict(ShortcutModifiers modifiers,
                                                bool keysContainDigit) noexcept;

/// Stored as the raw integer.
void to_json(nlohmann::json& json, ShortcutModifiers value);
void from_json(const nlohmann::json& json, ShortcutModifiers& value);

} // namespace ov

template <> struct std::hash<ov::ShortcutModifiers> {
    std::size_t operator()(ov::ShortcutModifiers v) const noexcept {
        return std::hash<std::int64_t>{}(v.rawValue());
    }
};
