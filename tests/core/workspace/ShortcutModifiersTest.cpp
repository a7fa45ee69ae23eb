/*
 * Checks the verdicts on sets of modifier keys for window shortcuts and for the switcher, and the
 * text forms in which these sets and capture shortcuts are stored. A set is a number with one bit
 * per key: 1 control, 2 option, 4 shift, 8 command, so 11 is control, option and command. The
 * verdict tables run through the sixteen combinations, which makes a changed rule show up as a
 * failing row.
 */
#include "core/workspace/ShortcutModifiers.h"

#include "core/workspace/CaptureShortcut.h"
#include "core/workspace/SwitcherModifiers.h"

#include <gtest/gtest.h>

namespace ov::shortcut_modifiers_test {
namespace {

using V = ShortcutModifierVerdict;

TEST(ShortcutModifiers, VerdictOfEveryCombinationWithAndWithoutDigits) {
    struct Case {
        std::int64_t raw;
        V withoutDigits;
        V withDigit;
    };
    // The second column applies to keys without a digit, the third to keys that include one. Row 6
    // shows why both are needed: option and shift clash with text editing on arrows, but are
    // allowed with digits.
    const Case cases[] = {
        {0, V::needsMoreModifiers, V::needsMoreModifiers},
        {1, V::missionControl, V::desktopSwitch},
        {2, V::needsMoreModifiers, V::needsMoreModifiers},
        {3, V::voiceOver, V::voiceOverCommands},
        {4, V::needsMoreModifiers, V::needsMoreModifiers},
        {5, V::allowed, V::allowed},
        {6, V::textEditing, V::allowed},
        {7, V::voiceOver, V::voiceOverCommands},
        {8, V::textEditing, V::appShortcuts},
        {9, V::allowed, V::allowed},
        {10, V::allowed, V::allowed},
        {11, V::allowed, V::allowed},
        {12, V::textEditing, V::appShortcuts},
        {13, V::allowed, V::allowed},
        {14, V::allowed, V::allowed},
        {15, V::allowed, V::allowed},
        // A bit outside the four members counts as nothing.
        {16, V::needsMoreModifiers, V::needsMoreModifiers},
        {24, V::allowed, V::needsMoreModifiers},
    };
    for (const auto& c : cases) {
        ShortcutModifiers m(c.raw);
        EXPECT_EQ(shortcutModifierVerdict(m, {ShortcutKey::leftArrow}), c.withoutDigits) << c.raw;
        // A single digit among the keys is enough for the digit verdict, even next to an arrow.
        EXPECT_EQ(shortcutModifierVerdict(m, {ShortcutKey::digit3, ShortcutKey::leftArrow}),
                  c.withDigit)
            << c.raw;
        // One allowed use is enough for a valid setting, so 6 is valid through its digit verdict
        // alone.
        bool valid = c.withoutDigits == V::allowed || c.withDigit == V::allowed;
        EXPECT_EQ(m.isValidSettingValue(), valid) << c.raw;
    }
}

TEST(ShortcutModifiers, OnlyTheExpectedCombinationsAreValidSettings) {
    std::vector<std::int64_t> valid;
    for (std::int64_t raw = 0; raw < 16; ++raw) {
        if (ShortcutModifiers(raw).isValidSettingValue()) {
            valid.push_back(raw);
        }
    }
    // These are the rows of the table above with at least one allowed verdict. The defaults 11 and
    // 13 must stay among them.
    EXPECT_EQ(valid, (std::vector<std::int64_t>{5, 6, 9, 10, 11, 13, 14, 15}));
    EXPECT_EQ(ShortcutModifiers::moveWindowDefault.rawValue(), 11);
    EXPECT_EQ(ShortcutModifiers::snapWindowDefault.rawValue(), 13);
}

TEST(ShortcutModifiers, TokenRoundTripsForEverySet) {
    for (std::int64_t raw = 0; raw < 16; ++raw) {
        ShortcutModifiers m(raw);
        auto back = ShortcutModifiers::fromToken(m.token());
        // Stops the test before the empty optional would be dereferenced.
        ASSERT_TRUE(back) << m.token();
        EXPECT_EQ(*back, m);
    }
    // 11 is 1 + 2 + 8. Names follow the order control, option, shift, command, whatever order the
    // set was built in.
    EXPECT_EQ(ShortcutModifiers(11).token(), "control_option_command");
    EXPECT_EQ(ShortcutModifiers(13).token(), "control_shift_command");
    EXPECT_EQ(ShortcutModifiers(0).token(), "");
    // Outside bits are not named.
    EXPECT_EQ(ShortcutModifiers(16 | 8).token(), "command");
}

TEST(ShortcutModifiers, NonCanonicalTokensAreRefused) {
    // Covers wrong order, repeated names, empty parts, capitals, a short form and a wrong
    // separator. Accepting one spelling only means that a set has exactly one stored text.
    for (std::string_view token :
         {"command_control", "option_control", "control__option", "control_control", "_control",
          "control_", "Control", "ctrl", "control option"}) {
        EXPECT_FALSE(ShortcutModifiers::fromToken(token)) << token;
    }
    // Empty text is the set without keys, not an error, and it matches what token() gives for 0.
    EXPECT_EQ(ShortcutModifiers::fromToken(""), ShortcutModifiers());
    EXPECT_EQ(ShortcutModifiers::fromToken("control_shift_command"), ShortcutModifiers(13));
}

TEST(ShortcutModifiers, CountIgnoresOutsideBits) {
    EXPECT_EQ(ShortcutModifiers(15).count(), 4);
    EXPECT_EQ(ShortcutModifiers(16).count(), 0);
    // -1 has every bit set, yet only the four known bits are counted.
    EXPECT_EQ(ShortcutModifiers(-1).count(), 4);
    EXPECT_EQ((ShortcutModifiers::control | ShortcutModifiers::command).rawValue(), 9);
}

TEST(SwitcherModifiers, VerdictsOfEveryCombination) {
    using S = SwitcherModifierVerdict;
    // The index is the raw value. Rows two and four hold the sets with bit 4, and shift decides
    // the verdict there whatever else is pressed.
    const S expected[16] = {
        S::needsModifier, S::tabs,       S::allowed,    S::voiceOver,
        S::holdsShift,    S::holdsShift, S::holdsShift, S::holdsShift,
        S::appSwitcher,   S::allowed,    S::forceQuit,  S::allowed,
        S::holdsShift,    S::holdsShift, S::holdsShift, S::holdsShift,
    };
    std::vector<std::int64_t> valid;
    for (std::int64_t raw = 0; raw < 16; ++raw) {
        SwitcherModifiers m(raw);
        EXPECT_EQ(m.verdict(), expected[raw]) << raw;
        // The free function takes the raw number and must agree with the member.
        EXPECT_EQ(switcherModifierVerdict(raw), expected[raw]);
        if (m.isValidSettingValue()) {
            valid.push_back(raw);
        }
    }
    EXPECT_EQ(valid, (std::vector<std::int64_t>{2, 9, 11}));
    EXPECT_EQ(SwitcherModifiers::defaultValue.rawValue(), 2);
    // 13 contains shift and is no valid switcher setting, but it still has a token: naming a set
    // does not depend on its verdict.
    EXPECT_EQ(SwitcherModifiers(ShortcutModifiers(13)).token(), "control_shift_command");
    // Both steps use the same key, so the key alone cannot tell the direction.
    EXPECT_EQ(key(SwitcherStep::next), ShortcutKey::tab);
    EXPECT_EQ(key(SwitcherStep::previous), ShortcutKey::tab);
}

TEST(CaptureShortcut, ParsesOnlyCanonicalTokensAndKnownKeys) {
    struct Case {
        std::string_view stored;
        std::optional<std::int64_t> modifiers;
        std::string_view key;
    };
    // No modifiers value means that the text must be refused. Key names are case-sensitive,
    // function keys end at F24, and the colon must appear exactly once. The rules for window
    // shortcuts do not apply here: no modifiers (:F13) or control alone is accepted.
    const Case cases[] = {
        {"control_option_command:S", 11, "S"},
        {"control_option_command:R", 11, "R"},
        {":F13", 0, "F13"},
        {"shift_command:4", 12, "4"},
        {"control:PrintScreen", 1, "PrintScreen"},
        {"", std::nullopt, ""},
        {"control:s", std::nullopt, ""},
        {"control_option_command:Print", std::nullopt, ""},
        {"control:option:S", std::nullopt, ""},
        {"option_control:S", std::nullopt, ""},
        {"control_option_command", std::nullopt, ""},
        {"control:F25", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        auto shortcut = CaptureShortcut::fromStored(c.stored);
        // Ends the test on a mismatch, so inside the branch below both optionals hold a value.
        ASSERT_EQ(shortcut.has_value(), c.modifiers.has_value()) << c.stored;
        if (shortcut) {
            EXPECT_EQ(shortcut->modifiers.rawValue(), *c.modifiers);
            EXPECT_EQ(shortcut->key.name(), c.key);
            // Writing gives back exactly the text that was read.
            EXPECT_EQ(shortcut->stored(), c.stored);
        }
    }
}

TEST(CaptureShortcut, KeyNamesAndFunctionNumbers) {
    auto names = CaptureKey::names();
    // 26 letters, 10 digits, 24 function keys and PrintScreen make 61. The digits therefore start
    // at index 26 and F1 is at index 36.
    ASSERT_EQ(names.size(), 61u);
    EXPECT_EQ(names.front(), "A");
    EXPECT_EQ(names[26], "0");
    EXPECT_EQ(names[36], "F1");
    EXPECT_EQ(names.back(), "PrintScreen");
    EXPECT_EQ(CaptureKey::fromName("F24")->functionNumber(), 24);
    EXPECT_EQ(CaptureKey::fromName("PrintScreen")->functionNumber(), std::nullopt);
    // "F" is the letter key. It starts like a function key but has no number.
    EXPECT_EQ(CaptureKey::fromName("F")->functionNumber(), std::nullopt);
    EXPECT_FALSE(CaptureKey::fromName("f1"));
}

} // namespace
} // namespace ov::shortcut_modifiers_test
