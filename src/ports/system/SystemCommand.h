#pragma once

#include "core/account/AccountValues.h"
#include "core/common/EnumTokens.h"
#include "core/time/TimeSpan.h"
#include "ports/common/PortError.h"

#include <asio/awaitable.hpp>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ov {

/// Which environment a started program sees. Never this process's own environment as a whole.
enum class CommandEnvironment {
    /// Exactly LC_ALL=C and PATH=/usr/bin:/bin:/usr/sbin:/sbin: untranslated messages, system tools only.
    fixed,
    /// The fixed two plus this desktop session's own variables from a closed list (the display, the
    /// session bus, the runtime, home and XDG folders): for the tools that talk to the desktop and
    /// for the waiters that start this program again.
    session,
};

/// The desktop's settings (GNOME's, through gsettings) that the Display account's kiosk look and
/// screen lock use: a closed list, each one schema and one key.
enum class DesktopKey {
    colorScheme,
    hotCorners,
    autoSaveSession,
    idleDelay,
    screensaverActivation,
    backgroundPicture,
    backgroundPictureDark,
    backgroundOptions,
    backgroundColor,
};
template <>
struct EnumTokens<DesktopKey> {
    static constexpr std::array<std::string_view, 9> tokens{
        "colorScheme",         "hotCorners",      "autoSaveSession",      "idleDelay",      "screensaverActivation",
        "backgroundPicture", "backgroundPictureDark", "backgroundOptions", "backgroundColor"};
};
/// The schema and the key of a desktop setting.
struct DesktopKeyPath {
    std::string_view schema;
    std::string_view key;
    static DesktopKeyPath of(DesktopKey key) noexcept;
};

/// What the runner executes.
struct CommandInvocation {
    /// The default cap of each output stream.
    static constexpr std::size_t standardCap = 4 * 1024 * 1024;

    std::string executable;  // absolute path
    std::vector<std::string> arguments;
    std::optional<TimeSpan> timeout;  // none: no limit
    std::size_t outputCap = standardCap;
    /// Written to the program's standard input, which is then closed; empty: the null device. The
    /// only way a secret reaches a program.
    std::string standardInput;
    CommandEnvironment environment = CommandEnvironment::fixed;
};

/// One program's end: its status (the exit code, or 128 + the signal that ended it) and output.
struct SystemCommandOutput {
    std::int32_t status = 0;
    std::string standardOutput;  // bytes
    std::string standardError;   // bytes

    /// Standard output as UTF-8 (invalid sequences replaced), a line feed, standard error the same way.
    std::string text() const;
    /// The lines of standard output: decoded, cut at every line break, empty lines dropped.
    std::vector<std::string> lines() const { return linesOf(standardOutput); }

    /// Bytes decoded as UTF-8 with every invalid sequence replaced by U+FFFD.
    static std::string decoded(std::string_view bytes);
    /// Decoded and cut at line feed, vertical tab, form feed, carriage return, next line, line and
    /// paragraph separator; empty lines dropped.
    static std::vector<std::string> linesOf(std::string_view bytes);

    friend bool operator==(const SystemCommandOutput&, const SystemCommandOutput&) = default;
};

enum class SystemCommandFailure { couldNotStart, timedOut, outputTooLarge, cancelled };

template <>
struct EnumTokens<SystemCommandFailure> {
    static constexpr std::array<std::string_view, 4> tokens{"couldNotStart", "timedOut", "outputTooLarge",
                                                            "cancelled"};
};

using SystemCommandError = PortError<SystemCommandFailure>;

/// The closed set of system programs this program may start. Each case fixes one absolute
/// executable and its argument list; the only values that enter an argument list are the case's
/// payload, at fixed positions, and only the three waiters run a shell, with their values as
/// positional parameters, never spliced into the script text.
///
/// Cases whose tool belongs to the other platform keep their table entry (their output readings are
/// built and tested on recorded outputs) but have no tool here: the runner refuses them with
/// `couldNotStart` without starting anything.
struct SystemCommand {
    /// The cases without a payload.
    enum class Query {
        diskEncryptionActive,
        powerSettings,
        powerCapabilities,
        screensSleepNow,
        screenLockStatus,
        firewallState,
        disabledSystemServices,
        screenSharingAccessGroup,
    };
    struct ScreenLockOff {
        DisplayAccountPassword password;
        friend bool operator==(const ScreenLockOff&, const ScreenLockOff&) = default;
    };
    struct GeneratedUID {
        AccountShortName name;
        friend bool operator==(const GeneratedUID&, const GeneratedUID&) = default;
    };
    struct AccountsWithFullName {
        AccountFullName name;
        friend bool operator==(const AccountsWithFullName&, const AccountsWithFullName&) = default;
    };
    struct FirewallAppBlocked {
        std::filesystem::path bundle;
        friend bool operator==(const FirewallAppBlocked&, const FirewallAppBlocked&) = default;
    };
    struct PrintAgent {
        std::uint32_t uid = 0;
        AgentLabel label;
        friend bool operator==(const PrintAgent&, const PrintAgent&) = default;
    };
    struct KickstartAfterExit {
        std::int32_t pid = 0;
        std::int64_t delay = 0;  // seconds
        std::uint32_t uid = 0;
        AgentLabel label;
        friend bool operator==(const KickstartAfterExit&, const KickstartAfterExit&) = default;
    };
    struct OpenAfterExit {
        std::int32_t pid = 0;
        std::filesystem::path bundle;  // the program to start
        std::vector<std::string> arguments;  // what it is started with
        friend bool operator==(const OpenAfterExit&, const OpenAfterExit&) = default;
    };
    struct ReopenAfterExit {
        std::int32_t pid = 0;
        std::int64_t delay = 0;  // seconds
        std::filesystem::path executable;  // whose running copies make the reopen unnecessary
        std::filesystem::path bundle;      // the program to start
        bool inBackground = false;
        friend bool operator==(const ReopenAfterExit&, const ReopenAfterExit&) = default;
    };

    /// Reads a desktop setting: its value as the settings tool prints it.
    struct DesktopSettingRead {
        DesktopKey key = DesktopKey::colorScheme;
        friend bool operator==(const DesktopSettingRead&, const DesktopSettingRead&) = default;
    };
    /// Writes a desktop setting; `value` is the settings tool's text form of the value, passed as
    /// one argument (never through a shell).
    struct DesktopSettingWrite {
        DesktopKey key = DesktopKey::colorScheme;
        std::string value;
        friend bool operator==(const DesktopSettingWrite&, const DesktopSettingWrite&) = default;
    };

    std::variant<ScreenLockOff, GeneratedUID, AccountsWithFullName, FirewallAppBlocked, PrintAgent,
                 KickstartAfterExit, OpenAfterExit, ReopenAfterExit, Query, DesktopSettingRead, DesktopSettingWrite>
        value;

    /// The longest delay a waiter writes, in seconds.
    static constexpr std::int64_t longestDelay = 600;
    /// The program the open and reopen waiters end in: it starts the program named after it with
    /// the waiter's environment.
    static constexpr std::string_view starter = "/usr/bin/env";
    static constexpr std::string_view kickstartWaiter =
        "while kill -0 \"$0\" 2>/dev/null; do sleep 0.2; done; sleep \"$1\"; exec /bin/launchctl kickstart \"$2\"";
    static constexpr std::string_view openWaiter = "while kill -0 \"$0\" 2>/dev/null; do sleep 0.2; done; exec \"$@\"";
    static constexpr std::string_view reopenWaiter =
        "while kill -0 \"$0\" 2>/dev/null; do sleep 0.2; done; sleep \"$1\"; "
        "/usr/bin/pgrep -u \"$(/usr/bin/id -u)\" -f -- \"$2\" >/dev/null && exit 0; shift 2; exec \"$@\"";

    std::string executable() const;
    std::vector<std::string> arguments() const;
    /// 15 s for every case but the three waiters, which have none (they are started detached).
    std::optional<TimeSpan> timeout() const;
    /// Whether this machine has the case's tool; false for the other platform's tools.
    bool hasToolHere() const;
    /// The invocation the runner executes: executable, arguments, time-out, the standard cap and the
    /// case's environment.
    CommandInvocation invocation() const;

    /// An extended regular expression matching a command line that is exactly the executable's path,
    /// alone or followed by a blank and arguments: "^", the path with each of \ ^ $ . | ? * + ( ) [ ] { }
    /// escaped by a backslash, and "( |$)".
    static std::string commandLinePattern(const std::filesystem::path& executable);
    /// "-c", the open waiter, the process id, the opener's path, the bundle's path and what the
    /// bundle is started with.
    static std::vector<std::string> openAfterExitArguments(std::int32_t pid, const std::filesystem::path& opener,
                                                           const std::filesystem::path& bundle,
                                                           const std::vector<std::string>& arguments = {});

    friend bool operator==(const SystemCommand&, const SystemCommand&) = default;
};

/// The only way adapters start a system program.
class SystemCommandRunning {
public:
    virtual ~SystemCommandRunning() = default;
    /// Runs the command to its end. Throws `SystemCommandError`; a non-zero status is no failure.
    virtual asio::awaitable<SystemCommandOutput> run(SystemCommand command) = 0;
    /// The same, handing every output line to `onLine` (from any thread) as it arrives; output over
    /// the cap is dropped instead of stopping the program.
    virtual asio::awaitable<SystemCommandOutput> stream(SystemCommand command,
                                                        std::function<void(std::string)> onLine) = 0;
    /// Starts the command in a session of its own with every standard stream on the null device and
    /// forgets it. Throws `SystemCommandError` (`couldNotStart`).
    virtual void launchDetached(SystemCommand command) = 0;
};

} // namespace ov
