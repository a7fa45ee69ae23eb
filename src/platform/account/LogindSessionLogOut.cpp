#include "platform/account/LogindSessionLogOut.h"

#include "platform/bus/OpenBus.h"
#include "core/logging/LogSink.h"

#include <asio/co_spawn.hpp>
#include <asio/use_awaitable.hpp>
#include <systemd/sd-bus.h>
#include <systemd/sd-login.h>

#include <cerrno>
#include <cstdlib>

namespace ov {

LogindSessionLogOut::LogindSessionLogOut(asio::any_io_executor executor, LogSink& log, Request request)
    : executor_(std::move(executor)), log_(log), request_(std::move(request)) {}

LogindSessionLogOut::Request LogindSessionLogOut::logindRequest(std::optional<std::string> busAddress) {
    return [busAddress]() -> int {
        char* session = nullptr;
        int result = sd_pid_get_session(0, &session);
        if (result < 0) {
            return result;
        }
        const std::string id = session;
        std::free(session);
        sd_bus* bus = nullptr;
        result = openBus(busAddress, DefaultBus::system, &bus);
        if (result >= 0) {
            sd_bus_message* call = nullptr;
            result = sd_bus_message_new_method_call(bus, &call, "org.freedesktop.login1", "/org/freedesktop/login1",
                                                    "org.freedesktop.login1.Manager", "TerminateSession");
            if (result >= 0) {
                result = sd_bus_message_append(call, "s", id.c_str());
            }
            if (result >= 0) {
                sd_bus_error error{}; // SD_BUS_ERROR_NULL
                sd_bus_message* reply = nullptr;
                result = sd_bus_call(bus, call, replyTimeoutMicroseconds, &error, &reply);
                sd_bus_message_unref(reply);
                sd_bus_error_free(&error);
            }
            sd_bus_message_unref(call);
        }
        sd_bus_flush_close_unref(bus);
        return result < 0 ? result : 0;
    };
}

std::string LogindSessionLogOut::reason(int status) {
    switch (-status) {
    case EACCES:
    case EPERM: return "not allowed";
    case ETIMEDOUT: return "no reply in time";
    case ENXIO:
    case ENOENT:
    case ENODATA: return "this process has no session";
    case ECONNREFUSED:
    case EHOSTUNREACH:
    case ENOTCONN: return "logind not found";
    default: return "error " + std::to_string(status);
    }
}

asio::awaitable<bool> LogindSessionLogOut::logOut() {
    auto work = [request = request_]() -> asio::awaitable<int> { co_return request(); };
    const int status = co_await asio::co_spawn(executor_, std::move(work), asio::use_awaitable);
    if (status == 0) {
        co_return true;
    }
    log_.warning(LogCategory::app, "logind did not log out the Display account: " + reason(status));
    co_return false;
}

} // namespace ov
