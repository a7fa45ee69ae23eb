/*
 * Gathers the diagnostics summary of the running role and drives its export, turning the
 * exporter's typed error into an outcome value. An export first awaits the same summary that
 * callers can ask for alone, then hands it to the exporter, and only a written archive is reported
 * to analytics. Revealing the logs is a separate path that runs an injected action. The methods
 * share just the parts given at construction and change none of them, so no order of calls is
 * needed.
 */
#include "application/services/DiagnosticsCollector.h"

namespace ov {

asio::awaitable<DiagnosticsSummary> DiagnosticsCollector::summary() {
    const SystemInformation information = co_await parts_.systemInformation.systemInformation();
    std::vector<DiagnosticsPeer> peers = co_await parts_.sessions.diagnosticsPeers();
    std::vector<DiagnosticsField> settings = co_await parts_.settings.diagnosticsFields();
    std::optional<SpeedTestResult> lastSpeedTest = co_await parts_.sessions.lastSpeedTest();
    std::vector<DiagnosticsField> account;
    // The account source is the one part held by pointer; without it the account fields stay empty
    // and the summary is still complete.
    if (parts_.account != nullptr) {
        account = co_await parts_.account->accountFields();
    }
    // The summary's model is the one computers are told, else the product name a person knows.
    auto model = information.modelIdentifier ? information.modelIdentifier : information.productName;
    // The values fill the summary by position, so their order must follow its member order.
    co_return DiagnosticsSummary{parts_.role,        parts_.appVersion, information.systemVersion,
                                 std::move(model),   std::move(peers),  std::move(settings),
                                 std::move(lastSpeedTest), std::move(account)};
}

asio::awaitable<DiagnosticsExportOutcome> DiagnosticsCollector::exportTo(std::filesystem::path destination) {
    DiagnosticsSummary gathered = co_await summary();
    std::optional<DiagnosticsExportFailure> failure;
    DiagnosticsWriteProblem problem = DiagnosticsWriteProblem::other;
    std::filesystem::path archive;
    try {
        // The path kept is the one the exporter returns, which need not equal the requested
        // destination.
        archive = co_await parts_.exporter.exportArchive(std::move(gathered), std::move(destination));
    } catch (const DiagnosticsExportError& error) {
        failure = error.which();
        problem = error.problem();
    }
    // A failure returns before the analytics call below, so failed exports are never counted as
    // exported.
    if (failure) {
        // The exporter has told the failure, with its reason, as the export's one error; this line
        // only names the outcome.
        parts_.log.info(LogCategory::diagnostics, std::string("diagnostics export failed: ") +
                                                      (*failure == DiagnosticsExportFailure::logsUnavailable
                                                           ? "the logs could not be read"
                                                           : "the archive could not be written"));
        co_return DiagnosticsExportOutcome::failed(problem);
    }
    parts_.analytics.record(AnalyticsEvent::diagnosticsExported(parts_.role));
    parts_.log.info(LogCategory::diagnostics, "diagnostics exported");
    co_return DiagnosticsExportOutcome::exported(std::move(archive));
}

asio::awaitable<std::optional<LogFilesReveal>> DiagnosticsCollector::revealLogs() {
    // Calling an empty std::function would throw, so a missing action is answered with none
    // instead.
    if (!parts_.revealLogFiles) {
        co_return std::nullopt;
    }
    parts_.log.info(LogCategory::diagnostics, "revealing the log files");
    LogFilesReveal reveal = co_await parts_.revealLogFiles();
    if (!reveal.isShown) {
        parts_.log.warning(LogCategory::diagnostics, "the log files could not be shown in a file manager");
    }
    // Returned even when nothing was shown, since the folder in it still tells the person where to
    // look.
    co_return reveal;
}

} // namespace ov
