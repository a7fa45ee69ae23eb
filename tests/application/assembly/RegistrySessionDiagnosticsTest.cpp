/*
 * Checks that session diagnostics list a computer only when it has an open window, and that they
 * report no speed test when none ran. Two computers are published to a real stage board through
 * its adapter, one with a surface and one without, and the diagnostics read them back from there.
 * The registry is required to build the diagnostics but is never started. A small helper runs each
 * coroutine to its end, so the test itself stays synchronous.
 */
#include "application/assembly/RegistrySessionDiagnostics.h"

#include "application/registry/DisplaySessionRegistry.h"
#include "application/registry/support/RegistryFakes.h"
#include "application/stage/SessionStageBoardAdapter.h"
#include "application/stage/StageBoard.h"
#include "application/stage/StageTestSupport.h"
#include "core/concurrency/StepExecutor.h"
#include "core/concurrency/VirtualClock.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "ports/testing/FakePowerService.h"

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <gtest/gtest.h>

namespace ov::registry_session_diagnostics_test {
namespace {

// Runs one coroutine on an event loop of its own and returns its value. The optional is filled
// only on completion, so the work must not wait for anything outside this loop.
template <class T>
T diagnosticsResult(asio::awaitable<T> work) {
    asio::io_context context;
    std::optional<T> result;
    asio::co_spawn(context, std::move(work), [&](std::exception_ptr failure, T value) {
        if (failure) {
            // Thrown inside the handler, the exception leaves through run() and fails the calling
            // test.
            std::rethrow_exception(failure);
        }
        result = std::move(value);
    });
    context.run();
    return std::move(*result);
}

TEST(RegistrySessionDiagnosticsTest, ListsTheComputersWithAnOpenWindowAndNoSpeedTest) {
    StageBoard board;
    SessionStageBoardAdapter adapter(board);
    const auto shown = stagetest::computerNumbered(1, "Studio");
    const auto waiting = stagetest::computerNumbered(2, "Laptop");
    DisplaySessionStatus status;
    status.peer = shown;
    status.phase = StagePhase::connected();
    status.hasSurface = true;
    status.link = LinkKind::ethernet;
    adapter.publish(shown.installationID, status);
    // The same status object is reused, so the surface flag has to be cleared for the second
    // computer.
    status.peer = waiting;
    status.phase = StagePhase::waiting();
    adapter.publish(waiting.installationID, status);

    // A registry that never starts: nothing here reaches it.
    StepExecutor step;
    RegistryEnvironment environment;
    environment.clock = std::make_shared<VirtualClock>(step);
    environment.log = std::make_shared<RecordingLogSink>();
    environment.power = std::make_shared<testing::FakePowerService>();
    environment.board = std::make_shared<testing::RecordingRegistryBoard>();
    const auto registry = DisplaySessionRegistry::make(step.executor(), {}, std::move(environment));

    RegistrySessionDiagnostics diagnostics(*registry, board);
    const auto peers = diagnosticsResult(diagnostics.diagnosticsPeers());
    ASSERT_EQ(peers.size(), 1u);
    EXPECT_EQ(peers[0].name, "Studio");
    EXPECT_EQ(peers[0].link, LinkKind::ethernet);
    EXPECT_FALSE(diagnosticsResult(diagnostics.lastSpeedTest()));
}

} // namespace
} // namespace ov::registry_session_diagnostics_test
