#include "application/services/DiagnosticsCollector.h"

namespace ov {

asio::awaitable<DiagnosticsSummary> DiagnosticsCollector::summary() {
    const SystemInformation information = co_await parts_.systemInformation.systemInformation();
    std::vector<DiagnosticsPeer> peers = co_await parts_.sessions.diagnosticsPeers();
    std::vector<DiagnosticsField> settings = co_await parts_.settings.diagnosticsFields();
    std::optional<SpeedTestResult> lastSpeedTest = co_await parts_.sessions.lastSpeedTest();
    std::vector<DiagnosticsField> account;
    if (parts_.account != nullptr) {
        account = co_await parts_.account->accountFields();
    }
    co_return DiagnosticsSummary{parts_.role,         parts_.appVersion,  information.systemVersion,
                                 information.modelIdentifier, std::move(peers), std::move(settings),
                                 std::move(lastSpeedTest),    std::move(account)};
}

asio::awaitable<DiagnosticsExportOutcome> DiagnosticsCollector::exportTo(std::filesystem::path destination) {
    DiagnosticsSummary gathered = co_await summary();
    std::optional<DiagnosticsExportFailure> failure;
    std::filesystem::path archive;
    try {
        archive = co_await parts_.exporter.exportArchive(std::move(gathered), std::move(destination));
    } catch (const DiagnosticsExportError& error) {
        failure = error.which();
    }
    if (failure) {
        parts_.log.error(LogCategory::diagnostics, "diagnostics export failed: " + std::string(toToken(*failure)));
        co_return DiagnosticsExportOutcome::failed();
    }
    parts_.analytics.record(AnalyticsEvent::diagnosticsExported(parts_.role));
    parts_.log.info(LogCategory::diagnostics, "diagnostics exported");
    co_return DiagnosticsExportOutcome::exported(std::move(archive));
}

asio::awaitable<void> DiagnosticsCollector::revealLogs() {
    if (!parts_.revealLogFiles) {
        co_return;
    }
    parts_.log.info(LogCategory::diagnostics, "revealing the log files");
    co_await parts_.revealLogFiles();
}

} // namespace ov
