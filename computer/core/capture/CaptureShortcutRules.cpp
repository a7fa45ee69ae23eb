/*
 * Converts capture keys between names, keyboard usages and virtual key codes, and judges whether a
 * shortcut may be used. A key's name gives its usage, the usage gives its code through one table,
 * and the way back tries the names until one yields the wanted code, so both directions agree. The
 * verdict looks only at the list its caller passes; the window tools' shortcuts and the system's
 * screenshot shortcuts come from separate functions that it does not consult. No state is kept
 * between calls.
 */
#include "computer/core/capture/CaptureShortcutRules.h"

#include "core/workspace/WindowShortcuts.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <string>
#include <utility>

namespace ov::computer {

namespace {

// The least keyboard-usage to virtual-key-code table the capture keys need: the letters, the
// digits and F1 to F20.
constexpr std::array<std::pair<std::uint16_t, std::uint16_t>, 56> macKeyTable{{
    {4, 0x00},   {5, 0x0B},   {6, 0x08},   {7, 0x02},   {8, 0x0E},   {9, 0x03},   {10, 0x05},  {11, 0x04},
    {12, 0x22},  {13, 0x26},  {14, 0x28},  {15, 0x25},  {16, 0x2E},  {17, 0x2D},  {18, 0x1F},  {19, 0x23},
    {20, 0x0C},  {21, 0x0F},  {22, 0x01},  {23, 0x11},  {24, 0x20},  {25, 0x09},  {26, 0x0D},  {27, 0x07},
    {28, 0x10},  {29, 0x06},  {30, 0x12},  {31, 0x13},  {32, 0x14},  {33, 0x15},  {34, 0x17},  {35, 0x16},
    {36, 0x1A},  {37, 0x1C},  {38, 0x19},  {39, 0x1D},  {58, 0x7A},  {59, 0x78},  {60, 0x63},  {61, 0x76},
    {62, 0x60},  {63, 0x61},  {64, 0x62},  {65, 0x64},  {66, 0x65},  {67, 0x6D},  {68, 0x67},  {69, 0x6F},
    {104, 0x69}, {105, 0x6B}, {106, 0x71}, {107, 0x6A}, {108, 0x40}, {109, 0x4F}, {110, 0x50}, {111, 0x5A},
}};

// The whole text has to be a number that fits an int: "12a", empty text and an overflowing number
// give none. A minus sign is still parsed, so the caller rules out negatives itself.
std::optional<int> decimal(std::string_view text) {
    int value = 0;
    const auto* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc{} || stop != end) {
        return std::nullopt;
    }
    return value;
}

int modifierCount(ShortcutModifiers modifiers) {
    return static_cast<int>(std::ranges::count_if(ShortcutModifiers::ordered,
                                                  [&](ShortcutModifiers m) { return modifiers.contains(m); }));
}

} // namespace

std::optional<std::uint16_t> keyboardUsage(const CaptureKey& key) {
    const auto& name = key.name();
    // Function keys are settled inside this branch, so F21 ends with none instead of reaching the
    // letter and digit tests. Their usages form two runs: F1 to F12 give 58 to 69, F13 to F20 give
    // 104 to 111.
    if (const auto n = key.functionNumber()) {
        if (*n >= 1 && *n <= 12) {
            return static_cast<std::uint16_t>(*n + 57);
        }
        if (*n >= 13 && *n <= 20) {
            return static_cast<std::uint16_t>(*n + 91);
        }
        return std::nullopt;
    }
    if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z') {
        return static_cast<std::uint16_t>(4 + (name[0] - 'A'));
    }
    if (const auto n = decimal(name); n && *n >= 0) {
        // Zero follows nine in the usages, hence the rotation: 1 gives (1 + 9) % 10 + 30 = 30, 9
        // gives 38 and 0 gives 39.
        return static_cast<std::uint16_t>((*n + 9) % 10 + 30);
    }
    return std::nullopt;
}

std::optional<std::uint16_t> macKeyCode(const CaptureKey& key) {
    const auto usage = keyboardUsage(key);
    if (!usage) {
        return std::nullopt;
    }
    const auto found = std::ranges::find(macKeyTable, *usage, &std::pair<std::uint16_t, std::uint16_t>::first);
    return found == macKeyTable.end() ? std::nullopt : std::optional<std::uint16_t>(found->second);
}

std::optional<CaptureKey> captureKey(std::uint16_t code) {
    for (const auto& name : CaptureKey::names()) {
        auto key = CaptureKey::fromName(name);
        // A key without a code is an empty optional, which equals no number, so it is not mistaken
        // for A, whose code is 0.
        if (key && macKeyCode(*key) == code) {
            return key;
        }
    }
    return std::nullopt;
}

CaptureShortcutVerdict verdict(const CaptureShortcut& shortcut, const std::vector<CaptureShortcut>& among) {
    // Duplicates come first, so an F13 already in the list is reported as such and not allowed by
    // the next test.
    if (std::ranges::find(among, shortcut) != among.end()) {
        return CaptureShortcutVerdict::sameAsOther;
    }
    if (const auto n = shortcut.key.functionNumber(); n && *n >= 13 && *n <= 20) {
        return CaptureShortcutVerdict::allowed;
    }
    const auto m = shortcut.modifiers.rawValue();
    const auto controlOption = (ShortcutModifiers::control | ShortcutModifiers::option).rawValue();
    const auto controlOptionShift =
        (ShortcutModifiers::control | ShortcutModifiers::option | ShortcutModifiers::shift).rawValue();
    // This has to precede the count, since Control with Option would pass it. Only these two exact
    // sets match; adding Command avoids them.
    if (m == controlOption || m == controlOptionShift) {
        return CaptureShortcutVerdict::voiceOver;
    }
    const auto count = modifierCount(shortcut.modifiers);
    if (count < 2) {
        return CaptureShortcutVerdict::needsModifiers;
    }
    // A pair needs Command or Control in it: Option with Shift is refused, Shift with Command
    // passes.
    if (count == 2 && !shortcut.modifiers.contains(ShortcutModifiers::command) &&
        !shortcut.modifiers.contains(ShortcutModifiers::control)) {
        return CaptureShortcutVerdict::needsModifiers;
    }
    return CaptureShortcutVerdict::allowed;
}

std::vector<CaptureShortcut> windowRowKeys(ShortcutModifiers snap, ShortcutModifiers picture,
                                           ShortcutModifiers control, ShortcutModifiers workspaces) {
    std::vector<CaptureShortcut> result;
    const auto add = [&](ShortcutModifiers modifiers, ShortcutKey key) {
        std::string name(toToken(key));
        std::ranges::transform(name, name.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        // Names are matched in upper case, and a key that has no capture key of that name is left
        // out silently.
        if (auto captureKey = CaptureKey::fromName(name)) {
            result.push_back({modifiers, std::move(*captureKey)});
        }
    };
    // The cast relies on the snap positions being numbered from 0 without gaps, one per token.
    for (std::size_t i = 0; i < EnumTokens<SnapPosition>::tokens.size(); ++i) {
        add(snap, key(static_cast<SnapPosition>(i)));
    }
    add(picture, ShortcutKey::p);
    add(control, ShortcutKey::k);
    add(ShortcutModifiers::control | ShortcutModifiers::option | ShortcutModifiers::command, ShortcutKey::q);
    for (const auto digit : shortcutDigitKeys) {
        add(workspaces, digit);
    }
    return result;
}

bool isMacSystemKey(const CaptureShortcut& shortcut) {
    const auto shiftCommand = ShortcutModifiers::shift | ShortcutModifiers::command;
    const auto controlShiftCommand = ShortcutModifiers::control | shiftCommand;
    const auto& name = shortcut.key.name();
    if (shortcut.modifiers == shiftCommand) {
        return name == "3" || name == "4" || name == "5";
    }
    if (shortcut.modifiers == controlShiftCommand) {
        return name == "3" || name == "4";
    }
    return false;
}

} // namespace ov::computer
