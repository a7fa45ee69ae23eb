#pragma once

#include "core/time/WallClockDate.h"
#include "platform/diagnostics/HostFacts.h"
#include "platform/logging/LogLineFormatter.h"
#include "ports/system/Diagnostics.h"

#include <optional>
#include <string>
#include <vector>

namespace ov {

enum class LoginItemStatus;

/// The archive's "Summary.txt": a short line-oriented text for a person helping the user, with
/// e-mail addresses masked in every row and secret settings shown as "<redacted>".
struct DiagnosticsReport {
    std::string product;
    DiagnosticsSummary summary;
    HostFacts host;
    WallClockDate exportedAt;
    LogTimeZone timeZone = LogTimeZone::current();
    std::vector<std::string> logFiles;
    std::vector<std::string> crashReports;
    std::vector<std::string> notes;
    /// Whether this copy opens at login, as the login item tells it at export; absent when not
    /// asked. Where open at login is not offered, the stored wish is not what happens, and the
    /// summary says so.
    std::optional<LoginItemStatus> loginItem;

    /// Lines joined by line feeds and ended by one.
    std::string text() const;

    /// "yyyy-MM-dd'T'HH:mm:ssxxx", e.g. 2026-12-12T17:23:32+01:00.
    static std::string timestamp(WallClockDate date, const LogTimeZone& timeZone);
};

} // namespace ov
