#pragma once

#include "core/input/KeyModifiers.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace ov {

struct KeyTyping;

/// A key as a USB HID usage on the keyboard page, so that a key means the same thing on both
/// machines whatever their keyboard layouts. Any value may be held.
struct KeyUsage {
    std::uint16_t rawValue = 0;

    constexpr KeyUsage() noexcept = default;
    constexpr explicit KeyUsage(std::uint16_t raw) noexcept : rawValue(raw) {}

    static const KeyUsage returnKey;
    static const KeyUsage deleteBackward;
    static const KeyUsage tab;
    static const KeyUsage leftControl;
    static const KeyUsage leftShift;
    static const KeyUsage capsLock;
    static const KeyUsage leftOption;
    static const KeyUsage leftCommand;
    static const KeyUsage escape;
    static const KeyUsage deleteForward;
    static const KeyUsage home;
    static const KeyUsage pageUp;
    static const KeyUsage end;
    static const KeyUsage pageDown;
    static const KeyUsage rightArrow;
    static const KeyUsage leftArrow;
    static const KeyUsage downArrow;
    static const KeyUsage upArrow;

    /// One of the eight modifier keys 0xE0 to 0xE7 (Caps Lock is not one of them).
    constexpr bool isModifierKey() const noexcept { return rawValue >= 0xE0 && rawValue <= 0xE7; }

    /// The modifier a modifier key drives (by the usage's low two bits); none for other keys.
    constexpr std::optional<KeyModifiers> modifier() const noexcept {
        if (!isModifierKey()) {
            return std::nullopt;
        }
        constexpr KeyModifiers byLowBits[4] = {KeyModifiers::control, KeyModifiers::shift, KeyModifiers::option,
                                               KeyModifiers::command};
        return byLowBits[rawValue & 3];
    }

    /// Function key F1 to F12; none for other numbers.
    static constexpr std::optional<KeyUsage> function(std::int64_t number) noexcept {
        if (number < 1 || number > 12) {
            return std::nullopt;
        }
        return KeyUsage(static_cast<std::uint16_t>(0x39 + number));
    }

    /// The key that types one character (given as UTF-8 text) on a US layout; none when no key does.
    static std::optional<KeyTyping> typing(std::string_view character);

    constexpr bool operator==(const KeyUsage&) const noexcept = default;
    constexpr auto operator<=>(const KeyUsage&) const noexcept = default;
};

inline constexpr KeyUsage KeyUsage::returnKey{0x28};
inline constexpr KeyUsage KeyUsage::deleteBackward{0x2A};
inline constexpr KeyUsage KeyUsage::tab{0x2B};
inline constexpr KeyUsage KeyUsage::leftControl{0xE0};
inline constexpr KeyUsage KeyUsage::leftShift{0xE1};
inline constexpr KeyUsage KeyUsage::capsLock{0x39};
inline constexpr KeyUsage KeyUsage::leftOption{0xE2};
inline constexpr KeyUsage KeyUsage::leftCommand{0xE3};
inline constexpr KeyUsage KeyUsage::escape{0x29};
inline constexpr KeyUsage KeyUsage::deleteForward{0x4C};
inline constexpr KeyUsage KeyUsage::home{0x4A};
inline constexpr KeyUsage KeyUsage::pageUp{0x4B};
inline constexpr KeyUsage KeyUsage::end{0x4D};
inline constexpr KeyUsage KeyUsage::pageDown{0x4E};
inline constexpr KeyUsage KeyUsage::rightArrow{0x4F};
inline constexpr KeyUsage KeyUsage::leftArrow{0x50};
inline constexpr KeyUsage KeyUsage::downArrow{0x51};
inline constexpr KeyUsage KeyUsage::upArrow{0x52};

/// The key that types a character, and whether shift is needed.
struct KeyTyping {
    KeyUsage usage;
    bool shifted = false;
    bool operator==(const KeyTyping&) const = default;
};

/// The order in which held keys are let go: keys that are not modifier keys first, then the
/// modifier keys, each group in the given order, so shortcuts never fire on release.
std::vector<KeyUsage> releaseOrder(std::span<const KeyUsage> keys);

/// The same order, visited without building a list (the router's per-event path).
template <typename Visit>
void forEachInReleaseOrder(std::span<const KeyUsage> keys, Visit&& visit) {
    for (const KeyUsage key : keys) {
        if (!key.isModifierKey()) {
            visit(key);
        }
    }
    for (const KeyUsage key : keys) {
        if (key.isModifierKey()) {
            visit(key);
        }
    }
}

} // namespace ov

template <>
struct std::hash<ov::KeyUsage> {
    std::size_t operator()(ov::KeyUsage k) const noexcept { return std::hash<std::uint16_t>{}(k.rawValue); }
};
