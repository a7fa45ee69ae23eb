/*
 * Runs tables of inputs through two calculations and compares the whole results. A plan built from
 * what the open windows show and the computers that exist gives one fate per open window, in the
 * same order, plus the entries that need new windows. The layout half cuts a rectangle into
 * side-by-side frames and finds a computer's place in a list.
 */
#include "presentation/stage/StageWindowPlan.h"

#include "StageSnapshotBuilders.h"

#include <gtest/gtest.h>

namespace ov::presentation::stage_window_plan_test {
namespace {

using testing::computerID;
using Fate = StageWindowPlan::Fate;
using Entry = std::optional<InstallationID>;

TEST(StageWindowPlanTest, PlansFollowTheExamples) {
    const Entry none;
    const Entry a = computerID(1), b = computerID(2), c = computerID(3);
    struct Case {
        std::vector<Entry> current;
        std::vector<InstallationID> computers;
        std::vector<Fate> fates;
        std::vector<Entry> created;
    };
    // In the fourth row the windows show a and b while the computers are b and c: b stays where it
    // is, the first window takes c, and nothing is created. With no computers, one empty window is
    // kept or created.
    const std::vector<Case> cases{
        {{}, {}, {}, {none}},
        {{a}, {}, {Fate::show(none)}, {}},
        {{none}, {*a, *b}, {Fate::show(a)}, {b}},
        {{a, b}, {*b, *c}, {Fate::show(c), Fate::show(b)}, {}},
        {{a, a}, {*a}, {Fate::show(a), Fate::close()}, {}},
        {{a, b, c}, {*b}, {Fate::close(), Fate::show(b), Fate::close()}, {}},
        {{b}, {*a, *b, *c}, {Fate::show(b)}, {a, c}},
        {{b, a}, {*a, *b}, {Fate::show(b), Fate::show(a)}, {}},
        {{a, a}, {*a, *b}, {Fate::show(a), Fate::show(b)}, {}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const StageWindowPlan plan(cases[i].current, cases[i].computers);
        EXPECT_EQ(plan.fates, cases[i].fates) << "case " << i;
        EXPECT_EQ(plan.created, cases[i].created) << "case " << i;
    }
    // An empty window must differ from a closed one, or the table could not tell them apart.
    EXPECT_NE(Fate::show(none), Fate::close());
    EXPECT_NE(Fate::show(a), Fate::show(none));
}

TEST(StageWindowPlanTest, TilesCoverTheRectangleInWholePoints) {
    struct Case {
        int count;
        ShellRect in;
        std::vector<double> widths;
        std::vector<double> xs;
    };
    // The last tile takes the remainder: 301 over 3 gives 100, 100 and 101. A lone tile keeps
    // 123.5, and a width of 2 for 3 tiles yields no frames.
    const std::vector<Case> cases{
        {3, {0, 0, 300, 200}, {100, 100, 100}, {0, 100, 200}},
        {3, {0, 0, 301, 200}, {100, 100, 101}, {0, 100, 200}},
        {3, {0, 0, 1000, 200}, {333, 333, 334}, {0, 333, 666}},
        {1, {5, 0, 123.5, 10}, {123.5}, {5}},
        {2, {1920, 40, 1000, 500}, {500, 500}, {1920, 2420}},
        {3, {0, 0, 2, 100}, {}, {}},
        {3, {0, 0, 300, 0}, {}, {}},
        {2, {0, 0, 300, -4}, {}, {}},
        {0, {0, 0, 300, 100}, {}, {}},
    };
    for (const auto& c : cases) {
        const auto frames = StageWindowLayout::tiledFrames(c.count, c.in);
        // Stops here on a mismatch, since the loop indexes the expected lists by frame.
        ASSERT_EQ(frames.size(), c.widths.size());
        for (std::size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i].width, c.widths[i]);
            EXPECT_EQ(frames[i].x, c.xs[i]);
            EXPECT_EQ(frames[i].y, c.in.y);
            EXPECT_EQ(frames[i].height, c.in.height);
        }
    }
}

TEST(StageWindowPlanTest, TileOrderIsTheFirstIndexOrMinusOne) {
    const std::vector<InstallationID> list{computerID(2), computerID(1), computerID(2)};
    EXPECT_EQ(StageWindowLayout::order(computerID(2), list), 0);
    EXPECT_EQ(StageWindowLayout::order(computerID(1), list), 1);
    EXPECT_EQ(StageWindowLayout::order(computerID(7), list), -1);
    EXPECT_EQ(StageWindowLayout::order(std::nullopt, {}), -1);
}

} // namespace
} // namespace ov::presentation::stage_window_plan_test
