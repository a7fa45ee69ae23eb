/*
 * Checks how one display is picked as the target of a tool, and the reason given for the choice.
 * The pointer's screen, the engaged displays, the last used one and the order of the candidates
 * are weighed against each other, one case per row.
 */
#include "computer/core/devices/DisplayToolTarget.h"

#include <gtest/gtest.h>

namespace ov::display_tool_target_test {
namespace {

// Only the first character varies, and it must be a valid one, since the parsed id is dereferenced
// unchecked.
InstallationID toolDisplay(char first) {
    std::string text = "00000000-0000-0000-0000-0000000000EE";
    text[0] = first;
    return *InstallationID::fromString(text);
}

TEST(DisplayToolTargetTest, ChoosesByPreference) {
    using R = DisplayToolTarget::Reason;
    using computer::SystemDisplayID;
    const auto a = toolDisplay('A');
    const auto b = toolDisplay('B');
    const auto c = toolDisplay('C');
    // b and c share system display 6, as mirrored screens do, so a pointer there matches both.
    const DisplayToolTarget::Screens screens{{a, SystemDisplayID{5}}, {b, SystemDisplayID{6}}, {c, SystemDisplayID{6}}};
    const struct {
        std::optional<SystemDisplayID> pointer;
        std::vector<InstallationID> candidates;
        std::unordered_set<InstallationID> engaged;
        std::optional<InstallationID> lastUsed;
        std::optional<DisplayToolTarget::Choice> choice;
    } rows[]{
        {SystemDisplayID{5}, {}, {a}, a, std::nullopt},
        {SystemDisplayID{9}, {a, b}, {}, b, DisplayToolTarget::Choice{b, R::last}},
        {std::nullopt, {a, b}, {a, b}, b, DisplayToolTarget::Choice{b, R::engaged}},
        {std::nullopt, {a, b, c}, {b, c}, a, DisplayToolTarget::Choice{b, R::engaged}},
        {SystemDisplayID{5}, {a}, {}, std::nullopt, DisplayToolTarget::Choice{a, R::pointer}},
        {std::nullopt, {a}, {}, std::nullopt, DisplayToolTarget::Choice{a, R::only}},
        {std::nullopt, {b, a}, {}, c, DisplayToolTarget::Choice{b, R::first}},
        {SystemDisplayID{6}, {a, c, b}, {}, std::nullopt, DisplayToolTarget::Choice{c, R::pointer}}, // mirrored
        {SystemDisplayID{6}, {toolDisplay('D'), a}, {}, std::nullopt, DisplayToolTarget::Choice{toolDisplay('D'), R::first}},
    };
    // No candidates means no choice, even with engaged and last used displays. A pointer match is
    // reported as pointer even for a single candidate. Engaged beats last used, which only settles
    // a tie between engaged ones; if it is not engaged itself, candidate order decides. A last
    // used display that is no candidate is ignored, as is a pointer whose screens belong to none.
    for (std::size_t index = 0; index < std::size(rows); ++index) {
        const auto& row = rows[index];
        EXPECT_EQ(DisplayToolTarget::choose(row.pointer, screens, row.candidates, row.engaged, row.lastUsed), row.choice)
            << index;
    }
    EXPECT_EQ(DisplayToolTarget::underPointer(std::nullopt, screens, {a, b}), std::nullopt);
    // Candidate order breaks the tie between mirrored screens: b comes before c here, while the
    // mirrored row above lists c first and gets c.
    EXPECT_EQ(DisplayToolTarget::underPointer(SystemDisplayID{6}, screens, {a, b, c}), b);
    // Reason tokens are matched with case, so "Named" yields nothing.
    EXPECT_EQ(fromToken<R>("named"), R::named);
    EXPECT_EQ(fromToken<R>("Named"), std::nullopt);
}

} // namespace
} // namespace ov::display_tool_target_test
