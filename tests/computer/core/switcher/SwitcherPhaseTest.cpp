/*
 * Checks the switcher's state machine, a function that takes a phase and an input and returns the
 * next phase with one command to carry out. It keeps no state itself: the caller must store the
 * returned phase and pass it in again, as the scripted test does. A full table covers every pair
 * of phase and input, and a round trip covers the text form of all three enums.
 */
#include "computer/core/switcher/SwitcherPhase.h"

#include <gtest/gtest.h>

namespace ov::computer::switcher_phase_test {
namespace {

using P = SwitcherPhase;
using I = SwitcherInput;
using C = SwitcherCommand;

TEST(SwitcherPhase, EveryCellOfTheTable) {
    // The order here defines the columns of the table below, so both must be changed together.
    constexpr I inputs[] = {I::step, I::delayElapsed, I::released, I::pick, I::cancel, I::settled};
    struct Row {
        P phase;
        SwitcherTransition answers[6];
    };
    // Releasing while armed gives quickPick, since nothing has been shown yet, but pick once the
    // panel is up. While picking, even cancel is ignored and only settled leads back to idle, so a
    // choice under way cannot be interrupted.
    const Row rows[] = {
        {P::idle, {{P::idle, C::none}, {P::idle, C::none}, {P::idle, C::none}, {P::idle, C::none},
                   {P::idle, C::none}, {P::idle, C::none}}},
        {P::armed, {{P::shown, C::showAndStep}, {P::shown, C::show}, {P::picking, C::quickPick},
                    {P::picking, C::quickPick}, {P::idle, C::cancel}, {P::armed, C::none}}},
        {P::shown, {{P::shown, C::step}, {P::shown, C::none}, {P::picking, C::pick}, {P::picking, C::pick},
                    {P::idle, C::cancel}, {P::shown, C::none}}},
        {P::picking, {{P::picking, C::none}, {P::picking, C::none}, {P::picking, C::none}, {P::picking, C::none},
                      {P::picking, C::none}, {P::idle, C::none}}},
    };
    for (const auto& row : rows) {
        for (std::size_t column = 0; column < 6; ++column) {
            EXPECT_EQ(next(row.phase, inputs[column]), row.answers[column])
                << toToken(row.phase) << " + " << toToken(inputs[column]);
        }
    }
}

TEST(SwitcherPhase, ScriptedInteraction) {
    // Armed, stepped twice while held, released, then the chosen window settles.
    auto phase = P::armed;
    // The delay elapses after the first step has already shown the panel, so it must not show it
    // again. The cancel after the release checks that a late one changes nothing.
    const std::pair<I, C> script[] = {{I::step, C::showAndStep}, {I::delayElapsed, C::none}, {I::step, C::step},
                                      {I::released, C::pick},    {I::cancel, C::none},       {I::settled, C::none}};
    for (const auto& [input, command] : script) {
        const auto answer = next(phase, input);
        EXPECT_EQ(answer.command, command) << toToken(input);
        phase = answer.phase;
    }
    EXPECT_EQ(phase, P::idle);
}

TEST(SwitcherPhase, TokensGoBothWays) {
    for (const auto token : EnumTokens<P>::tokens) {
        EXPECT_EQ(toToken(*fromToken<P>(token)), token);
    }
    for (const auto token : EnumTokens<I>::tokens) {
        EXPECT_EQ(toToken(*fromToken<I>(token)), token);
    }
    for (const auto token : EnumTokens<C>::tokens) {
        EXPECT_EQ(toToken(*fromToken<C>(token)), token);
    }
    EXPECT_EQ(fromToken<P>("Idle"), std::nullopt);
    EXPECT_EQ(fromToken<C>(""), std::nullopt);
}

} // namespace
} // namespace ov::computer::switcher_phase_test
