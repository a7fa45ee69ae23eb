#pragma once

#include "application/services/ProductAnalytics.h"
#include "application/services/RoleSettings.h"
#include "application/services/StatisticsLine.h"
#include "core/logging/LogSink.h"
#include "core/peer/AppVersion.h"
#include "core/peer/Role.h"
#include "ports/system/Diagnostics.h"

#include <asio/awaitable.hpp>

#include <filesystem>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace ov {

/// A source of the account fields of a diagnostics summary.
class AccountDiagnosticsSource {
public:
    virtual ~AccountDiagnosticsSource() = default;
    virtual asio::awaitable<std::vector<DiagnosticsField>> accountFields() = 0;
};

/// How a diagnostics export ended: the archive written (where the exporter says), or a failure.
struct DiagnosticsExportOutcome {
    struct Exported {
        std::filesystem::path archive;
        friend bool operator==(const Exported&, const Exported&) = default;
    };
    struct Failed {
        /// Why the archive was not written, for the person to act on.
        DiagnosticsWriteProblem problem = DiagnosticsWriteProblem::other;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    std::variant<Exported, Failed> value;

    static DiagnosticsExportOutcome exported(std::filesystem::path archive) { return {Exported{std::move(archive)}}; }
    static DiagnosticsExportOutcome failed(DiagnosticsWriteProblem problem = DiagnosticsWriteProblem::other) {
        return {Failed{problem}};
    }

    friend bool operator==(const DiagnosticsExportOutcome&, const DiagnosticsExportOutcome&) = default;
};

/// How showing the log files ended: their folder opened in the file manager, or not (no file
/// manager, or it failed), with the folder that holds them so the person can be told where they are.
struct LogFilesReveal {
    std::filesystem::path folder;
    bool isShown = false;

    friend bool operator==(const LogFilesReveal&, const LogFilesReveal&) = default;
};

/// Gathers a diagnostics summary of the running role from its sources, exports it through the
/// exporter port (the archive of logs, crash reports and the summary), records the analytics event
/// of a successful export and logs the outcome; or reveals the log files. Keeps no state: calls may
/// run at once from any task, and a failed export can simply be repeated. Nothing here throws.
class DiagnosticsCollector {
public:
    using RevealLogFiles = std::function<asio::awaitable<LogFilesReveal>()>;

    struct Parts {
        Role role;
        AppVersion appVersion;
        DiagnosticsExporter& exporter;
        SystemInformationProvider& systemInformation;
        SettingsDiagnosticsSource& settings;
        AccountDiagnosticsSource* account = nullptr;
        SessionDiagnosticsSource& sessions;
        ProductAnalytics& analytics;
        RevealLogFiles revealLogFiles;
        LogSink& log;
    };

    explicit DiagnosticsCollector(Parts parts) : parts_(std::move(parts)) {}

    asio::awaitable<DiagnosticsSummary> summary();
    asio::awaitable<DiagnosticsExportOutcome> exportTo(std::filesystem::path destination);
    /// How revealing the log files ended; none without a reveal action.
    asio::awaitable<std::optional<LogFilesReveal>> revealLogs();

private:
    Parts parts_;
};

} // namespace ov
