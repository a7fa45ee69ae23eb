/*
 * Checks the rules for key combinations that start a capture. Keys are translated to keyboard
 * usages and Mac key codes and back, and a verdict weighs a combination against the modifiers it
 * needs and the shortcuts already in use. Two helpers deal with the keys of the window row and
 * with those that macOS keeps for itself.
 */
#include "computer/core/capture/CaptureShortcutRules.h"

#include <gtest/gtest.h>

namespace ov::computer::capture_shortcut_rules_test {
namespace {

CaptureShortcut shortcutOf(ShortcutModifiers modifiers, std::string_view key) {
    return {modifiers, *CaptureKey::fromName(key)};
}

constexpr auto ctl = ShortcutModifiers::control;
constexpr auto opt = ShortcutModifiers::option;
constexpr auto sft = ShortcutModifiers::shift;
constexpr auto cmd = ShortcutModifiers::command;

TEST(CaptureShortcutRules, KeyCodes) {
    struct Case {
        std::string_view key;
        std::optional<std::uint16_t> usage;
        std::optional<std::uint16_t> code;
    };
    // In keyboard usages 0 comes after 9, hence 39, and F13 does not follow on F12: 104 after 69.
    // F21 and PrintScreen are valid names with neither a usage nor a code.
    const Case cases[] = {
        {"A", 4, 0x00},  {"S", 22, 0x01},  {"Z", 29, 0x06},   {"1", 30, 0x12},         {"0", 39, 0x1D},
        {"F1", 58, 0x7A}, {"F12", 69, 0x6F}, {"F13", 104, 0x69}, {"F20", 111, 0x5A},
        {"F21", std::nullopt, std::nullopt}, {"PrintScreen", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto key = *CaptureKey::fromName(c.key);
        EXPECT_EQ(keyboardUsage(key), c.usage) << c.key;
        EXPECT_EQ(macKeyCode(key), c.code) << c.key;
        // Asks whether there is a code, not whether it is nonzero: A has code 0x00 and must still
        // be translated back.
        if (c.code) {
            EXPECT_EQ(captureKey(*c.code), key) << c.key;
        }
    }
    EXPECT_EQ(captureKey(0x7F), std::nullopt);
    // Every key with a code comes back from it: the table holds no code twice.
    for (const auto& name : CaptureKey::names()) {
        const auto key = *CaptureKey::fromName(name);
        if (const auto code = macKeyCode(key)) {
            EXPECT_EQ(captureKey(*code), key) << name;
        }
    }
}

TEST(CaptureShortcutRules, TimerRange) {
    // Values outside 1 to 15 move to the nearer end instead of being refused.
    EXPECT_EQ(CaptureTimer::clamped(0), 1);
    EXPECT_EQ(CaptureTimer::clamped(-4), 1);
    EXPECT_EQ(CaptureTimer::clamped(5), 5);
    EXPECT_EQ(CaptureTimer::clamped(99), 15);
}

TEST(CaptureShortcutRules, Verdicts) {
    using V = CaptureShortcutVerdict;
    struct Case {
        CaptureShortcut shortcut;
        V expected;
    };
    // Control with option belongs to VoiceOver unless command is added; shift makes no difference.
    // Command alone is too little, and so is option with shift. F13 may stand alone, F12 and F21
    // may not. Shift-command-4 is allowed although isMacSystemKey recognises it, so the verdict
    // does not answer that question.
    const Case cases[] = {
        {shortcutOf(ctl | opt | cmd, "S"), V::allowed},
        {shortcutOf(ctl | opt, "S"), V::voiceOver},
        {shortcutOf(ctl | opt | sft, "S"), V::voiceOver},
        {shortcutOf(ctl | opt | sft | cmd, "S"), V::allowed},
        {shortcutOf(ShortcutModifiers{}, "S"), V::needsModifiers},
        {shortcutOf(cmd, "S"), V::needsModifiers},
        {shortcutOf(opt | sft, "S"), V::needsModifiers},
        {shortcutOf(cmd | sft, "S"), V::allowed},
        {shortcutOf(ctl | sft, "S"), V::allowed},
        {shortcutOf(ShortcutModifiers{}, "F13"), V::allowed},
        {shortcutOf(ShortcutModifiers{}, "F12"), V::needsModifiers},
        {shortcutOf(ShortcutModifiers{}, "F21"), V::needsModifiers},
        {shortcutOf(sft | cmd, "4"), V::allowed},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(verdict(c.shortcut, {}), c.expected) << c.shortcut.stored();
    }
    // On their own these two would be needsModifiers and voiceOver, so the comparison with
    // shortcuts in use has to come first.
    const std::vector<CaptureShortcut> inUse{shortcutOf(ShortcutModifiers{}, "S"), shortcutOf(ctl | opt, "R")};
    EXPECT_EQ(verdict(shortcutOf(ShortcutModifiers{}, "S"), inUse), V::sameAsOther);
    EXPECT_EQ(verdict(shortcutOf(ctl | opt, "R"), inUse), V::sameAsOther);
}

TEST(CaptureShortcutRules, WindowRowAndSystemKeys) {
    // U and K at places 0 and 3 take the first modifiers, P the second, the other K the third, and
    // Q the first two joined. The digits from 1 at place 7 to 9 at place 15 take the fourth.
    const auto row = windowRowKeys(ctl | opt, cmd, sft, ShortcutModifiers{});
    ASSERT_EQ(row.size(), 16u);
    EXPECT_EQ(row[0], shortcutOf(ctl | opt, "U"));
    EXPECT_EQ(row[3], shortcutOf(ctl | opt, "K"));
    EXPECT_EQ(row[4], shortcutOf(cmd, "P"));
    EXPECT_EQ(row[5], shortcutOf(sft, "K"));
    EXPECT_EQ(row[6], shortcutOf(ctl | opt | cmd, "Q"));
    EXPECT_EQ(row[7], shortcutOf(ShortcutModifiers{}, "1"));
    EXPECT_EQ(row[15], shortcutOf(ShortcutModifiers{}, "9"));
    EXPECT_TRUE(isMacSystemKey(shortcutOf(sft | cmd, "4")));
    EXPECT_TRUE(isMacSystemKey(shortcutOf(ctl | sft | cmd, "3")));
    // Control may join shift-command-3, but together with 5 it names no system key.
    EXPECT_FALSE(isMacSystemKey(shortcutOf(ctl | sft | cmd, "5")));
    EXPECT_FALSE(isMacSystemKey(shortcutOf(sft, "4")));
}

} // namespace
} // namespace ov::computer::capture_shortcut_rules_test
