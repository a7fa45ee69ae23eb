/*
 * Condenses the three settings snapshots into a single line of text. Small helpers turn each state
 * into a word or phrase, and the last function settles the optional parts before formatting
 * everything at once. Nothing is kept between calls.
 */
#include "app/SettingsFacadesLine.h"

#include <fmt/format.h>

namespace ov::app {

namespace {

std::string onOff(bool on) { return on ? "on" : "off"; }

std::string openAtLogin(const OpenAtLoginStatus& status) {
    if (std::holds_alternative<OpenAtLoginStatus::Enabled>(status.value)) {
        return "on";
    }
    if (std::holds_alternative<OpenAtLoginStatus::Disabled>(status.value)) {
        return "off";
    }
    if (std::holds_alternative<OpenAtLoginStatus::RequiresApproval>(status.value)) {
        return "awaiting approval";
    }
    if (std::holds_alternative<OpenAtLoginStatus::Unsupported>(status.value)) {
        return "unsupported";
    }
    // Reached by whatever alternative the four checks above do not name, so a newly added status
    // would also read this way until it gets its own check.
    return "not from the installed place";
}

std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const auto& part : parts) {
        // The separator goes in front of each part once there is text: "a" and "b" give "a, b",
        // and an empty list gives an empty string.
        text += (text.empty() ? "" : ", ") + part;
    }
    return text;
}

std::string linkLocal(const LinkLocalStatus& status) {
    // Any verdict other than missing reads as "ok", and a repair under way is then not mentioned.
    // A full result is "missing on eth0 (IPv6 off), repairing".
    const auto* missing = std::get_if<LinkLocalVerdict::Missing>(&status.verdict.value);
    if (!missing) {
        return "ok";
    }
    std::string text = "missing on " + joined(missing->interfaces);
    if (std::holds_alternative<LinkLocalCause::IPv6Off>(missing->cause.value)) {
        text += " (IPv6 off)";
    }
    if (status.isRepairing) {
        text += ", repairing";
    }
    return text;
}

} // namespace

std::string settingsFacadesLine(const GeneralSettingsSnapshot& general, const PermissionsSettingsSnapshot& permissions,
                                const AdvancedSettingsSnapshot& advanced) {
    const std::string role(toToken(general.role));
    // "absent" means the snapshot has no files part, unlike "off (0 allowed)", where it is there
    // but not sharing.
    std::string files = "absent";
    if (general.files) {
        files = fmt::format("{} ({} allowed)", onOff(general.files->sharesFiles), general.files->allowedComputers.size());
    }
    std::string desktopControl = "absent";
    if (permissions.display && permissions.display->desktopControl) {
        desktopControl = std::string(toToken(*permissions.display->desktopControl));
    }
    // "none" means no listening port and "automatic" one without a fixed number. Ports in use are
    // added in each case, as in "automatic (in use 5000, 5001)".
    std::string port = "none";
    if (advanced.port.listeningPort) {
        const auto fixed = advanced.port.listeningPort->fixedPort();
        port = fixed ? std::to_string(fixed->number()) : "automatic";
    }
    std::vector<std::string> inUse;
    for (const auto& used : advanced.port.portsInUse) {
        inUse.push_back(std::to_string(used.number()));
    }
    if (!inUse.empty()) {
        port += " (in use " + joined(inUse) + ")";
    }
    const std::string layout = advanced.stageLayout ? std::string(toToken(*advanced.stageLayout)) : "none";
    // Arguments fill the placeholders by position, and most are text, so a swapped pair would
    // still compile and print under the wrong label.
    return fmt::format("settings: general role {}, open at login {}, files {}; permissions desktop control {}, local "
                       "network {}, link-local {}; advanced port {}, encryption {}, layout {}, verbosity {}, {} peers",
                       role, openAtLogin(general.opensAtLogin), files, desktopControl,
                       toToken(permissions.localNetwork), linkLocal(permissions.linkLocal), port,
                       onOff(advanced.encryptsConnections), layout, toToken(advanced.diagnostics.logVerbosity),
                       advanced.connectedPeers.size());
}

} // namespace ov::app
