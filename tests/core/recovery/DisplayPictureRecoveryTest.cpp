#include "core/recovery/DisplayPictureRecovery.h"

#include <gtest/gtest.h>

namespace ov::display_picture_recovery_test {
namespace {

MonotonicInstant at(double seconds) { return MonotonicInstant(0) + TimeSpan::seconds(seconds); }
PictureRequestDecision send(std::optional<double> checkAfter) {
    return {true, checkAfter ? std::optional(TimeSpan::seconds(*checkAfter)) : std::nullopt};
}
PictureRequestDecision wait(double checkAfter) { return {false, TimeSpan::seconds(checkAfter)}; }

TEST(DisplayPictureRecoveryTest, TranscriptsOfRequestsAndChecks) {
    enum class Event { connectionStarted, layerFlushed, overlayReset, checkDue };
    struct Step {
        Event event;
        double at;
        PictureRequestDecision expected;
    };
    struct Script {
        const char* name;
        std::vector<Step> steps;
    };
    const Script scripts[] = {
        {"a new connection gets a second of grace",
         {{Event::connectionStarted, 10, wait(1)},
          {Event::checkDue, 10.4, wait(0.6)},
          {Event::checkDue, 11, send(1)},
          {Event::checkDue, 11.5, wait(0.5)},
          {Event::checkDue, 12, send(1)}}},
        {"a flush soon after a request waits for the rest of the interval",
         {{Event::layerFlushed, 5, send(1)},
          {Event::layerFlushed, 5.3, wait(0.7)},
          {Event::checkDue, 6, send(1)}}},
        {"an overlay reset alone asks once and wants no further check",
         {{Event::overlayReset, 3, send(std::nullopt)}, {Event::checkDue, 4, PictureRequestDecision::idle()}}},
        {"an owed overlay picture waits for the interval too",
         {{Event::layerFlushed, 3, send(1)},
          {Event::overlayReset, 3.25, wait(0.75)},
          {Event::checkDue, 4, send(1)}}},
        {"nothing pending is idle", {{Event::checkDue, 1, PictureRequestDecision::idle()}}},
        {"a flush ends the grace of a connection",
         {{Event::connectionStarted, 0, wait(1)}, {Event::layerFlushed, 0.2, send(1)}}},
    };
    for (const auto& script : scripts) {
        DisplayPictureRecovery recovery;
        for (const auto& step : script.steps) {
            PictureRequestDecision decision;
            switch (step.event) {
            case Event::connectionStarted: decision = recovery.connectionStarted(at(step.at)); break;
            case Event::layerFlushed: decision = recovery.layerFlushed(at(step.at)); break;
            case Event::overlayReset: decision = recovery.overlayReset(at(step.at)); break;
            case Event::checkDue: decision = recovery.checkDue(at(step.at)); break;
            }
            EXPECT_EQ(decision, step.expected) << script.name << " at " << step.at;
        }
    }
}

TEST(DisplayPictureRecoveryTest, DependentFramesAreDroppedUntilOneStandsAlone) {
    DisplayPictureRecovery recovery;
    EXPECT_EQ(recovery.frameArrived(false), FrameAcceptance::present);
    recovery.connectionStarted(at(0));
    EXPECT_EQ(recovery.frameArrived(false), FrameAcceptance::drop);
    EXPECT_EQ(recovery.frameArrived(true), FrameAcceptance::present);
    EXPECT_FALSE(recovery.connectionGraceEndsAt);
    EXPECT_EQ(recovery.frameArrived(false), FrameAcceptance::present);
    EXPECT_EQ(recovery.checkDue(at(1)), PictureRequestDecision::idle());
}

TEST(DisplayPictureRecoveryTest, ArrivingFramesDoNotSettleAnOwedOverlayPicture) {
    DisplayPictureRecovery recovery;
    recovery.layerFlushed(at(0));
    recovery.overlayReset(at(0.5));
    EXPECT_TRUE(recovery.owesOverlayPicture);
    recovery.frameArrived(true);
    EXPECT_TRUE(recovery.owesOverlayPicture);
    EXPECT_EQ(recovery.checkDue(at(1)), send(std::nullopt));
    EXPECT_FALSE(recovery.owesOverlayPicture);
}

TEST(DisplayPictureRecoveryTest, AClockBeforeTheLastRequestStillWaits) {
    DisplayPictureRecovery recovery;
    recovery.layerFlushed(at(10));
    EXPECT_EQ(recovery.layerFlushed(at(9.5)), wait(1.5));
}

} // namespace
} // namespace ov::display_picture_recovery_test
