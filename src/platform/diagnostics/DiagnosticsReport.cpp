/*
 * Turns the facts gathered for an export into the plain text of the summary. `text` builds a list
 * of lines, sending the rows of each block through `section`, which adds the heading and masks
 * e-mail addresses, and joins them at the end. Settings get a further check by key, since a secret
 * value need not look like an address. Facts that are lacking show as words such as "not known" or
 * "none", or their row or section is left out.
 */
#include "platform/diagnostics/DiagnosticsReport.h"

#include "core/settings/SettingsCatalog.h"
#include "platform/diagnostics/DiagnosticsRedaction.h"
#include "ports/system/SystemPorts.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cmath>
#include <cstdlib>

namespace ov {
namespace {

// Starts with a blank line, which sets each section off from what stands above it. Rows are masked
// here, so callers can pass peer names, paths and notes as they are; the title is not masked.
void section(std::vector<std::string>& lines, std::string_view title, const std::vector<std::string>& rows) {
    lines.emplace_back();
    lines.push_back(fmt::format("[{}]", title));
    for (const auto& row : rows) {
        lines.push_back(DiagnosticsRedaction::maskingEmails(row));
    }
}

// 16,700,000 ns gives "16.70 ms".
std::string milliseconds(TimeSpan span) { return fmt::format("{:.2f} ms", static_cast<double>(span.nanoseconds()) / 1e6); }

std::string thermalThrottling(const ThermalThrottling& throttling) {
    // The two facts are known independently of each other. Past this check at least one is
    // present, so the joined text is never empty: not throttling now with a count of 3 reads "not
    // now, 3 times since boot".
    if (!throttling.now && !throttling.countSinceBoot) {
        return "not known";
    }
    std::vector<std::string> parts;
    if (throttling.now) {
        parts.emplace_back(*throttling.now ? "now" : "not now");
    }
    if (const auto count = throttling.countSinceBoot) {
        parts.push_back(*count == 0 ? std::string("none since boot")
                        : *count == 1 ? std::string("once since boot")
                                      : fmt::format("{} times since boot", *count));
    }
    return fmt::format("{}", fmt::join(parts, ", "));
}

/// The value a person reads for the open-at-login setting: the stored wish, unless this copy
/// cannot open at login at all, when it is off whatever was stored.
std::string openAtLoginValue(const std::string& stored, std::optional<LoginItemStatus> status) {
    // An empty status equals neither value, so a state that could not be asked for falls through
    // to the stored wish, as do the remaining statuses.
    if (status == LoginItemStatus::notSupported) {
        return "false (open at login is not offered on this system)";
    }
    if (status == LoginItemStatus::needsInstalledPlace) {
        return "false (open at login is not offered for this copy, which is not the installed one)";
    }
    return stored;
}

} // namespace

std::string DiagnosticsReport::timestamp(WallClockDate date, const LogTimeZone& timeZone) {
    std::tm fields{};
    long offset = 0;
    // Rounds down rather than toward zero, so times before 1970 also land in the second they
    // belong to: -0.5 becomes -1, where a plain cast would give 0.
    timeZone.localTime(static_cast<std::time_t>(std::floor(date.unixSeconds())), fields, offset);
    // The sign is split off first, so that the division and remainder work on a positive number.
    // An offset of -12600 seconds gives '-', 12600 / 3600 = 3 and 3600 / 60 = 60 % 60... "-03:30".
    const char sign = offset < 0 ? '-' : '+';
    const long magnitude = std::labs(offset);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}{:02}:{:02}", fields.tm_year + 1900, fields.tm_mon + 1,
                       fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec, sign, magnitude / 3600,
                       (magnitude % 3600) / 60);
}

// One piece: the summary's sections in the order they read, top to bottom.
std::string DiagnosticsReport::text() const {
    std::vector<std::string> lines;
    lines.push_back(product + " diagnostics");
    lines.push_back("Exported: " + timestamp(exportedAt, timeZone));

    section(lines, "App",
            {"Version: " + summary.appVersion.description(),
             "Role: " + (summary.role ? std::string(toToken(*summary.role)) : std::string("not chosen"))});

    // Memory is divided by 1024 cubed, so 8,589,934,592 bytes read "8.0 GB". Uptime goes from
    // nanoseconds through seconds to hours: 5400 s read "1.5 h".
    std::vector<std::string> system{
        "System: " + host.systemDescription,
        // The version this display tells computers is the kernel's; the release names it whole.
        "Kernel: " + (host.kernelRelease.empty() ? summary.systemVersion.description() : host.kernelRelease),
        "Model: " + summary.modelIdentifier.value_or("unknown"),
        fmt::format("Processors: {}, {} active", host.processorCount, host.activeProcessorCount),
        fmt::format("Memory: {:.1f} GB", static_cast<double>(host.physicalMemory.bytes()) / 1073741824.0),
        "Power profile: " + host.powerProfile.value_or("not known"),
        "Thermal throttling: " + thermalThrottling(host.thermalThrottling),
        fmt::format("Uptime: {:.1f} h", static_cast<double>(host.uptime.nanoseconds()) / 1e9 / 3600.0),
    };
    // The row is left out when the VPN state is not known, so that it cannot be mistaken for zero
    // services.
    if (host.vpnConfigurations) {
        system.push_back(fmt::format("VPN services: {}, {} connected", host.vpnConfigurations->configured,
                                     host.vpnConfigurations->connected));
    }
    section(lines, "System", system);

    std::vector<std::string> peers;
    for (const auto& peer : summary.peers) {
        // Link and quality are independent: a peer without a link still shows its quality if one
        // is present.
        const auto link = peer.link ? "link " + std::string(toToken(*peer.link)) : std::string("not connected");
        const auto quality = peer.quality ? ", quality " + std::string(toToken(*peer.quality)) : std::string();
        peers.push_back("- " + peer.name + ": " + link + quality);
    }
    if (peers.empty()) {
        peers.emplace_back("none");
    }
    section(lines, "Peers", peers);

    std::vector<std::string> speed;
    if (const auto& test = summary.lastSpeedTest) {
        const auto& m = test->measurement;
        speed.push_back("Link: " + std::string(toToken(m.link)));
        // The sustained rate may be absent from a finished test, while the burst rate is always
        // printed. A megabit is 1,000,000 bits here, so 250,000,000 bit/s read "250.0 Mbit/s".
        speed.push_back(m.sustainedRate ? fmt::format("Sustained rate: {:.1f} Mbit/s",
                                                      static_cast<double>(m.sustainedRate->bitsPerSecond()) / 1e6)
                                        : std::string("Sustained rate: not measured"));
        speed.push_back(fmt::format("Burst rate: {:.1f} Mbit/s", static_cast<double>(m.burstRate.bitsPerSecond()) / 1e6));
        speed.push_back("Delay: median " + milliseconds(m.delay.median) + ", 95th percentile " +
                        milliseconds(m.delay.percentile95) + ", worst " + milliseconds(m.delay.worst));
        speed.push_back(fmt::format("Stalls: {}{}", m.stallCount, m.hasPeriodicStalls ? ", periodic" : ""));
        speed.push_back(fmt::format("Duration: {:.1f} s", static_cast<double>(m.duration.nanoseconds()) / 1e9));
        if (m.encoderFrameTime) {
            speed.push_back("Encoder frame time: " + milliseconds(*m.encoderFrameTime));
        }
        speed.push_back("Measured: " + timestamp(m.measuredAt, timeZone));
        speed.push_back("Recommended level: " + std::string(toToken(test->recommendation)));
    } else {
        speed.emplace_back("none");
    }
    section(lines, "Last speed test", speed);

    // Without account fields the whole section is missing, unlike peers and settings, which then
    // say "none".
    if (!summary.account.empty()) {
        std::vector<std::string> account;
        for (const auto& field : summary.account) {
            account.push_back(field.key + ": " + field.value);
        }
        section(lines, "Account", account);
    }

    std::vector<std::string> settings;
    const auto openAtLoginKey = SettingsCatalog::opensAtLogin().key.rawValue();
    for (const auto& field : summary.settings) {
        // Only the open-at-login setting has its value replaced; the others show what is stored.
        const auto value = field.key == openAtLoginKey ? openAtLoginValue(field.value, loginItem) : field.value;
        // The key alone decides: "apiToken" folds to "apitoken", which holds "token", so the value
        // is hidden whatever it is, even when empty. Other values are masked here and again in
        // `section`; a lone masked address passes the second time unchanged, since the ellipsis
        // before its at sign is no local-part character.
        settings.push_back(field.key + ": " +
                           (DiagnosticsRedaction::isSecretKey(field.key) ? std::string("<redacted>")
                                                                         : DiagnosticsRedaction::maskingEmails(value)));
    }
    if (settings.empty()) {
        settings.emplace_back("none");
    }
    section(lines, "Settings", settings);

    section(lines, "Logs", logFiles.empty() ? std::vector<std::string>{"no entries yet"} : logFiles);
    section(lines, "Crash reports", crashReports.empty() ? std::vector<std::string>{"none"} : crashReports);
    // Present only when something could not be copied, so a complete export has no such section.
    if (!notes.empty()) {
        section(lines, "Notes", notes);
    }

    std::string text;
    // Each line gets its own line feed, the last one included, so the text ends with one.
    for (const auto& line : lines) {
        text += line;
        text += '\n';
    }
    return text;
}

} // namespace ov
