/*
 * Plays scripted event sequences through RawFrameAdmission, which decides when a captured frame
 * may be sent. A script runs step by step on its own admission object; the decisions are compared
 * with the frame expected to go out, and the counters are compared once at the end. Captures and
 * completions carry a generation, which is how events from a restarted capture or a replaced
 * connection are told from current ones. Frames are plain integers that start at 1, because 0
 * stands for idle.
 */
#include "computer/core/stream/RawFrameAdmission.h"

#include <gtest/gtest.h>

namespace ov::raw_frame_admission_test {
namespace {

using Admission = RawFrameAdmission<int>;
using Decision = Admission::Decision;

TEST(RawFrameAdmissionTest, ScriptedTranscripts) {
    enum class Op { capture, complete, completeOld, fail, open, close, hold, release, request, replace, restart, reattach };
    struct Step {
        Op op;
        int frame; ///< the frame captured, or the frame expected to be sent (0: idle)
        // True when the frame was admitted before and goes out again, which counts under
        // admittedReplays and not as a new admission.
        bool replay = false;
    };
    struct Script {
        const char* name;
        std::vector<Step> steps;
        FrameTally tally;
    };
    // Sets counters through pointers to members. The whole tally is compared later, so a counter
    // that a script does not list must still have its default value.
    auto tally = [](std::initializer_list<std::pair<std::int64_t FrameTally::*, std::int64_t>> counts) {
        FrameTally t;
        for (const auto& [counter, value] : counts) {
            t.*counter = value;
        }
        return t;
    };
    // In the first script frame 1 goes out at once, frame 3 pushes out the waiting frame 2, and
    // completing frame 1 sends frame 3: 3 captured = 1 at once + 1 after waiting + 1 lost. Behind
    // a closed gate the same push-out counts as supersededWhileHeld and not as lost.
    const Script scripts[] = {
        {"three captures behind one send: the newest waits, the middle one is lost",
         {{Op::open, 0}, {Op::capture, 1}, {Op::capture, 2}, {Op::capture, 3}, {Op::complete, 3}, {Op::complete, 0}},
         tally({{&FrameTally::captured, 3},
                {&FrameTally::admittedAtOnce, 1},
                {&FrameTally::admittedAfterWaiting, 1},
                {&FrameTally::lost, 1},
                {&FrameTally::lostWaitingForLink, 1}})},
        {"captures behind a closed gate: only the newest waits",
         {{Op::capture, 1}, {Op::capture, 2}, {Op::capture, 3}, {Op::open, 3}},
         tally({{&FrameTally::captured, 3},
                {&FrameTally::admittedAfterWaiting, 1},
                {&FrameTally::supersededWhileHeld, 2}})},
        {"a picture request replays the last frame",
         {{Op::open, 0}, {Op::capture, 1}, {Op::complete, 0}, {Op::request, 1, true}},
         tally({{&FrameTally::captured, 1}, {&FrameTally::admittedAtOnce, 1}, {&FrameTally::admittedReplays, 1}})},
        {"a replaced connection replays on the new one once the gate opens; the old completion is ignored",
         {{Op::open, 0}, {Op::capture, 1}, {Op::replace, 0}, {Op::completeOld, 0}, {Op::open, 1, true}},
         tally({{&FrameTally::captured, 1}, {&FrameTally::admittedAtOnce, 1}, {&FrameTally::admittedReplays, 1}})},
        {"a restarted capture drops the waiting frame and has nothing to replay",
         {{Op::capture, 1}, {Op::restart, 0}, {Op::open, 0}, {Op::request, 0}},
         tally({{&FrameTally::captured, 1}, {&FrameTally::staleDiscards, 1}})},
        {"a reattached capture keeps its frames",
         {{Op::capture, 1}, {Op::reattach, 0}, {Op::open, 1}},
         tally({{&FrameTally::captured, 1}, {&FrameTally::admittedAfterWaiting, 1}})},
        {"a failed send closes the gate until it opens again",
         {{Op::open, 0}, {Op::capture, 1}, {Op::fail, 0}, {Op::capture, 2}, {Op::open, 2}},
         tally({{&FrameTally::captured, 2}, {&FrameTally::admittedAtOnce, 1}, {&FrameTally::admittedAfterWaiting, 1}})},
        {"hold and release keep the waiting frame",
         {{Op::open, 0}, {Op::hold, 0}, {Op::capture, 1}, {Op::release, 1}},
         tally({{&FrameTally::captured, 1}, {&FrameTally::admittedAfterWaiting, 1}})},
    };
    for (const auto& script : scripts) {
        // The gate starts closed, so a script has to open it before a capture can be sent.
        Admission admission(PipelineGenerations{});
        for (std::size_t index = 0; index < script.steps.size(); ++index) {
            const Step& step = script.steps[index];
            // Steps that assign no decision leave this idle, which is what the frame number 0 in
            // their script entry expects.
            Decision decision = Decision::idle();
            const auto connection = admission.generations().connection;
            switch (step.op) {
            case Op::capture: decision = admission.captured(step.frame, admission.generations().capture); break;
            case Op::complete: decision = admission.sendCompleted(connection); break;
            // One generation below the current one, standing for the connection before a replace.
            // Accepting it would credit the new connection with a completion that belongs to the
            // old one.
            case Op::completeOld: decision = admission.sendCompleted(ConnectionGeneration(connection.value() - 1)); break;
            case Op::fail: admission.sendFailed(connection); break;
            case Op::open: decision = admission.gateOpened(); break;
            case Op::close: admission.gateClosed(); break;
            case Op::hold: admission.hold(); break;
            case Op::release: decision = admission.released(); break;
            case Op::request: decision = admission.pictureRequested(); break;
            case Op::replace: admission.connectionReplaced(); break;
            // A restart discards the waiting frame and counts it as stale, while a reattach keeps
            // it to go out when the gate opens.
            case Op::restart: admission.captureRestarted(); break;
            case Op::reattach: admission.captureReattached(); break;
            }
            // For a capture `frame` is the input and not an expectation, so the decision is not
            // compared here. Whether the frame went out at once shows in admittedAtOnce at the
            // end.
            if (step.op == Op::capture) {
                continue;
            }
            if (step.frame == 0) {
                EXPECT_TRUE(decision.isIdle()) << script.name << ", step " << index;
            } else {
                const auto* send = decision.sending();
                // Fatal, because the pointer is dereferenced next; a failure also ends the test
                // before the remaining scripts.
                ASSERT_TRUE(send) << script.name << ", step " << index;
                EXPECT_EQ(send->frame, step.frame) << script.name << ", step " << index;
                EXPECT_EQ(send->isReplay, step.replay) << script.name << ", step " << index;
                // A replay after a replace must name the new connection, not the one that first
                // carried the frame.
                EXPECT_EQ(send->connection, admission.generations().connection) << script.name;
            }
        }
        EXPECT_EQ(admission.tally(), script.tally) << script.name;
    }
}

TEST(RawFrameAdmissionTest, StaleCapturesAreCountedAndNeverSent) {
    Admission admission(PipelineGenerations{});
    // Saved before the restart, so that the capture below arrives with an outdated generation.
    const auto old = admission.generations().capture;
    admission.captureRestarted();
    // With the gate open a current frame would be sent at once, so the idle decision below comes
    // from the old generation and not from waiting.
    admission.gateOpened();
    EXPECT_TRUE(admission.captured(1, old).isIdle());
    // Closing the window returns its counts and starts a new one, which is why the tally is empty
    // afterwards.
    EXPECT_EQ(admission.closeTallyWindow().staleDiscards, 1);
    EXPECT_EQ(admission.tally(), FrameTally{});
}

} // namespace
} // namespace ov::raw_frame_admission_test
