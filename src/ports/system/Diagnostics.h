#pragma once

#include "core/common/EnumTokens.h"
#include "core/link/LinkKind.h"
#include "core/link/SpeedTest.h"
#include "core/peer/AppVersion.h"
#include "core/peer/ComputerModelFamily.h"
#include "core/peer/ProcessorArchitecture.h"
#include "core/peer/Role.h"
#include "core/peer/SystemVersion.h"
#include "core/quality/QualityLevel.h"
#include "core/statistics/ProcessResources.h"
#include "ports/common/PortError.h"
#include "ports/system/HardwareIdentifier.h"

#include <asio/awaitable.hpp>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace ov {

/// A computer known to the running sessions, as the diagnostics list it.
struct DiagnosticsPeer {
    std::string name;
    /// Absent when the computer is not connected.
    std::optional<LinkKind> link;
    std::optional<QualityLevel> quality;

    friend bool operator==(const DiagnosticsPeer&, const DiagnosticsPeer&) = default;
};

/// A setting's dotted key or an account fact's name, with its value already rendered as text.
struct DiagnosticsField {
    std::string key;
    std::string value;

    friend bool operator==(const DiagnosticsField&, const DiagnosticsField&) = default;
};

/// What the diagnostics archive summarises.
struct DiagnosticsSummary {
    std::optional<Role> role;
    AppVersion appVersion;
    SystemVersion systemVersion;
    std::optional<std::string> modelIdentifier;
    std::vector<DiagnosticsPeer> peers;
    std::vector<DiagnosticsField> settings;
    std::optional<SpeedTestResult> lastSpeedTest;
    std::vector<DiagnosticsField> account;

    friend bool operator==(const DiagnosticsSummary&, const DiagnosticsSummary&) = default;
};

enum class DiagnosticsExportFailure {
    logsUnavailable,  // there were log files and none could be read
    writeFailed,      // writing the archive or a part of it failed
};

template <>
struct EnumTokens<DiagnosticsExportFailure> {
    static constexpr std::array<std::string_view, 2> tokens{"logsUnavailable", "writeFailed"};
};

/// Why the archive could not be written where it was to go, in the terms a person acts on: the
/// folder may not be written by this user, the disk is full, the disk is read-only, or something
/// else (the system's words then stay in the log).
enum class DiagnosticsWriteProblem {
    notPermitted,
    diskFull,
    readOnlyDisk,
    other,
};

template <>
struct EnumTokens<DiagnosticsWriteProblem> {
    static constexpr std::array<std::string_view, 4> tokens{"notPermitted", "diskFull", "readOnlyDisk", "other"};
};

/// The problem of a failed system call, by its `errno`.
DiagnosticsWriteProblem diagnosticsWriteProblemOf(int systemError) noexcept;

/// What an export throws: its failure and, for a write, why.
class DiagnosticsExportError : public PortError<DiagnosticsExportFailure> {
public:
    explicit DiagnosticsExportError(DiagnosticsExportFailure which,
                                    DiagnosticsWriteProblem problem = DiagnosticsWriteProblem::other) noexcept
        : PortError(which), problem_(problem) {}
    DiagnosticsWriteProblem problem() const noexcept { return problem_; }

private:
    DiagnosticsWriteProblem problem_;
};

class DiagnosticsExporter {
public:
    virtual ~DiagnosticsExporter() = default;
    /// Writes the archive for the summary at the destination and returns where it was written;
    /// throws `DiagnosticsExportError`.
    virtual asio::awaitable<std::filesystem::path> exportArchive(DiagnosticsSummary summary,
                                                                  std::filesystem::path destination) = 0;
};

/// Facts about this machine.
struct SystemInformation {
    ComputerModelFamily modelFamily = ComputerModelFamily::other;
    std::optional<std::string> modelIdentifier;
    SystemVersion systemVersion;
    ProcessorArchitecture architecture = ProcessorArchitecture::intel;
    std::string computerName;
    /// Absent when the platform identifier cannot be read.
    std::optional<HardwareIdentifier> hardwareIdentifier;
    /// The machine's product name as its firmware states it ("ThinkPad X1 Carbon Gen 9"), for people
    /// reading diagnostics where there is no model identifier; never sent to a computer.
    std::optional<std::string> productName;

    friend bool operator==(const SystemInformation&, const SystemInformation&) = default;
    /// Every field, the hardware identifier only as "<hardware identifier>".
    friend std::ostream& operator<<(std::ostream& out, const SystemInformation& information);
};

class SystemInformationProvider {
public:
    virtual ~SystemInformationProvider() = default;
    /// Read again at each call.
    virtual asio::awaitable<SystemInformation> systemInformation() = 0;
    /// CPU time, resident memory, the instant and the main queue's lateness since the previous
    /// sample (each call starts a new window).
    virtual asio::awaitable<ProcessUsageSample> processUsage() = 0;
    /// While off, nothing is measured and the lateness summary is empty.
    virtual void watchMainQueue(bool watching) = 0;
};

} // namespace ov

template <>
struct std::hash<ov::DiagnosticsExportFailure> : ov::TokenHash<ov::DiagnosticsExportFailure> {};
template <>
struct std::hash<ov::DiagnosticsPeer> {
    std::size_t operator()(const ov::DiagnosticsPeer& peer) const noexcept;
};
template <>
struct std::hash<ov::DiagnosticsField> {
    std::size_t operator()(const ov::DiagnosticsField& field) const noexcept {
        return ov::hashValues(field.key, field.value);
    }
};
template <>
struct std::hash<ov::DiagnosticsSummary> {
    std::size_t operator()(const ov::DiagnosticsSummary& summary) const noexcept;
};
template <>
struct std::hash<ov::SystemInformation> {
    std::size_t operator()(const ov::SystemInformation& information) const noexcept;
};
