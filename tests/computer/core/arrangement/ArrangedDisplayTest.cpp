/*
 * Checks how a display's layout facts become a verdict: stable, or the first reason why not. Each
 * case starts from the same healthy facts, alters them, and asks for both the reason and the
 * yes/no answer. The other tests pin which displays count as neighbours, when a display may be
 * shown or be main, and the text tokens of the reasons.
 */
#include "computer/core/arrangement/ArrangedDisplay.h"

#include "ArrangementSamples.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace ov::computer::arranged_display_test {
namespace {

using namespace samples;

// Stable baseline for an intended size of 1440×900: the display starts at x = 1920, exactly where
// main display 1 ends. If these facts were not stable, the altered rows would prove nothing about
// their own change.
DisplayLayoutFacts settledFacts() {
    DisplayLayoutFacts facts;
    facts.bounds = rect(1920, 0, 1440, 900);
    facts.isActive = true;
    facts.isOnline = true;
    facts.isInIntendedMode = true;
    facts.mainDisplay = SystemDisplayID{1};
    facts.mainDisplayBounds = rect(0, 0, 1920, 1080);
    facts.otherDisplays = {mainDisplay(1, rect(0, 0, 1920, 1080))};
    return facts;
}

TEST(DisplayLayoutFacts, FirstFailingTestNamesTheInstability) {
    const PointSize intended{1440, 900};
    struct Case {
        const char* what;
        void (*change)(DisplayLayoutFacts&);
        std::optional<LayoutInstability> expected;
        PointSize intended;
    };
    // Rows that break two rules at once fix the order of the checks: inactive is reported before
    // main, and main before mirrored.
    const Case cases[] = {
        {"settled", [](DisplayLayoutFacts&) {}, std::nullopt, intended},
        {"inactive and main",
         [](DisplayLayoutFacts& f) {
             f.isActive = false;
             f.isMain = true;
         },
         LayoutInstability::inactive, intended},
        {"offline", [](DisplayLayoutFacts& f) { f.isOnline = false; }, LayoutInstability::offline, intended},
        {"main and mirrored",
         [](DisplayLayoutFacts& f) {
             f.isMain = true;
             f.isMirrored = true;
         },
         LayoutInstability::mainDisplay, intended},
        {"mirrored", [](DisplayLayoutFacts& f) { f.isMirrored = true; }, LayoutInstability::mirrored, intended},
        {"zero width, zero intended",
         [](DisplayLayoutFacts& f) {
             // Size 0×900 also differs from the intended 0×0, so this row shows that emptiness is
             // tested before the size is compared.
             f.bounds.size = {0, 900};
         },
         LayoutInstability::emptyBounds, PointSize{0, 0}},
        {"other size",
         [](DisplayLayoutFacts& f) {
             f.bounds.size = {1280, 800};
         },
         LayoutInstability::unintendedSize, intended},
        {"other mode", [](DisplayLayoutFacts& f) { f.isInIntendedMode = false; }, LayoutInstability::unintendedMode,
         intended},
        {"other mirror set is not reported here", [](DisplayLayoutFacts& f) { f.isOtherDisplayMirrored = true; },
         std::nullopt, intended},
    };
    for (const auto& c : cases) {
        // Fresh facts per row keep one row's change from leaking into the next.
        auto facts = settledFacts();
        c.change(facts);
        EXPECT_EQ(facts.instability(c.intended), c.expected) << c.what;
        EXPECT_EQ(facts.isStable(c.intended), !c.expected.has_value()) << c.what;
    }
}

TEST(DisplayLayoutFacts, NeighboursIncludeTheMainDisplayOnlyWhenItIsAnother) {
    auto facts = settledFacts();
    facts.otherDisplays.push_back(display(5, rect(-1920, 0, 1920, 1080)));
    // Display 1 is both the main display and listed in otherDisplays; the set holds it once.
    EXPECT_EQ(facts.neighbourDisplays(), (DisplayIDSet{SystemDisplayID{1}, SystemDisplayID{5}}));

    // With isMain set, ID 9 stands for the display itself and must not appear among its own
    // neighbours.
    facts.isMain = true;
    facts.mainDisplay = SystemDisplayID{9};
    EXPECT_EQ(facts.neighbourDisplays(), (DisplayIDSet{SystemDisplayID{1}, SystemDisplayID{5}}));
    facts.isMain = false;
    EXPECT_EQ(facts.neighbourDisplays(), (DisplayIDSet{SystemDisplayID{1}, SystemDisplayID{5}, SystemDisplayID{9}}));
}

TEST(ArrangedDisplay, ShownAndMainRules) {
    auto asleep = display(2, rect(0, 0, 10, 10));
    asleep.isActive = false;
    asleep.isAsleep = true;
    EXPECT_TRUE(asleep.canBeShown());
    EXPECT_FALSE(asleep.canBeMain());

    auto mirroring = display(3, rect(0, 0, 10, 10));
    mirroring.isInMirrorSet = true;
    EXPECT_TRUE(mirroring.canBeShown());
    EXPECT_FALSE(mirroring.canBeMain());

    // canBeMain does not look at isOnline, so it can be true for a display that canBeShown
    // rejects.
    auto offline = display(4, rect(0, 0, 10, 10));
    offline.isOnline = false;
    EXPECT_FALSE(offline.canBeShown());
    EXPECT_TRUE(offline.canBeMain());
}

TEST(LayoutInstability, TokensAreTheCaseNames) {
    EXPECT_EQ(nlohmann::json(LayoutInstability::otherMirrorSet), "otherMirrorSet");
    EXPECT_EQ(nlohmann::json("unintendedMode").get<LayoutInstability>(), LayoutInstability::unintendedMode);
    // An unknown token gives an empty result, not a default case.
    EXPECT_FALSE(fromToken<LayoutInstability>("sleeping"));
    EXPECT_EQ(allCases<LayoutInstability>().front(), LayoutInstability::inactive);
}

} // namespace
} // namespace ov::computer::arranged_display_test
