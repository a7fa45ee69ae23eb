/*
 * Gathers one diagnostics export and reports its outcome. `exportArchive` fixes the export time
 * and hands `gather` to the one-thread pool; `gather` collects the inputs into a `Job`, and
 * `Job::run` does the file work in order: staging folder, masked copies, summary, zip. The summary
 * comes after the copies because it tells which of them succeeded. A source that cannot be copied
 * does not stop the export unless every listed log fails. `run` returns `Written` or `Failed`, and
 * `exportArchive` turns that into a log line and a path or an exception.
 */
#include "platform/diagnostics/DiagnosticsArchiveExporter.h"

#include "core/identity/Uuid.h"
#include "core/logging/LogSink.h"
#include "platform/diagnostics/ArchiveNaming.h"
#include "platform/diagnostics/DiagnosticsRedaction.h"
#include "platform/diagnostics/DiagnosticsReport.h"
#include "platform/diagnostics/ZipArchiver.h"
#include "ports/system/SystemPorts.h"

#include <asio/co_spawn.hpp>
#include <asio/use_awaitable.hpp>
#include <fmt/format.h>
#include <unicode/unistr.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <fstream>

#include <fcntl.h>
#include <unistd.h>

namespace ov {
namespace {

// An empty file gives an empty string, not none, so it is still copied and does not count as
// unreadable.
std::optional<std::string> readWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        return std::nullopt;
    }
    return bytes;
}

/// Writes a new file; fails when the name is taken.
bool writeNew(const std::filesystem::path& path, const std::string& bytes) {
    // `O_EXCL` keeps a copy already made: when two sources from different folders share a file
    // name, the first copy stays and the second is reported as not written.
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        return false;
    }
    std::size_t written = 0;
    // `write` may take fewer bytes than asked for. If it takes 4096 of 10000, the next call starts
    // at offset 4096 with 5904 left. Empty contents skip the loop and leave an empty file.
    while (written < bytes.size()) {
        const auto count = ::write(descriptor, bytes.data() + written, bytes.size() - written);
        // Zero counts as failure too, since the loop would otherwise never advance. The partial
        // file is removed so that no cut-off copy gets packed.
        if (count <= 0) {
            ::close(descriptor);
            ::unlink(path.c_str());
            return false;
        }
        written += static_cast<std::size_t>(count);
    }
    // Some file systems report a write error only at close, so its result counts.
    return ::close(descriptor) == 0;
}

/// An apport report without its encoded fields ("CoreDump: base64" and the lines that continue
/// it): those are the program's memory and attachments, never read here.
std::optional<std::string> apportText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string text;
    std::string line;
    bool skipping = false;
    while (std::getline(in, line)) {
        // A leading space continues the field above, so the line shares that field's fate: kept
        // after a plain field, dropped after an encoded one.
        if (!line.empty() && line.front() == ' ') {
            if (!skipping) {
                text += line + "\n";
            }
            continue;
        }
        // "CoreDump: base64" has its colon at 8, and the text from 10 on equals "base64", so the
        // field becomes "CoreDump: (left out)" and skipping starts. "Signal: 11" is kept and ends
        // any skipping, as does a line without ": ".
        const auto colon = line.find(": ");
        skipping = colon != std::string::npos && line.compare(colon + 2, std::string::npos, "base64") == 0;
        if (skipping) {
            text += line.substr(0, colon) + ": (left out)\n";
        } else {
            text += line + "\n";
        }
    }
    // The loop also ends at the normal end of the file, which sets the fail bit; only the bad bit
    // tells a real read error.
    if (in.bad()) {
        return std::nullopt;
    }
    return text;
}

/// Copies each readable file, masked, into `folder` under its own name; returns the copies.
/// Memory images are not among them (see `CrashReportLocator::isMemoryImage`).
std::vector<std::filesystem::path> copyMasked(const std::vector<std::filesystem::path>& sources,
                                              const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> copied;
    for (const auto& source : sources) {
        if (CrashReportLocator::isMemoryImage(source)) {
            continue;
        }
        // Both tests are needed: a ".crash" file without the leading underscore is not taken for
        // apport's and is read whole.
        const auto bytes = source.extension() == ".crash" && source.filename().string().starts_with("_")
                               ? apportText(source)
                               : readWhole(source);
        // Left out without an error; `summaryReport` finds the loss by comparing the number of
        // copies with the number of sources.
        if (!bytes) {
            continue;
        }
        const auto target = folder / source.filename();
        if (writeNew(target, DiagnosticsArchiveExporter::maskedContents(*bytes))) {
            copied.push_back(target);
        }
    }
    return copied;
}

} // namespace

std::string DiagnosticsArchiveExporter::maskedContents(const std::string& bytes) {
    // In UTF-8 the byte of an at sign never occurs inside a longer character, so a byte search is
    // enough, even in text with invalid sequences.
    if (bytes.find('@') == std::string::npos) {
        return bytes;
    }
    std::string text;
    icu::UnicodeString::fromUTF8(icu::StringPiece(bytes.data(), static_cast<std::int32_t>(bytes.size())))
        .toUTF8String(text);
    return DiagnosticsRedaction::maskingEmails(text);
}

namespace {

/// The archive's summary: the job's facts, the files it holds and what could not be read.
DiagnosticsReport summaryReport(const DiagnosticsArchiveExporter::Job& job, const std::vector<std::filesystem::path>& copiedLogs,
                                const std::vector<std::filesystem::path>& copiedReports) {
    DiagnosticsReport report{.product = job.productName,
                             .summary = job.summary,
                             .host = job.host,
                             .exportedAt = job.exportedAt,
                             .timeZone = job.timeZone,
                             .logFiles = {},
                             .crashReports = {},
                             .notes = {},
                             .loginItem = job.loginItem};
    if (copiedLogs.size() < job.logFiles.size()) {
        report.notes.push_back(fmt::format("{} log files could not be read", job.logFiles.size() - copiedLogs.size()));
    }
    // Memory images are left out on purpose, so they must not count as unreadable. With 6 reports,
    // 2 of them images, and 3 copies, 3 + 2 < 6 holds and the note says 1. The comparison also
    // keeps the unsigned subtraction from wrapping.
    const auto images = static_cast<std::size_t>(
        std::count_if(job.crashReports.begin(), job.crashReports.end(), &CrashReportLocator::isMemoryImage));
    if (copiedReports.size() + images < job.crashReports.size()) {
        report.notes.push_back(fmt::format("{} crash reports could not be read",
                                           job.crashReports.size() - copiedReports.size() - images));
    }
    for (const auto& copy : copiedLogs) {
        report.logFiles.push_back(copy.filename().string());
    }
    // Newest first, as found; a memory image is named where it lies, since it stays on this machine.
    for (const auto& found : job.crashReports) {
        if (CrashReportLocator::isMemoryImage(found)) {
            report.crashReports.push_back(found.string() + " (a memory image, not in the archive)");
            continue;
        }
        // Copies keep their source's file name, so the name links the two. A report without a copy
        // gets no row here and shows only in the note's count.
        const auto copy = std::find_if(copiedReports.begin(), copiedReports.end(), [&found](const auto& copied) {
            return copied.filename() == found.filename();
        });
        if (copy != copiedReports.end()) {
            report.crashReports.push_back(copy->filename().string());
        }
    }
    return report;
}

// The stream is closed before it is tested, because buffered text may reach the disk only then; a
// failed flush sets the fail bit.
bool writeSummary(const std::filesystem::path& file, const DiagnosticsReport& report) {
    std::ofstream summaryFile(file, std::ios::binary | std::ios::trunc);
    summaryFile << report.text();
    summaryFile.close();
    return static_cast<bool>(summaryFile);
}

} // namespace

DiagnosticsArchiveExporter::Job::Outcome DiagnosticsArchiveExporter::Job::run() const {
    std::optional<std::string> qualifier;
    if (summary.role) {
        qualifier = std::string(toToken(*summary.role));
    }
    const auto baseName = ArchiveNaming::baseName(productName, qualifier, exportedAt, timeZone);
    // The random part keeps exports with the same base name apart. It stays out of `root`, the
    // folder that is packed.
    const auto staging = temporaryFolder / (baseName + "-" + Uuid::random().uuidString());
    const auto root = staging / baseName;
    const auto logsFolder = root / "Logs";
    const auto crashFolder = root / "Crash Reports";

    // Removes the staging folder on every way out of `run`, exceptions included. It is declared
    // before the first folder is made, so a half-made tree goes too, and after `staging`, which it
    // refers to. The `error_code` overload keeps the destructor from throwing.
    struct RemoveStaging {
        const std::filesystem::path& staging;
        ~RemoveStaging() {
            std::error_code ignored;
            std::filesystem::remove_all(staging, ignored);
        }
    } removeStaging{staging};

    const auto writeFailed = [](const std::error_code& error) {
        return Failed{DiagnosticsExportFailure::writeFailed, error.message(), diagnosticsWriteProblemOf(error.value())};
    };
    std::error_code error;
    // Creates the staging folder and `root` on the way to the logs folder.
    std::filesystem::create_directories(logsFolder, error);
    if (error) {
        return writeFailed(error);
    }
    // Only this user may read what is being gathered.
    std::filesystem::permissions(staging, std::filesystem::perms::owner_all, error);
    if (!crashReports.empty()) {
        std::filesystem::create_directories(crashFolder, error);
        if (error) {
            return writeFailed(error);
        }
    }

    const auto copiedLogs = copyMasked(logFiles, logsFolder);
    // An empty list of logs is no failure. With 4 listed, 1 copy is enough to go on, with a note
    // about the other 3; 0 copies end the export.
    if (!logFiles.empty() && copiedLogs.empty()) {
        return Failed{DiagnosticsExportFailure::logsUnavailable,
                      fmt::format("none of {} log files could be read", logFiles.size())};
    }
    const auto copiedReports = crashReports.empty() ? std::vector<std::filesystem::path>{}
                                                    : copyMasked(crashReports, crashFolder);

    if (!writeSummary(root / "Summary.txt", summaryReport(*this, copiedLogs, copiedReports))) {
        return Failed{DiagnosticsExportFailure::writeFailed, "Summary.txt could not be written"};
    }

    // A bare file name has no parent, and creating an empty path would be an error.
    if (destination.has_parent_path()) {
        std::filesystem::create_directories(destination.parent_path(), error);
        if (error) {
            return writeFailed(error);
        }
    }
    // A returned value means failure; none means the zip was written. The staging folder must
    // still exist here, and is removed only when `run` returns.
    if (auto failure = ZipArchiver::archive(root, destination)) {
        return Failed{DiagnosticsExportFailure::writeFailed, std::move(failure->reason),
                      diagnosticsWriteProblemOf(failure->systemError)};
    }
    return Written{destination};
}

DiagnosticsArchiveExporter::DiagnosticsArchiveExporter(std::string productName, CrashReportLocator crashReports,
                                                       LogSink& log, Environment environment)
    : productName_(std::move(productName)),
      crashReports_(std::move(crashReports)),
      log_(log),
      environment_(std::move(environment)) {
    // `now` is the one clock for the export, so a caller can supply its own; without one the
    // system clock is used, with fractions of a second kept.
    if (!environment_.now) {
        environment_.now = [] {
            const auto now = std::chrono::system_clock::now().time_since_epoch();
            return WallClockDate::fromUnixSeconds(std::chrono::duration<double>(now).count());
        };
    }
}

// Waits for exports under way, since `gather` reads this object's members. The pool's own
// destructor would stop the pool first and could abandon them. Must not run on the pool's thread,
// which would wait for itself.
DiagnosticsArchiveExporter::~DiagnosticsArchiveExporter() { queue_.join(); }

// The arguments are taken by value because the coroutine starts only after the call that made it
// has returned; references could dangle by then.
asio::awaitable<DiagnosticsArchiveExporter::Job::Outcome>
DiagnosticsArchiveExporter::gather(DiagnosticsSummary summary, std::filesystem::path destination, WallClockDate exportedAt) {
    std::optional<LoginItemStatus> loginItem;
    if (environment_.loginItems) {
        try {
            loginItem = co_await environment_.loginItems->status();
        } catch (const std::exception&) {
            // Not known: the summary shows the stored wish.
        }
    }
    // The fields are evaluated in the order written, so the logs are drained first. `logFiles` and
    // `powerProfile` may be empty functions; `vpnConfigurations` and `hostFacts` are called
    // unchecked and must be set. The crash reports' age is measured from `exportedAt`, the time
    // the summary shows.
    Job job{.productName = productName_,
            .destination = std::move(destination),
            .summary = std::move(summary),
            .logFiles = environment_.logFiles ? environment_.logFiles() : std::vector<std::filesystem::path>{},
            .crashReports = crashReports_.recentReports(exportedAt),
            .host = environment_.hostFacts(environment_.vpnConfigurations(),
                                           environment_.powerProfile ? environment_.powerProfile() : std::nullopt),
            .loginItem = loginItem,
            .exportedAt = exportedAt,
            .timeZone = environment_.timeZone,
            .temporaryFolder = environment_.temporaryFolder};
    co_return job.run();
}

asio::awaitable<std::filesystem::path> DiagnosticsArchiveExporter::exportArchive(DiagnosticsSummary summary,
                                                                                 std::filesystem::path destination) {
    // Taken before queueing, so an export that waits behind another still carries the time it was
    // started.
    const auto exportedAt = environment_.now();
    // Everything that touches the disk, the log drain included, runs on the export thread. The
    // work is a named coroutine, not a lambda: GCC 12 destroys lambda captures twice inside co_await.
    auto work = gather(std::move(summary), std::move(destination), exportedAt);
    const Job::Outcome outcome = co_await asio::co_spawn(queue_, std::move(work), asio::use_awaitable);

    // Only the file name is logged, not the folder it lies in.
    if (const auto* written = std::get_if<Job::Written>(&outcome)) {
        log_.info(LogCategory::diagnostics, "Diagnostics exported to " + written->archive.filename().string());
        co_return written->archive;
    }
    // The outcome has just two alternatives, so this is the other one. The reason text goes to the
    // log; the exception carries only the failure and problem codes.
    const auto& failed = std::get<Job::Failed>(outcome);
    log_.error(LogCategory::diagnostics, "Diagnostics could not be exported: " + failed.reason);
    throw DiagnosticsExportError(failed.failure, failed.problem);
}

} // namespace ov
