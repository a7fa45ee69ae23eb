#pragma once

#include "application/services/StatisticsLine.h"

namespace ov {

class DisplaySessionRegistry;
class StageBoard;

/// The display's sessions as the statistics reporter and the diagnostics collector reach them:
/// statistics windows are closed through the registry, the computers come from the stage board,
/// and no speed test result is kept for the diagnostics summary.
///
/// Promises: usable from any task.
class RegistrySessionDiagnostics final : public SessionDiagnosticsSource {
public:
    /// The registry and the board are the role's, which keeps both longer than this and runs none of
    /// its tasks once this is gone.
    RegistrySessionDiagnostics(DisplaySessionRegistry& registry, const StageBoard& board)
        : registry_(registry), board_(board) {}

    asio::awaitable<StatisticsLines> closeStatisticsWindows(MonotonicInstant at, ProcessResources resources) override;
    /// The computers with an open window on the stage, in board order.
    asio::awaitable<std::vector<DiagnosticsPeer>> diagnosticsPeers() override;
    /// Always none: a display's summary names no speed test, whatever its computers measured.
    asio::awaitable<std::optional<SpeedTestResult>> lastSpeedTest() override;

private:
    DisplaySessionRegistry& registry_;
    const StageBoard& board_;
};

} // namespace ov
