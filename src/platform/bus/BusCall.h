#pragma once

#include <functional>
#include <string>

struct sd_bus;
struct sd_bus_message;

namespace ov {

/// A method of a service on a bus.
struct BusMethod {
    const char* service;
    const char* path;
    const char* interface;
    const char* member;
};

/// Calls `method` on `bus` as a desktop's own programs call the session's services: a service that
/// is not running is not started for the call (a missing desktop service answers at once rather
/// than after the bus's activation timeout), and the call waits at most
/// `busCallTimeoutMicroseconds`. `arguments` appends the call's arguments. Returns sd-bus's status;
/// on success `*reply` holds the answer to release, on failure `failure` says why in the bus's or
/// the service's words, and `errorName` (when given) the error's D-Bus name ("" for a failure
/// without one). Whatever else the bus sent meanwhile is read and let go, so nothing piles up on a
/// connection kept open between calls.
int callWithoutStarting(sd_bus* bus, const BusMethod& method, sd_bus_message** reply, std::string& failure,
                        const std::function<int(sd_bus_message*)>& arguments, std::string* errorName = nullptr);

/// Whether a call's status says the service took the call and gave no answer within the call's
/// time (or passed on that its own backend gave none).
bool isUnanswered(int result) noexcept;

} // namespace ov
