#pragma once

// The power service's own connection to systemd-logind, shared by its two source files: the
// service (LogindPowerService.cpp) and the handlers of logind's signals (LogindPowerServiceSignals.cpp).

#include "platform/power/LogindPowerService.h"

#include <cstring>
#include <optional>
#include <string>
#include <systemd/sd-bus.h>
#include <vector>

namespace ov::logind_bus {

inline constexpr const char* logindName = "org.freedesktop.login1";
inline constexpr const char* managerPath = "/org/freedesktop/login1";
inline constexpr const char* managerInterface = "org.freedesktop.login1.Manager";
inline constexpr const char* sessionInterface = "org.freedesktop.login1.Session";
inline constexpr const char* busDriver = "org.freedesktop.DBus";

inline std::string busFailure(int result, const sd_bus_error& error) {
    if (error.message != nullptr) {
        return error.message;
    }
    return std::strerror(-result);
}

/// An error that frees itself.
struct BusError {
    sd_bus_error value{}; // SD_BUS_ERROR_NULL
    ~BusError() { sd_bus_error_free(&value); }
};

/// A message that frees itself.
struct BusMessage {
    sd_bus_message* value = nullptr;
    ~BusMessage() { sd_bus_message_unref(value); }
};

} // namespace ov::logind_bus

namespace ov {

struct LogindPowerService::Bus {
    sd_bus* bus = nullptr;
    /// The unique name of the process that owns logind's name: the only sender heard. Empty while
    /// nobody owns it.
    std::string owner;
    /// The owner logind's name passed to ("" for none), where the bus said so and it is not yet followed.
    std::optional<std::string> newOwner;
    std::string session;
    /// The matches of logind's own signals, made anew for each owner.
    std::vector<sd_bus_slot*> slots;
    /// The bus's word of logind's name changing hands: kept for as long as the connection.
    sd_bus_slot* ownerSlot = nullptr;

    /// Hears `member` of `interface` at `path` from logind alone, `handler` given `service`.
    int match(const char* path, const char* interface, const char* member, sd_bus_message_handler_t handler,
              LogindPowerService* service) {
        sd_bus_slot* slot = nullptr;
        const int added = sd_bus_match_signal(bus, &slot, owner.c_str(), path, interface, member, handler, service);
        if (added >= 0) {
            slots.push_back(slot);
        }
        return added;
    }

    /// Stops hearing logind's owner of now: what it said is followed no more.
    void forgetOwner() {
        for (auto* slot : slots) {
            sd_bus_slot_unref(slot);
        }
        slots.clear();
        owner.clear();
        session.clear();
    }

    ~Bus() {
        forgetOwner();
        sd_bus_slot_unref(ownerSlot);
        sd_bus_flush_close_unref(bus);
    }
};

struct LogindPowerService::Signals {
    static bool isFromLogind(const LogindPowerService& service, sd_bus_message* message) {
        const char* sender = sd_bus_message_get_sender(message);
        return service.bus_ && sender != nullptr && !service.bus_->owner.empty() && service.bus_->owner == sender;
    }
    static int onPrepareForSleep(sd_bus_message* message, void* self, sd_bus_error* error);
    static int onPrepareForShutdown(sd_bus_message* message, void* self, sd_bus_error* error);
    static int onPrepareForShutdownWithMetadata(sd_bus_message* message, void* self, sd_bus_error* error);
    static int onSessionRemoved(sd_bus_message* message, void* self, sd_bus_error* error);
    static int onLockAsked(sd_bus_message* message, void* self, sd_bus_error* error);
    static int onPropertiesChanged(sd_bus_message* message, void* self, sd_bus_error* error);
    static int onNameOwnerChanged(sd_bus_message* message, void* self, sd_bus_error* error);
};

} // namespace ov
