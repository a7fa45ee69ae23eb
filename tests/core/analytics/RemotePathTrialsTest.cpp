/*
 * Checks the compact token that sums up which path kinds were tried and which answered, and that
 * equality and hashing ignore the order of the calls. Short scripts of tried and answered calls
 * are replayed on a fresh object for each case.
 */
#include "core/analytics/RemotePathTrials.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace ov::remote_path_trials_test {
namespace {

using PathKind = RemotePathKind;

TEST(RemotePathTrials, TokenListsTriedKindsInDeclarationOrderWithTheirAnswers) {
    struct Step {
        bool answered;
        PathKind kind;
    };
    struct Case {
        std::vector<Step> steps;
        const char* token;
    };
    // In the third case the relay is tried, then the same network, then the relay answers. Only
    // the relay's sign turns to "+", and its place after sameNetwork stays.
    const Case cases[] = {
        {{}, "none"},
        {{{false, PathKind::relay}, {false, PathKind::sameNetwork}}, "sameNetwork-,relay-"},
        {{{false, PathKind::relay}, {false, PathKind::sameNetwork}, {true, PathKind::relay}}, "sameNetwork-,relay+"},
        // Answered without a try reports "+", and a later try keeps the answer.
        {{{true, PathKind::mappedPort}}, "mappedPort+"},
        {{{true, PathKind::mappedPort}, {false, PathKind::mappedPort}}, "mappedPort+"},
        {{{false, PathKind::internetIPv4}, {false, PathKind::internetIPv6}, {true, PathKind::internetIPv6}},
         "internetIPv6+,internetIPv4-"},
    };
    for (const auto& testCase : cases) {
        RemotePathTrials trials;
        for (const auto& step : testCase.steps) {
            step.answered ? trials.answered(step.kind) : trials.tried(step.kind);
        }
        EXPECT_EQ(trials.token(), testCase.token);
    }
}

TEST(RemotePathTrials, EqualTrialsHashAlike) {
    RemotePathTrials first;
    first.tried(PathKind::relay);
    first.answered(PathKind::sameNetwork);
    // Makes the same calls in reverse order, so a history-dependent state would show up as
    // inequality.
    RemotePathTrials second;
    second.answered(PathKind::sameNetwork);
    second.tried(PathKind::relay);
    EXPECT_EQ(first, second);
    EXPECT_EQ(std::hash<RemotePathTrials>{}(first), std::hash<RemotePathTrials>{}(second));
    // The relay was already tried in both, so this difference comes from the answer alone.
    second.answered(PathKind::relay);
    EXPECT_NE(first, second);
}

} // namespace
} // namespace ov::remote_path_trials_test
