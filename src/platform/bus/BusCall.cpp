#include "platform/bus/BusCall.h"

#include "platform/bus/OpenBus.h"

#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstring>

namespace ov {

int callWithoutStarting(sd_bus* bus, const BusMethod& method, sd_bus_message** reply, std::string& failure,
                        const std::function<int(sd_bus_message*)>& arguments, std::string* errorName) {
    sd_bus_message* message = nullptr;
    int result =
        sd_bus_message_new_method_call(bus, &message, method.service, method.path, method.interface, method.member);
    if (result >= 0) {
        result = sd_bus_message_set_auto_start(message, 0);
    }
    if (result >= 0) {
        result = arguments(message);
    }
    sd_bus_error error{}; // SD_BUS_ERROR_NULL
    if (result >= 0) {
        result = sd_bus_call(bus, message, busCallTimeoutMicroseconds, &error, reply);
    }
    if (result < 0) {
        failure = error.message != nullptr ? error.message : std::strerror(-result);
        if (errorName != nullptr) {
            *errorName = error.name != nullptr ? error.name : "";
        }
    }
    sd_bus_error_free(&error);
    sd_bus_message_unref(message);
    while (sd_bus_process(bus, nullptr) > 0) {
    }
    return result;
}

bool isUnanswered(int result) noexcept { return result == -ETIMEDOUT; }

} // namespace ov
