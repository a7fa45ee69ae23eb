// The display-wide services the composition root makes once and hands both to every session and to
// the registry.

#include "app/RoleApplication.h"
#include "app/SessionAssembly.h"

#include "application/assembly/DisplaySessionAssembly.h"
#include "application/devices/DisplayCameraHub.h"
#include "application/handshake/FrameAssemblerFactory.h"
#include "core/concurrency/IoRuntime.h"
#include "core/concurrency/StepExecutor.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "platform/clock/UptimeClock.h"
#include "ports/testing/FakePeerRecordStore.h"
#include "ports/testing/FakePowerService.h"
#include "ports/testing/PowerJournal.h"

#include <asio/co_spawn.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/use_future.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace ov::app::session_assembly_test {
namespace {

using namespace std::chrono_literals;

// Spawns the coroutine on the runtime and blocks the calling test thread for its result, so the
// runtime has to be running first. An exception thrown in the coroutine is rethrown here by the
// future; after 20 seconds without a result the helper throws instead of hanging the test run.
template <class T>
T assemblyFinish(IoRuntime& runtime, asio::awaitable<T> awaitable) {
    auto future = asio::co_spawn(runtime.executor(), std::move(awaitable), asio::use_future);
    if (future.wait_for(20s) != std::future_status::ready) {
        throw std::runtime_error("timed out");
    }
    return future.get();
}

/// The first value of a fact stream that is known (not none).
asio::awaitable<std::optional<DisplayCameraAvailability>> firstKnown(
    AsyncQueue<std::optional<DisplayCameraAvailability>> stream) {
    // Each element is itself an optional, so two kinds of none meet here: an empty next means the
    // stream has ended and leaves the loop, while an empty value inside it is a fact not yet known
    // and is passed over.
    while (auto next = co_await stream.next(asio::use_awaitable)) {
        if (*next) {
            co_return *next;
        }
    }
    co_return std::nullopt;
}

class SessionAssemblyTest : public ::testing::Test {
protected:
    void SetUp() override { runtime.start(); }
    // Stop comes before join, since join waits for the worker threads to end. A test's local
    // variables are destroyed before this runs, so whatever a worker thread may still call must
    // not refer to them.
    void TearDown() override {
        runtime.stop();
        runtime.join();
    }

    // Clock, peer records and board are made anew by each call, while log and power are the
    // fixture's own. The store for wake targets, the sleep control and the quit are left unset, so
    // a test that wants one of those features adds it before calling shared.
    SessionAssembly::Inputs inputs() {
        SessionAssembly::Inputs made;
        made.executor = runtime.executor();
        made.environment.clock = std::make_shared<UptimeClock>();
        made.environment.log = log;
        made.environment.power = power;
        made.environment.peerRecords = std::make_shared<testing::FakePeerRecordStore>();
        made.board = std::make_shared<StageBoard>();
        made.environment.build = BuildVersions{AppVersion{MarketingVersion(1, 0, 0), 1},
                                               *ProtocolVersionRange::make(ProtocolVersion{3}, ProtocolVersion{1})};
        return made;
    }

    // Two worker threads, so callbacks from the runtime may run beside the test thread and beside
    // each other. Being declared first, the runtime is destroyed after the log and the power
    // service.
    IoRuntime runtime{2};
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
    std::shared_ptr<testing::FakePowerService> power = std::make_shared<testing::FakePowerService>();
};

TEST_F(SessionAssemblyTest, TheRegistryIsHandedWhatTheSessionsShare) {
    const auto made = inputs();
    const auto shared = SessionAssembly::shared(made);
    ASSERT_TRUE(shared.bc7);
    ASSERT_TRUE(shared.activities);
    ASSERT_TRUE(shared.camera);
    EXPECT_FALSE(shared.microphone) << "no sound players: no microphone";

    DisplayPorts ports;
    // The ports are filled before they are moved into the role below; after that move the test can
    // reach the shared services only through the role.
    SessionAssembly::handOver(shared, made, ports);
    int makers = 0;
    // The role supplies the board, so the maker takes a copy of the inputs and replaces the board
    // in it. Both the inputs and the shared services are captured by reference and must outlive
    // every call of this function.
    ports.sessions = [&](std::shared_ptr<StageBoard> board) {
        ++makers;
        auto forSessions = made;
        forSessions.board = std::move(board);
        return SessionAssembly::maker(std::move(forSessions), shared);
    };
    ApplicationServices services;
    services.clock = made.environment.clock;
    services.log = log;
    services.power = power;
    services.peers = made.environment.peerRecords;
    auto role = RoleApplication::display(runtime.executor(), std::move(services), std::move(ports));
    // The count is read as soon as the role is built: one maker serves the role, however many
    // sessions it makes later.
    EXPECT_EQ(makers, 1);
    // One hold for the panel and one block-video budget: the registry's are the sessions' own.
    EXPECT_EQ(role->registry()->activities(), shared.activities);
}

TEST_F(SessionAssemblyTest, ComputerWakeIsAssembledAndOfferedOnlyWithAStoreForItsTargets) {
    for (const bool stores : {true, false}) {
        auto made = inputs();
        if (stores) {
            made.wakeTargets = std::make_shared<testing::FakeWakeTargetStore>();
        }
        const auto shared = SessionAssembly::shared(made);
        DisplayPorts ports;
        SessionAssembly::handOver(shared, made, ports);
        EXPECT_EQ(shared.computerWake != nullptr, stores);
        // This compares pointers: in the first round both are the same object, in the second both
        // are null. The offer follows the same condition, so no computer is offered a wake that
        // nothing here could carry out.
        EXPECT_EQ(ports.registry.computerWake, shared.computerWake);
        EXPECT_EQ(ports.registry.offers.computerWake, stores);
    }
}

TEST_F(SessionAssemblyTest, PowerAndClosingTheProgramAreOfferedWithTheServicesThatServeThem) {
    for (const bool serves : {true, false}) {
        auto made = inputs();
        std::atomic<int> quits = 0;
        // Only the close answers: the camera's hub reports on the runtime meanwhile.
        auto closes = std::make_shared<std::atomic<int>>(0);
        // The callback shares ownership of its counter, because a report may arrive from a runtime
        // thread after this round's variables are gone. The counter is atomic for the same reason.
        made.environment.analytics = [closes](const AnalyticsEvent& event) {
            if (event == AnalyticsEvent::displayAppCloseAnswered(DisplayAppCloseOutcome::closed)) {
                ++*closes;
            }
        };
        // Both services are set before shared and handOver read the inputs. Without them the
        // offers of power and of closing the program are false, as the second round checks.
        if (serves) {
            made.sleepControl = std::make_shared<testing::FakeDisplaySleepControl>();
            made.quitWithoutAsking = [&quits] { ++quits; };
        }
        const auto shared = SessionAssembly::shared(made);
        DisplayPorts ports;
        SessionAssembly::handOver(shared, made, ports);
        EXPECT_EQ(ports.registry.offers.power, serves);
        EXPECT_EQ(ports.registry.offers.closeApp, serves);
        EXPECT_EQ(ports.registry.sleepControl, made.sleepControl);
        // The sessions' own: what the maker makes every session from, the inputs moved into it.
        const auto closeApp = SessionAssembly::sessionAssembly(std::move(made), shared).environment.closeApp;
        // The function is empty when there is no quit to call, and calling an empty one would
        // fail, so this check has to stop the test before the call below.
        ASSERT_EQ(static_cast<bool>(closeApp), serves);
        if (!serves) {
            continue;
        }
        // The quit is asked for and the request recorded; the session is not held up by the quit.
        assemblyFinish(runtime, closeApp());
        EXPECT_EQ(quits.load(), 1);
        EXPECT_EQ(closes->load(), 1);
    }
}

TEST_F(SessionAssemblyTest, WithoutACameraEveryComputerIsToldThereIsNone) {
    const auto made = inputs();
    const auto shared = SessionAssembly::shared(made);
    DisplayPorts ports;
    SessionAssembly::handOver(shared, made, ports);
    ASSERT_TRUE(ports.registry.camera);
    ASSERT_EQ(ports.registry.cameraHub, shared.camera);
    auto facts = ports.registry.camera->availability();
    // A null camera is how the hub is told that the machine has none. The stream was opened before
    // this start, and firstKnown skips values that are still unknown, so the answer awaited is the
    // settled one.
    shared.camera->start(nullptr);
    const auto known = assemblyFinish(runtime, firstKnown(std::move(facts)));
    ASSERT_TRUE(known);
    EXPECT_EQ(known->kind, DisplayCameraAvailability::Kind::noCamera);
    EXPECT_FALSE(known->hasCamera());
    // The hub's watch of the camera ends on the hub's strand before the runtime goes: a few turns
    // of it carry the cancellation to the end.
    shared.camera->stop();
    for (int turn = 0; turn < 4; ++turn) {
        assemblyFinish(runtime, shared.camera->hasListener());
    }
}

// Nothing on the step executor runs until this thread calls runReady, so the order of events is in
// the test's hands and the flags and counters its callbacks write need no lock.
TEST(SessionAssemblyStartTest, TheFrameAssemblersAreReadyBeforeTheDecodersAreMeasuredAndAGreetingWaitsForTheMeasurement) {
    StepExecutor step;
    auto log = std::make_shared<RecordingLogSink>();
    // Completions run on the step executor itself, so each is seen in the pass that made it.
    std::shared_ptr<const FrameAssemblerFactory> factory;
    bool made = false;
    asio::co_spawn(step.executor(),
                   SessionAssembly::frameAssemblers(step.executor(), PixelSize{1920, 1080}, std::make_shared<UptimeClock>(), log),
                   [&](std::exception_ptr, std::shared_ptr<const FrameAssemblerFactory> assemblers) {
                       factory = std::move(assemblers);
                       made = true;
                   });
    // The measurement's answer comes back only through this executor, after the assemblers are made.
    step.runReady();
    ASSERT_TRUE(made) << "the assemblers waited for the decoders' measurement";
    ASSERT_TRUE(factory);
    const auto offers = factory->offers();
    EXPECT_TRUE(std::any_of(offers.begin(), offers.end(), [](const FormatOffer& offer) {
        return offer.format == OfferedFormat::compressed(CompressedCodec::h264);
    })) << "H.264 is offered from the start";

    std::size_t settled = 0;
    // The exception is ignored, so a settle that fails counts as settled too; the log line checked
    // at the end tells that the measurement did answer.
    for (const auto& maker : factory->makers()) {
        asio::co_spawn(step.executor(), maker.stating->settle(), [&settled](std::exception_ptr) { ++settled; });
    }
    // At least 5 ms a turn over 12000 turns gives the measurement a minute or more; the loop ends
    // as soon as each maker has settled. The sleep leaves time for work done away from this
    // executor, whose results the next runReady picks up.
    for (int turn = 0; turn < 12000 && settled < factory->makers().size(); ++turn) {
        step.runReady();
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_EQ(settled, factory->makers().size()) << "the offers never settled";
    EXPECT_TRUE(log->contains("Pictures are decoded on the processor: H.264 is offered without hardware decoding"))
        << "settled before the measurement answered";
}

} // namespace
} // namespace ov::app::session_assembly_test
