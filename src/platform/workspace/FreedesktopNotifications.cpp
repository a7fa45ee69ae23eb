#include "platform/workspace/FreedesktopNotifications.h"

#include "core/concurrency/Task.h"
#include "platform/bus/OpenBus.h"
#include "platform/security/QueueExecutor.h"

#include <asio/co_spawn.hpp>
#include <asio/use_awaitable.hpp>
#include <systemd/sd-bus.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace ov {

namespace {

constexpr LogCategory notificationsLog = LogCategory::notifications;
constexpr std::uint64_t notificationCallTimeout = 2'000'000;  // microseconds
constexpr const char* notificationServerName = "org.freedesktop.Notifications";
constexpr const char* notificationServerPath = "/org/freedesktop/Notifications";
constexpr const char* notificationServerInterface = "org.freedesktop.Notifications";

/// One short connection to the bus, closed when it goes.
class NotifyBus {
public:
    explicit NotifyBus(const std::optional<std::string>& address) {
        result_ = openBus(address, DefaultBus::session, &bus_);
        if (result_ >= 0) {
            sd_bus_set_method_call_timeout(bus_, notificationCallTimeout);
        }
    }
    ~NotifyBus() { sd_bus_flush_close_unref(bus_); }
    NotifyBus(const NotifyBus&) = delete;
    NotifyBus& operator=(const NotifyBus&) = delete;

    bool isOpen() const noexcept { return result_ >= 0 && bus_ != nullptr; }
    std::string failure() const { return std::strerror(-result_); }
    sd_bus* get() const noexcept { return bus_; }

private:
    sd_bus* bus_ = nullptr;
    int result_ = -ENOTCONN;
};

struct NotifyCallError {
    sd_bus_error value{}; // SD_BUS_ERROR_NULL
    ~NotifyCallError() { sd_bus_error_free(&value); }
    /// No server owns the name, and none can be started for it.
    bool meansNoServer() const {
        return sd_bus_error_has_name(&value, SD_BUS_ERROR_SERVICE_UNKNOWN) ||
               sd_bus_error_has_name(&value, SD_BUS_ERROR_NAME_HAS_NO_OWNER);
    }
    std::string text(int result) const {
        if (value.message != nullptr) {
            return value.message;
        }
        return std::strerror(-result);
    }
};

struct NotifyMessage {
    sd_bus_message* value = nullptr;
    ~NotifyMessage() { sd_bus_message_unref(value); }
};

/// The server's serverCapabilities; none when it does not answer.
std::optional<std::vector<std::string>> serverCapabilities(sd_bus* bus, NotifyCallError& error, int& result) {
    NotifyMessage reply;
    result = sd_bus_call_method(bus, notificationServerName, notificationServerPath, notificationServerInterface, "GetCapabilities", &error.value, &reply.value,
                                "");
    if (result < 0) {
        return std::nullopt;
    }
    char** strings = nullptr;
    if (sd_bus_message_read_strv(reply.value, &strings) < 0) {
        return std::vector<std::string>{};
    }
    std::vector<std::string> names;
    for (char** at = strings; at != nullptr && *at != nullptr; ++at) {
        names.emplace_back(*at);
        std::free(*at);
    }
    std::free(strings);
    return names;
}

} // namespace

FreedesktopNotificationService::FreedesktopNotificationService(Setup setup, LogSink& log)
    : setup_(std::move(setup)), log_(log), state_(State{}),
      calls_(std::make_unique<QueueExecutor>("ov-notify-calls")) {}

FreedesktopNotificationService::~FreedesktopNotificationService() = default;

// A notification server that takes a call and never answers holds up its own thread, never the
// caller's executor: each operation runs there and the caller resumes with its answer. The body is
// handed over type-erased, as the actors' hops hand theirs, and kept with its captures until it ends.
asio::awaitable<bool> FreedesktopNotificationService::requestAuthorization() {
    return asio::co_spawn(calls_->executor(),
                          detail::AwaitableMaker<bool>([this]() -> asio::awaitable<bool> { co_return authorise(); }),
                          asio::use_awaitable);
}

asio::awaitable<void> FreedesktopNotificationService::post(UserNotification notification) {
    return asio::co_spawn(calls_->executor(),
                          detail::AwaitableMaker<void>(
                              [this, notification = std::move(notification)]() -> asio::awaitable<void> {
                                  postNow(notification);
                                  co_return;
                              }),
                          asio::use_awaitable);
}

std::string FreedesktopNotificationService::escapedMarkup(std::string_view body) {
    std::string out;
    out.reserve(body.size());
    for (const char c : body) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

void FreedesktopNotificationService::tellUnavailable(const std::string& reason) {
    const bool isNew = state_.withLock([&reason](State& state) {
        if (state.lastUnavailable == reason) {
            return false;
        }
        state.lastUnavailable = reason;
        return true;
    });
    if (isNew) {
        log_.info(notificationsLog, "Notifications cannot be shown: " + reason);
    }
}

bool FreedesktopNotificationService::authorise() {
    NotifyBus bus(setup_.busAddress);
    if (!bus.isOpen()) {
        tellUnavailable("there is no session bus (" + bus.failure() + ")");
        return false;
    }
    NotifyCallError error;
    int result = 0;
    if (!serverCapabilities(bus.get(), error, result)) {
        if (error.meansNoServer()) {
            tellUnavailable("no notification server runs on the session bus");
        } else {
            log_.warning(notificationsLog, "Notifications could not be authorised: " + error.text(result));
        }
        return false;
    }
    state_.withLock([](State& state) { state.lastUnavailable.clear(); });
    return true;
}

void FreedesktopNotificationService::postNow(const UserNotification& notification) {
    NotifyBus bus(setup_.busAddress);
    if (!bus.isOpen()) {
        tellUnavailable("there is no session bus (" + bus.failure() + ")");
        throw UserNotificationError(UserNotificationFailure::notAuthorized);
    }
    NotifyCallError error;
    int result = 0;
    const auto named = serverCapabilities(bus.get(), error, result);
    if (!named) {
        if (error.meansNoServer()) {
            tellUnavailable("no notification server runs on the session bus");
            throw UserNotificationError(UserNotificationFailure::notAuthorized);
        }
        log_.warning(notificationsLog, "A notification could not be posted: " + error.text(result));
        throw UserNotificationError(UserNotificationFailure::failed);
    }
    const bool readsMarkup = std::find(named->begin(), named->end(), "body-markup") != named->end();
    const std::string body = readsMarkup ? escapedMarkup(notification.body) : notification.body;
    const std::uint32_t replaces = state_.withLock([&notification](const State& state) -> std::uint32_t {
        for (const auto& [identifier, id] : state.shown) {
            if (identifier == notification.identifier) {
                return id;
            }
        }
        return 0;
    });

    NotifyMessage call;
    NotifyMessage reply;
    NotifyCallError callError;
    result = sd_bus_message_new_method_call(bus.get(), &call.value, notificationServerName, notificationServerPath, notificationServerInterface, "Notify");
    if (result >= 0) {
        result = sd_bus_message_append(call.value, "susss", setup_.applicationName.c_str(), replaces, "",
                                       notification.title.c_str(), body.c_str());
    }
    if (result >= 0) {
        result = sd_bus_message_append(call.value, "as", 0);
    }
    if (result >= 0) {
        result = sd_bus_message_append(call.value, "a{sv}", 0);
    }
    if (result >= 0) {
        result = sd_bus_message_append(call.value, "i", -1);  // the server's own timeout
    }
    if (result >= 0) {
        result = sd_bus_call(bus.get(), call.value, notificationCallTimeout, &callError.value, &reply.value);
    }
    std::uint32_t id = 0;
    if (result >= 0) {
        result = sd_bus_message_read(reply.value, "u", &id);
    }
    if (result < 0) {
        if (callError.meansNoServer()) {
            tellUnavailable("no notification server runs on the session bus");
            throw UserNotificationError(UserNotificationFailure::notAuthorized);
        }
        log_.warning(notificationsLog, "A notification could not be posted: " + callError.text(result));
        throw UserNotificationError(UserNotificationFailure::failed);
    }
    state_.withLock([&notification, id](State& state) {
        std::erase_if(state.shown, [&notification](const auto& entry) { return entry.first == notification.identifier; });
        state.shown.emplace_back(notification.identifier, id);
        if (state.shown.size() > rememberedIdentifiers) {
            state.shown.pop_front();
        }
        state.lastUnavailable.clear();
    });
}

} // namespace ov
