#pragma once

#include "core/settings/LoginEntryHold.h"
#include "core/common/EnumTokens.h"
#include "core/common/HashCombine.h"
#include "core/concurrency/AsyncQueue.h"
#include "core/time/TimeSpan.h"
#include "core/updates/ComputerRoleAvailability.h"
#include "ports/common/PortError.h"

#include <asio/awaitable.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace ov {

/// What the workspace reports.
struct SystemEvent {
    struct AppBecameActive {
        friend bool operator==(const AppBecameActive&, const AppBecameActive&) = default;
    };
    struct NetworkReturned {
        friend bool operator==(const NetworkReturned&, const NetworkReturned&) = default;
    };
    struct ScreensChanged {
        friend bool operator==(const ScreensChanged&, const ScreensChanged&) = default;
    };
    /// A link of one of the application's URL schemes was opened with it.
    struct UrlReceived {
        std::string url;
        friend bool operator==(const UrlReceived&, const UrlReceived&) = default;
    };

    std::variant<AppBecameActive, NetworkReturned, ScreensChanged, UrlReceived> value;

    friend bool operator==(const SystemEvent&, const SystemEvent&) = default;
};

enum class LoginItemStatus {
    enabled,
    disabled,
    requiresApproval,  // registered, waiting for the user's approval
    notSupported,
    needsInstalledPlace,  // the application does not run from its installed place
};

template <>
struct EnumTokens<LoginItemStatus> {
    static constexpr std::array<std::string_view, 5> tokens{"enabled", "disabled", "requiresApproval", "notSupported",
                                                            "needsApplicationsFolder"};
};

enum class LoginItemFailure { notSupported, requiresApproval, needsInstalledPlace, failed };

template <>
struct EnumTokens<LoginItemFailure> {
    static constexpr std::array<std::string_view, 4> tokens{"notSupported", "requiresApproval",
                                                            "needsApplicationsFolder", "failed"};
};

enum class ApplicationMoveFailure {
    anotherCopyRunning,  // another copy runs, so this one stays where it is
    notCopied,
    notReopened,
};

template <>
struct EnumTokens<ApplicationMoveFailure> {
    static constexpr std::array<std::string_view, 3> tokens{"anotherCopyRunning", "notCopied", "notReopened"};
};

struct UserNotification {
    std::string identifier;
    std::string title;
    std::string body;

    friend bool operator==(const UserNotification&, const UserNotification&) = default;
};

enum class UserNotificationFailure { notAuthorized, failed };

template <>
struct EnumTokens<UserNotificationFailure> {
    static constexpr std::array<std::string_view, 2> tokens{"notAuthorized", "failed"};
};

using LoginItemError = PortError<LoginItemFailure>;
using ApplicationMoveError = PortError<ApplicationMoveFailure>;
using UserNotificationError = PortError<UserNotificationFailure>;

class SystemEventSource {
public:
    virtual ~SystemEventSource() = default;
    /// Every event from now on.
    virtual AsyncQueue<SystemEvent> events() = 0;
};

class LoginItemService {
public:
    virtual ~LoginItemService() = default;
    virtual asio::awaitable<LoginItemStatus> status() = 0;
    /// Throws `LoginItemError`.
    virtual asio::awaitable<void> setOpensAtLogin(bool opens) = 0;
    /// Whether the item, though it reads `enabled`, opens another copy of the program; turning it
    /// on then makes it open this copy.
    virtual asio::awaitable<bool> opensAnotherCopy() { co_return false; }
    /// The entry the session reads that the program will not change; none where it may.
    virtual asio::awaitable<std::optional<LoginEntryHold>> entryHold() { co_return std::nullopt; }
};

class ApplicationMover {
public:
    virtual ~ApplicationMover() = default;
    virtual asio::awaitable<bool> isAlreadyInInstalledPlace() = 0;
    /// Copies the application to its installed place, has that copy open once this process quits
    /// and trashes this copy; throws `ApplicationMoveError`.
    virtual asio::awaitable<void> moveToInstalledPlace() = 0;
};

class RunningInstances {
public:
    virtual ~RunningInstances() = default;
    /// True once no older copy runs; false when one still runs at the timeout.
    virtual asio::awaitable<bool> waitUntilNoOlderCopy(TimeSpan timeout) = 0;
    /// Activates an older running copy; true when there was one.
    virtual asio::awaitable<bool> bringOlderCopyForward() = 0;
};

class AgentRelaunch {
public:
    virtual ~AgentRelaunch() = default;
    /// `restartAfterExit` with no delay.
    virtual asio::awaitable<bool> handOver() = 0;
    /// Has the Display account's agent started again that long after this process ended; false
    /// when the agent is not loaded or the wait did not begin.
    virtual asio::awaitable<bool> restartAfterExit(TimeSpan delay) = 0;
};

class UserNotificationService {
public:
    virtual ~UserNotificationService() = default;
    virtual asio::awaitable<bool> requestAuthorization() = 0;
    /// Throws `UserNotificationError` (`notAuthorized` when notifications are not allowed).
    virtual asio::awaitable<void> post(UserNotification notification) = 0;
};

class SystemSettingsOpener {
public:
    virtual ~SystemSettingsOpener() = default;
    /// Opens that pane of the desktop's settings; true when a settings program opened it, false
    /// when this machine has no counterpart for the pane or no program opened it (the
    /// implementation says why in the log), so that a caller can tell the person.
    virtual asio::awaitable<bool> open(SystemSettingsPane pane) = 0;
    /// What would open that pane now; never waits (it looks, it starts nothing).
    virtual SettingsPaneOpening opening(SystemSettingsPane pane) const = 0;
    /// The folder that holds what the pane shows (the login items' autostart folder), where the
    /// person can go when nothing opened it; none where the pane has no folder.
    virtual std::optional<std::filesystem::path> folderOf(SystemSettingsPane) const { return std::nullopt; }
};

class URLOpener {
public:
    virtual ~URLOpener() = default;
    /// Opens the URL with the system's default application for it; true on success.
    virtual asio::awaitable<bool> open(std::string url) = 0;
};

class FolderOpener {
public:
    virtual ~FolderOpener() = default;
    virtual asio::awaitable<bool> open(std::filesystem::path folder) = 0;
};

} // namespace ov

template <>
struct std::hash<ov::SystemEvent> {
    std::size_t operator()(const ov::SystemEvent& event) const noexcept {
        std::size_t seed = event.value.index();
        if (const auto* url = std::get_if<ov::SystemEvent::UrlReceived>(&event.value)) {
            ov::hashCombine(seed, std::hash<std::string>{}(url->url));
        }
        return seed;
    }
};
template <>
struct std::hash<ov::LoginItemStatus> : ov::TokenHash<ov::LoginItemStatus> {};
template <>
struct std::hash<ov::LoginItemFailure> : ov::TokenHash<ov::LoginItemFailure> {};
template <>
struct std::hash<ov::ApplicationMoveFailure> : ov::TokenHash<ov::ApplicationMoveFailure> {};
template <>
struct std::hash<ov::UserNotificationFailure> : ov::TokenHash<ov::UserNotificationFailure> {};
template <>
struct std::hash<ov::UserNotification> {
    std::size_t operator()(const ov::UserNotification& n) const noexcept {
        return ov::hashValues(n.identifier, n.title, n.body);
    }
};
