#pragma once

#include "core/concurrency/LockedValue.h"
#include "core/logging/LogSink.h"
#include "ports/system/SystemPorts.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace ov {

class QueueExecutor;

/// User notifications through the desktop's notification server: `org.freedesktop.Notifications`
/// on the session bus, over sd-bus. Notifications are allowed while a server answers on the bus;
/// there is no prompt to ask.
///
/// A notification is shown at once with the title as its summary and the body as its text; posting
/// again with the same identifier replaces the one shown before. When the server reads markup in
/// bodies, the body's `&`, `<` and `>` are written as entities, so a text that holds them (a
/// computer's name, say) shows as it is and never as markup or a link.
///
/// Failures: without a session bus, or with no server on it, the service is not authorised
/// (`notAuthorized`), and says why once in the log (category `notifications`); a server that refuses
/// a notification makes it `failed`, with the server's reason logged as a warning.
///
/// Threads: callable from any task. The calls are made on a thread of the service's own, one
/// operation at a time, each on its own short connection to the bus and waiting at most two seconds
/// for an answer; the caller's executor is free meanwhile and resumes with the answer.
class FreedesktopNotificationService final : public UserNotificationService {
public:
    struct Setup {
        /// The sender's name the server shows.
        std::string applicationName;
        /// The bus; none: the user's session bus as sd-bus finds it ($DBUS_SESSION_BUS_ADDRESS, else
        /// the bus in $XDG_RUNTIME_DIR).
        std::optional<std::string> busAddress;
    };
    /// Identifiers whose shown notification is remembered for replacing, at most.
    static constexpr std::size_t rememberedIdentifiers = 64;

    /// `log` outlives the service.
    FreedesktopNotificationService(Setup setup, LogSink& log);
    ~FreedesktopNotificationService() override;

    asio::awaitable<bool> requestAuthorization() override;
    asio::awaitable<void> post(UserNotification notification) override;

    /// The body as a markup-reading server must be given it to show it as plain text.
    static std::string escapedMarkup(std::string_view body);

private:
    // On the calls' thread.
    bool authorise();
    void postNow(const UserNotification& notification);
    /// Why nothing can be shown, said once per reason.
    void tellUnavailable(const std::string& reason);

    Setup setup_;
    LogSink& log_;
    struct State {
        std::deque<std::pair<std::string, std::uint32_t>> shown;  // oldest first
        std::string lastUnavailable;
    };
    LockedValue<State> state_;
    /// Where the bus calls are made; the last member, so it stops before the rest goes.
    std::unique_ptr<QueueExecutor> calls_;
};

} // namespace ov
