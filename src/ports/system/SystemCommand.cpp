/*
 * Describes, for each command case, the program to start, its arguments, time limit and
 * environment, and turns a finished program's bytes into readable text. A command holds one case
 * in a variant; executable, arguments, timeout and hasToolHere each look at that case separately,
 * and invocation gathers their answers, so they must agree on it. Nothing is started here. On the
 * way back, decoded repairs the output's UTF-8 first, and linesOf cuts the repaired text into
 * lines.
 */
#include "ports/system/SystemCommand.h"

#include "core/common/Overloaded.h"

#include <algorithm>
#include <string_view>

namespace ov {
namespace system_command {
namespace {

constexpr std::string_view gsettings = "/usr/bin/gsettings";
// Shared by the case that turns the lock off and the query that reads its state, so both address
// the same setting.
constexpr std::string_view screensaverSchema = "org.gnome.desktop.screensaver";
constexpr std::string_view dscl = "/usr/bin/dscl";
constexpr std::string_view socketfilterfw = "/usr/libexec/ApplicationFirewall/socketfilterfw";
constexpr std::string_view launchctl = "/bin/launchctl";
constexpr std::string_view shell = "/bin/sh";

// A delay of -5 becomes "0" and 900 becomes "600". The text ends up as the operand of the waiter's
// sleep.
std::string clampedDelay(std::int64_t delay) {
    return std::to_string(std::clamp<std::int64_t>(delay, 0, SystemCommand::longestDelay));
}

// Builds launchctl's name for an agent in a user's login session: uid 501 gives "gui/501/"
// followed by the label.
std::string agentTarget(std::uint32_t uid, const AgentLabel& label) {
    return "gui/" + std::to_string(uid) + "/" + label.text();
}

/// Appends one decoded code point or, for an invalid sequence, U+FFFD; returns the bytes used.
std::size_t appendDecoded(std::string_view bytes, std::size_t at, std::string& out) {
    // Plain char may be signed, and then bytes from 0x80 up would be negative and fail the range
    // checks below.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    std::uint32_t lowest = 0;
    if (lead < 0x80) {
        out.push_back(static_cast<char>(lead));
        return 1;
    }
    // C0 and C1 are left out because they could only begin overlong forms of ASCII, and leads
    // above F4 because they would pass U+10FFFF. The variable lowest holds the smallest code point
    // that needs the given length.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        lowest = 0x10000;
    }
    if (length == 0 || at + length > bytes.size()) {
        // A byte that cannot start a sequence, or a sequence cut off by the end: replace the byte
        // and go on after it.
        out += "\xEF\xBF\xBD";
        return 1;
    }
    // The mask strips the length marker from the lead byte: 0x1F, 0x0F or 0x07 for lengths 2, 3
    // and 4. For E2 82 AC the code starts at 2, becomes 0x82 and ends as 0x20AC, the euro sign.
    std::uint32_t code = lead & (0xFF >> (length + 1));
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            out += "\xEF\xBF\xBD";
            // Uses up only the bytes before the offending one, which may itself start a character:
            // E2 82 41 gives one U+FFFD, and the next call decodes 41 as "A".
            return i;
        }
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    // Well-shaped sequences can still be invalid: E0 80 80 is overlong, ED A0 80 is the surrogate
    // U+D800 and F4 90 80 80 is 0x110000. Each is replaced as a whole by one U+FFFD.
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        out += "\xEF\xBF\xBD";
        return length;
    }
    out.append(bytes.substr(at, length));
    return length;
}

} // namespace
} // namespace system_command

std::string SystemCommandOutput::decoded(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    // The loop ends because appendDecoded uses at least one byte on every path. The result can
    // outgrow the reserved size, since one invalid byte becomes three.
    for (std::size_t at = 0; at < bytes.size();) {
        at += system_command::appendDecoded(bytes, at, out);
    }
    return out;
}

// Cuts after decoding, so the multi-byte separators are compared within valid UTF-8. Carriage
// return and line feed each cut, but the empty line between them is dropped: "a\r\n\nb" gives "a"
// and "b".
std::vector<std::string> SystemCommandOutput::linesOf(std::string_view bytes) {
    const std::string text = decoded(bytes);
    std::vector<std::string> lines;
    std::string line;
    const auto flush = [&] {
        if (!line.empty()) {
            lines.push_back(std::move(line));
            // A moved-from string has an unspecified value, so it is cleared before the next line
            // collects in it.
            line.clear();
        }
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n' || c == '\v' || c == '\f' || c == '\r') {
            flush();
        } else if (text.compare(i, 2, "\xC2\x85") == 0) {  // next line
            flush();
            // Skips the separator's second byte; the loop's own step skips the first.
            ++i;
        } else if (text.compare(i, 3, "\xE2\x80\xA8") == 0 || text.compare(i, 3, "\xE2\x80\xA9") == 0) {
            flush();  // line and paragraph separator
            i += 2;
        } else {
            line.push_back(c);
        }
    }
    // Keeps a last line that has no line break after it.
    flush();
    return lines;
}

// The line feed is there even when a stream is empty, so with no standard output the text starts
// with a line feed.
std::string SystemCommandOutput::text() const { return decoded(standardOutput) + "\n" + decoded(standardError); }

// The views point at string literals and stay valid for the whole run. A value outside the
// enumeration gives two empty views.
DesktopKeyPath DesktopKeyPath::of(DesktopKey key) noexcept {
    switch (key) {
    case DesktopKey::colorScheme: return {"org.gnome.desktop.interface", "color-scheme"};
    case DesktopKey::hotCorners: return {"org.gnome.desktop.interface", "enable-hot-corners"};
    case DesktopKey::autoSaveSession: return {"org.gnome.SessionManager", "auto-save-session"};
    case DesktopKey::idleDelay: return {"org.gnome.desktop.session", "idle-delay"};
    case DesktopKey::screensaverActivation: return {"org.gnome.desktop.screensaver", "idle-activation-enabled"};
    case DesktopKey::backgroundPicture: return {"org.gnome.desktop.background", "picture-uri"};
    case DesktopKey::backgroundPictureDark: return {"org.gnome.desktop.background", "picture-uri-dark"};
    case DesktopKey::backgroundOptions: return {"org.gnome.desktop.background", "picture-options"};
    case DesktopKey::backgroundColor: return {"org.gnome.desktop.background", "primary-color"};
    }
    return {};
}

// There is no catch-all arm, so a case added to the variant does not compile until it has a
// program here; the same holds for arguments.
std::string SystemCommand::executable() const {
    using namespace system_command;
    return std::visit(Overloaded{
                          [](const ScreenLockOff&) { return std::string(gsettings); },
                          [](const DesktopSettingRead&) { return std::string(gsettings); },
                          [](const DesktopSettingWrite&) { return std::string(gsettings); },
                          [](const GeneratedUID&) { return std::string(dscl); },
                          [](const AccountsWithFullName&) { return std::string(dscl); },
                          [](const FirewallAppBlocked&) { return std::string(socketfilterfw); },
                          [](const PrintAgent&) { return std::string(launchctl); },
                          [](const KickstartAfterExit&) { return std::string(shell); },
                          [](const OpenAfterExit&) { return std::string(shell); },
                          [](const ReopenAfterExit&) { return std::string(shell); },
                          [](Query query) -> std::string {
                              switch (query) {
                              case Query::diskEncryptionActive: return "/usr/bin/fdesetup";
                              case Query::powerSettings:
                              case Query::powerCapabilities: return "/usr/bin/pmset";
                              case Query::screensSleepNow: return "/usr/bin/xset";
                              case Query::screenLockStatus: return std::string(gsettings);
                              case Query::firewallState: return std::string(socketfilterfw);
                              case Query::disabledSystemServices: return std::string(launchctl);
                              case Query::screenSharingAccessGroup: return std::string(dscl);
                              }
                              return {};
                          },
                      },
                      value);
}

// The list starts after the program's name. For the three waiters, sh takes the text after "-c" as
// the script and the values that follow as $0, $1 and so on, so their order must match the
// script's numbering.
std::vector<std::string> SystemCommand::arguments() const {
    using namespace system_command;
    using Arguments = std::vector<std::string>;
    return std::visit(
        Overloaded{
            // The desktop's own switch needs no password: the password stays out of every argument.
            [](const ScreenLockOff&) { return Arguments{"set", std::string(screensaverSchema), "lock-enabled", "false"}; },
            [](const DesktopSettingRead& c) {
                const auto path = DesktopKeyPath::of(c.key);
                return Arguments{"get", std::string(path.schema), std::string(path.key)};
            },
            [](const DesktopSettingWrite& c) {
                const auto path = DesktopKeyPath::of(c.key);
                return Arguments{"set", std::string(path.schema), std::string(path.key), c.value};
            },
            [](const GeneratedUID& c) { return Arguments{".", "-read", "/Users/" + c.name.name(), "GeneratedUID"}; },
            [](const AccountsWithFullName& c) { return Arguments{".", "-search", "/Users", "RealName", c.name.text()}; },
            [](const FirewallAppBlocked& c) { return Arguments{"--getappblocked", c.bundle.string()}; },
            [](const PrintAgent& c) { return Arguments{"print", agentTarget(c.uid, c.label)}; },
            [](const KickstartAfterExit& c) {
                // With pid 412, delay 5 and uid 501, $0 is 412, $1 is 5 and $2 is the agent
                // target: the script polls every 0.2 s until process 412 is gone, sleeps 5 s, then
                // kickstarts the agent.
                return Arguments{"-c", std::string(kickstartWaiter), std::to_string(c.pid), clampedDelay(c.delay),
                                 agentTarget(c.uid, c.label)};
            },
            [](const OpenAfterExit& c) {
                return openAfterExitArguments(c.pid, std::string(starter), c.bundle, c.arguments);
            },
            [](const ReopenAfterExit& c) {
                // No "bring to the front" switch here: the window manager decides what comes forward.
                return Arguments{"-c",
                                 std::string(reopenWaiter),
                                 std::to_string(c.pid),
                                 clampedDelay(c.delay),
                                 commandLinePattern(c.executable),
                                 std::string(starter),
                                 c.bundle.string()};
            },
            [](Query query) -> Arguments {
                switch (query) {
                case Query::diskEncryptionActive: return {"isactive"};
                case Query::powerSettings: return {"-g"};
                case Query::powerCapabilities: return {"-g", "cap"};
                case Query::screensSleepNow: return {"dpms", "force", "off"};
                // Reads the same key that ScreenLockOff sets to false.
                case Query::screenLockStatus: return {"get", std::string(screensaverSchema), "lock-enabled"};
                case Query::firewallState: return {"--getglobalstate"};
                case Query::disabledSystemServices: return {"print-disabled", "system"};
                case Query::screenSharingAccessGroup:
                    return {".", "-read", "/Groups/com.apple.access_screensharing", "GroupMembership", "NestedGroups"};
                }
                return {};
            },
        },
        value);
}

std::optional<TimeSpan> SystemCommand::timeout() const {
    if (std::holds_alternative<KickstartAfterExit>(value) || std::holds_alternative<OpenAfterExit>(value) ||
        std::holds_alternative<ReopenAfterExit>(value)) {
        // A waiter lives as long as the process it watches, plus any delay of up to 600 s, so a
        // limit would end it before it did its work.
        return std::nullopt;
    }
    return TimeSpan::seconds(15);
}

// The named arms win over the generic one, so a new case counts as having no tool until it is
// listed here, and invocation then gives it the fixed environment.
bool SystemCommand::hasToolHere() const {
    using namespace system_command;
    return std::visit(Overloaded{
                          [](const ScreenLockOff&) { return true; },
                          [](const DesktopSettingRead&) { return true; },
                          [](const DesktopSettingWrite&) { return true; },
                          [](const OpenAfterExit&) { return true; },
                          [](const ReopenAfterExit&) { return true; },
                          [](Query query) {
                              return query == Query::screensSleepNow || query == Query::screenLockStatus;
                          },
                          [](const auto&) { return false; },
                      },
                      value);
}

// The output cap and standard input keep their defaults, so no case sends anything to the
// program's input. Query::powerSettings, for example, becomes pmset with "-g", 15 s and the fixed
// environment.
CommandInvocation SystemCommand::invocation() const {
    CommandInvocation invocation;
    invocation.executable = executable();
    invocation.arguments = arguments();
    invocation.timeout = timeout();
    // Every tool that exists here talks to this desktop session (the X display, its settings bus) or
    // starts this program again in it.
    invocation.environment = hasToolHere() ? CommandEnvironment::session : CommandEnvironment::fixed;
    return invocation;
}

// The reopen waiter hands this pattern to pgrep as $2 to see whether a copy already runs.
// "/opt/a.b" becomes "^/opt/a\.b( |$)"; unescaped, the dot would match any character.
std::string SystemCommand::commandLinePattern(const std::filesystem::path& executable) {
    constexpr std::string_view special = "\\^$.|?*+()[]{}";
    std::string pattern = "^";
    for (char c : executable.string()) {
        if (special.find(c) != std::string_view::npos) {
            pattern.push_back('\\');
        }
        pattern.push_back(c);
    }
    // Without this ending, "/opt/tool" would also match a running "/opt/tool2".
    pattern += "( |$)";
    return pattern;
}

std::vector<std::string> SystemCommand::openAfterExitArguments(std::int32_t pid, const std::filesystem::path& opener,
                                                               const std::filesystem::path& bundle,
                                                               const std::vector<std::string>& arguments) {
    // The pid must come right after the script: it becomes $0, which "$@" leaves out, so the
    // script's final exec runs the opener with the bundle and its arguments.
    std::vector<std::string> all{"-c", std::string(openWaiter), std::to_string(pid), opener.string(), bundle.string()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return all;
}

} // namespace ov
