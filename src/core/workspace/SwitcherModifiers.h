#pragma once

#include "core/common/EnumTokens.h"
#include "core/workspace/ShortcutKey.h"
#include "core/workspace/ShortcutModifiers.h"

#include <concepts>
#include <cstdint>
#include <functional>
#include <string>

namespace ov {

/// What the window switcher's held modifiers collide with.
enum class SwitcherModifierVerdict : std::uint8_t {
    allowed,
    needsModifier,
    holdsShift,
    appSwitcher,
    tabs,
    voiceOver,
    forceQuit,
};
template <> struct EnumTokens<SwitcherModifierVerdict> {
    static constexpr std::array<std::string_view, 7> tokens{
        "allowed", "needsModifier", "holdsShift", "appSwitcher", "tabs", "voiceOver", "forceQuit",
    };
};
SwitcherModifierVerdict switcherModifierVerdict(std::int64_t rawModifiers) noexcept;

/// The modifiers held for the window switcher: the same four bits as `ShortcutModifiers`, judged
/// by the switcher's own collision rules.
class SwitcherModifiers {
public:
    constexpr SwitcherModifiers() noexcept = default;
    constexpr explicit SwitcherModifiers(std::int64_t rawValue) noexcept : rawValue_(rawValue) {}
    constexpr explicit SwitcherModifiers(ShortcutModifiers modifiers) noexcept
        : rawValue_(modifiers.rawValue()) {}

    static const SwitcherModifiers defaultValue; ///< option

    constexpr std::int64_t rawValue() const noexcept { return rawValue_; }
    constexpr ShortcutModifiers shortcutModifiers() const noexcept {
        return ShortcutModifiers(rawValue_);
    }
    constexpr bool contains(ShortcutModifiers member) const noexcept {
        return shortcutModifiers().contains(member);
    }

    SwitcherModifierVerdict verdict() const noexcept { return switcherModifierVerdict(rawValue_); }
    bool isValidSettingValue() const noexcept {
        return verdict() == SwitcherModifierVerdict::allowed;
    }
    std::string token() const { return shortcutModifiers().token(); }

    constexpr bool operator==(const SwitcherModifiers&) const noexcept = default;

private:
    std::int64_t rawValue_ = 0;
};
inline constexpr SwitcherModifiers SwitcherModifiers::defaultValue{ShortcutModifiers::optionBit};

/// Stored as the raw integer.
void to_json(nlohmann::json& json, SwitcherModifiers value);
void from_json(const nlohmann::json& json, SwitcherModifiers& value);

/// A setting value that holds hot-key modifiers: it gives its bits as shortcut modifiers.
template <class T>
concept HotKeyModifierSetting = requires(const T& value) {
    { value.shortcutModifiers() } -> std::same_as<ShortcutModifiers>;
};
static_assert(HotKeyModifierSetting<ShortcutModifiers> && HotKeyModifierSetting<SwitcherModifiers>);

/// One step of the window switcher; both go with the tab key.
enum class SwitcherStep : std::uint8_t { next, previous };
template <> struct EnumTokens<SwitcherStep> {
    static constexpr std::array<std::string_view, 2> tokens{"next", "previous"};
};
constexpr ShortcutKey key(SwitcherStep) noexcept {
    return ShortcutKey::tab;
}

/// How one use of the window switcher ended.
enum class WindowSwitcherOutcome : std::uint8_t { switched, quickSwitched, cancelled, failed };
template <> struct EnumTokens<WindowSwitcherOutcome> {
    static constexpr std::array<std::string_view, 4> tokens{"switched", "quickSwitched",
                                                            "cancelled", "failed"};
};

} // namespace ov

template <> struct std::hash<ov::SwitcherModifiers> {
    std::size_t operator()(ov::SwitcherModifiers v) const noexcept {
        return std::hash<std::int64_t>{}(v.rawValue());
    }
};
