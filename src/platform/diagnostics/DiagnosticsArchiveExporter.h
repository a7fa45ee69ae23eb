#pragma once

#include "platform/network/NetworkManagerVPNs.h"
#include "platform/diagnostics/CrashReportLocator.h"
#include "platform/diagnostics/HostFacts.h"
#include "platform/diagnostics/PowerProfiles.h"
#include "platform/logging/LogLineFormatter.h"
#include "ports/system/Diagnostics.h"

#include <asio/thread_pool.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ov {

class LogSink;
class LoginItemService;
enum class LoginItemStatus;

/// Writes the diagnostics archive: masked copies of the log files and recent crash reports and a
/// "Summary.txt", staged in a private temporary folder and packed into one zip at the destination.
/// File work runs on the exporter's own thread, one export at a time; the caller's coroutine is
/// suspended, not blocked. Logs one line in `diagnostics` either way.
class DiagnosticsArchiveExporter final : public DiagnosticsExporter {
public:
    struct Environment {
        /// The log files, once everything logged so far is on disk (blocking; called on the
        /// exporter's own thread).
        std::function<std::vector<std::filesystem::path>()> logFiles;
        std::function<std::optional<VPNConfigurations>()> vpnConfigurations = [] { return NetworkManagerVPNs::current(); };
        /// Blocking with a short limit; called on the exporter's own thread.
        std::function<std::optional<std::string>()> powerProfile = [] { return PowerProfiles::active(); };
        std::function<HostFacts(std::optional<VPNConfigurations>, std::optional<std::string>)> hostFacts =
            &HostFacts::current;
        /// Asked whether this copy opens at login, so the summary does not tell a stored wish that
        /// cannot come true; none asks nothing.
        std::shared_ptr<LoginItemService> loginItems;
        std::function<WallClockDate()> now;
        LogTimeZone timeZone = LogTimeZone::current();
        std::filesystem::path temporaryFolder = std::filesystem::temp_directory_path();
    };

    DiagnosticsArchiveExporter(std::string productName, CrashReportLocator crashReports, LogSink& log,
                               Environment environment);
    ~DiagnosticsArchiveExporter() override;

    /// Throws `DiagnosticsExportError`.
    asio::awaitable<std::filesystem::path> exportArchive(DiagnosticsSummary summary,
                                                         std::filesystem::path destination) override;

    /// One export's inputs, run synchronously.
    struct Job {
        std::string productName;
        std::filesystem::path destination;
        DiagnosticsSummary summary;
        std::vector<std::filesystem::path> logFiles;
        std::vector<std::filesystem::path> crashReports;
        HostFacts host;
        std::optional<LoginItemStatus> loginItem;
        WallClockDate exportedAt;
        LogTimeZone timeZone = LogTimeZone::current();
        std::filesystem::path temporaryFolder;

        struct Written {
            std::filesystem::path archive;
        };
        struct Failed {
            DiagnosticsExportFailure failure;
            std::string reason;
            DiagnosticsWriteProblem problem = DiagnosticsWriteProblem::other;
        };
        using Outcome = std::variant<Written, Failed>;

        Outcome run() const;
    };

    /// The copy of a file's bytes that goes into the archive: unchanged without an at sign, else
    /// decoded as UTF-8 (invalid sequences replaced) with every e-mail address masked.
    static std::string maskedContents(const std::string& bytes);

private:
    asio::awaitable<Job::Outcome> gather(DiagnosticsSummary summary, std::filesystem::path destination,
                                         WallClockDate exportedAt);

    std::string productName_;
    CrashReportLocator crashReports_;
    LogSink& log_;
    Environment environment_;
    asio::thread_pool queue_{1};
};

} // namespace ov
