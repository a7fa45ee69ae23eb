/*
 * Converts modifier sets to and from their tokens and decides which sets collide with system
 * shortcuts. Window shortcuts and the window switcher have separate rules, both keyed on the raw
 * value, where control is 1, option 2, shift 4 and command 8. The JSON functions carry that raw
 * integer without judging it; the verdicts do so afterwards through isValidSettingValue.
 */
#include "core/workspace/ShortcutModifiers.h"

#include "core/common/StoredForm.h"
#include "core/workspace/SwitcherModifiers.h"

#include <bit>

namespace ov {

namespace {

// Must keep the order of ShortcutModifiers::ordered, since token and fromToken pair the two by
// index.
constexpr std::array<std::string_view, 4> memberNames{"control", "option", "shift", "command"};
constexpr std::int64_t memberBits = 15;

} // namespace

int ShortcutModifiers::count() const noexcept {
    // The mask drops bits above the four members, so 27 (16 + 11) counts 3. The cast is needed
    // because std::popcount takes only unsigned types.
    return std::popcount(static_cast<std::uint64_t>(rawValue_ & memberBits));
}

std::string ShortcutModifiers::token() const {
    std::string result;
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        if (contains(ordered[i])) {
            if (!result.empty()) {
                result += '_';
            }
            result += memberNames[i];
        }
    }
    return result;
}

std::optional<ShortcutModifiers> ShortcutModifiers::fromToken(std::string_view token) {
    // Handled before the split, which would see one empty part and refuse it as unnamed.
    if (token.empty()) {
        return ShortcutModifiers();
    }
    ShortcutModifiers candidate;
    std::size_t start = 0;
    while (true) {
        auto end = token.find('_', start);
        auto part = token.substr(start, end == std::string_view::npos ? std::string_view::npos
                                                                      : end - start);
        bool named = false;
        for (std::size_t i = 0; i < memberNames.size(); ++i) {
            if (part == memberNames[i]) {
                // A repeated name, as in "control_control", is refused.
                if (candidate.contains(ordered[i])) {
                    return std::nullopt;
                }
                candidate.insert(ordered[i]);
                named = true;
                break;
            }
        }
        // Also catches the empty part left by a doubled or trailing underscore.
        if (!named) {
            return std::nullopt;
        }
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    // Refuses names in another order: "command_control" builds 9, whose token is
    // "control_command".
    if (candidate.token() != token) {
        return std::nullopt;
    }
    return candidate;
}

ShortcutModifierVerdict shortcutModifierVerdict(ShortcutModifiers modifiers,
                                                bool keysContainDigit) noexcept {
    using V = ShortcutModifierVerdict;
    // The system shortcuts that these combinations would shadow.
    switch (modifiers.rawValue()) {
    // Control alone collides either way; the digit flag only picks which system shortcut is
    // reported.
    case 1:
        return keysContainDigit ? V::desktopSwitch : V::missionControl;
    case 3:
    case 7:
        return keysContainDigit ? V::voiceOverCommands : V::voiceOver;
    // Option with shift collides only without digits. With them it goes on to the count below,
    // which is 2, and is allowed.
    case 6:
        if (!keysContainDigit) {
            return V::textEditing;
        }
        break;
    case 8:
    case 12:
        return keysContainDigit ? V::appShortcuts : V::textEditing;
    default:
        break;
    }
    // Of the sets made from the four members, the empty set, option alone and shift alone end
    // here; control alone and command alone have already returned.
    if (modifiers.count() < 2 &&
        (keysContainDigit || !modifiers.contains(ShortcutModifiers::command))) {
        return V::needsMoreModifiers;
    }
    return V::allowed;
}

ShortcutModifierVerdict shortcutModifierVerdict(ShortcutModifiers modifiers,
                                                std::initializer_list<ShortcutKey> keys) noexcept {
    bool digit = false;
    for (auto key : keys) {
        // One digit key puts the whole list under the digit rules; an empty list counts as having
        // none.
        digit = digit || isDigit(key);
    }
    return shortcutModifierVerdict(modifiers, digit);
}

bool ShortcutModifiers::isValidSettingValue() const noexcept {
    // One allowed use is enough: 6 is refused with arrows but allowed with digits, so it is valid,
    // while 3 fails both.
    return shortcutModifierVerdict(*this, false) == ShortcutModifierVerdict::allowed ||
           shortcutModifierVerdict(*this, true) == ShortcutModifierVerdict::allowed;
}

SwitcherModifierVerdict switcherModifierVerdict(std::int64_t raw) noexcept {
    using V = SwitcherModifierVerdict;
    // Tested first, so 4 to 7 and 12 to 15 do not reach the switch, which lists only sets without
    // shift.
    if ((raw & ShortcutModifiers::shiftBit) != 0) {
        return V::holdsShift;
    }
    switch (raw) {
    case 0:
        return V::needsModifier;
    case 1:
        return V::tabs;
    case 2:
        return V::allowed;
    case 3:
        return V::voiceOver;
    case 8:
        return V::appSwitcher;
    case 9:
        return V::allowed;
    case 10:
        return V::forceQuit;
    default:
        break;
    }
    // Every other combination of the four members without shift (11 and up) is free. Negative
    // raw values lie outside the rule and are refused.
    return raw > 10 ? V::allowed : V::needsModifier;
}

void to_json(nlohmann::json& json, ShortcutModifiers value) {
    json = value.rawValue();
}

void from_json(const nlohmann::json& json, ShortcutModifiers& value) {
    // Takes the integer whole, so bits above the four members survive a read and a write.
    value = ShortcutModifiers(stored::readInt64(json));
}

void to_json(nlohmann::json& json, SwitcherModifiers value) {
    json = value.rawValue();
}

void from_json(const nlohmann::json& json, SwitcherModifiers& value) {
    value = SwitcherModifiers(stored::readInt64(json));
}

} // namespace ov
