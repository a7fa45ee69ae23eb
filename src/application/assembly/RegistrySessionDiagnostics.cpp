/*
 * Answers the statistics and diagnostics questions by passing them on to the registry and the
 * stage board, keeping no state of its own.
 */
#include "application/assembly/RegistrySessionDiagnostics.h"

#include "application/registry/DisplaySessionRegistry.h"
#include "application/stage/StageBoard.h"

namespace ov {

asio::awaitable<StatisticsLines> RegistrySessionDiagnostics::closeStatisticsWindows(MonotonicInstant at,
                                                                                  ProcessResources resources) {
    co_return co_await registry_.closeStatisticsWindows(at, resources);
}

// The board is read when the awaitable runs, not when it is created.
asio::awaitable<std::vector<DiagnosticsPeer>> RegistrySessionDiagnostics::diagnosticsPeers() {
    co_return board_.states.value().diagnosticsPeers();
}

asio::awaitable<std::optional<SpeedTestResult>> RegistrySessionDiagnostics::lastSpeedTest() {
    co_return std::nullopt;
}

} // namespace ov
