#include "platform/power/LogindServiceBus.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

// The handlers of systemd-logind's signals, run on the power service's bus thread.

namespace ov {

using namespace logind_bus;

int LogindPowerService::Signals::onPrepareForSleep(sd_bus_message* message, void* self, sd_bus_error*) {
    auto& service = *static_cast<LogindPowerService*>(self);
    int starting = 0;
    if (isFromLogind(service, message) && sd_bus_message_read(message, "b", &starting) >= 0) {
        // Awake again: the next sleep waits for its goodbyes too, and the delay is held again
        // before anyone hears of the wake.
        if (starting == 0) {
            service.holdSleepDelay();
        }
        service.take({LogindSignal::PrepareForSleep{starting != 0}});
    }
    return 0;
}

int LogindPowerService::Signals::onPrepareForShutdown(sd_bus_message* message, void* self, sd_bus_error*) {
    auto& service = *static_cast<LogindPowerService*>(self);
    int starting = 0;
    if (!isFromLogind(service, message) || sd_bus_message_read(message, "b", &starting) < 0) {
        return 0;
    }
    // A logind that says the kind announces it first: this second announcement adds nothing.
    bool isAnnounced = false;
    {
        const std::lock_guard lock(service.mutex_);
        isAnnounced = service.facts_.isShuttingDown();
    }
    if (starting != 0 && isAnnounced) {
        return 0;
    }
    service.take({LogindSignal::PrepareForShutdown{starting != 0, starting != 0 ? service.scheduledShutdown()
                                                                                : std::nullopt}});
    return 0;
}

int LogindPowerService::Signals::onPrepareForShutdownWithMetadata(sd_bus_message* message, void* self,
                                                                  sd_bus_error*) {
    auto& service = *static_cast<LogindPowerService*>(self);
    int starting = 0;
    if (!isFromLogind(service, message) || sd_bus_message_read(message, "b", &starting) < 0) {
        return 0;
    }
    std::optional<SessionEnding> kind;
    if (sd_bus_message_enter_container(message, SD_BUS_TYPE_ARRAY, "{sv}") >= 0) {
        while (sd_bus_message_enter_container(message, SD_BUS_TYPE_DICT_ENTRY, "sv") > 0) {
            const char* key = nullptr;
            if (sd_bus_message_read(message, "s", &key) < 0 || key == nullptr) {
                break;
            }
            const char* type = nullptr;
            if (std::strcmp(key, "type") == 0) {
                if (sd_bus_message_read(message, "v", "s", &type) < 0) {
                    break;
                }
                kind = type != nullptr ? sessionEndingOfShutdownType(type) : std::nullopt;
            } else if (sd_bus_message_skip(message, "v") < 0) {
                break;
            }
            if (sd_bus_message_exit_container(message) < 0) {
                break;
            }
        }
    }
    service.take({LogindSignal::PrepareForShutdown{starting != 0, kind}});
    return 0;
}

int LogindPowerService::Signals::onSessionRemoved(sd_bus_message* message, void* self, sd_bus_error*) {
    auto& service = *static_cast<LogindPowerService*>(self);
    const char* id = nullptr;
    const char* path = nullptr;
    if (isFromLogind(service, message) && sd_bus_message_read(message, "so", &id, &path) >= 0 && path != nullptr &&
        !service.bus_->session.empty() && service.bus_->session == path) {
        service.take({LogindSignal::SessionEnds{}});
    }
    return 0;
}

int LogindPowerService::Signals::onLockAsked(sd_bus_message* message, void* self, sd_bus_error*) {
    // Lock and Unlock only ask the session's screen locker to act; whether the screen is locked is
    // what the session's LockedHint says (a locker sets it, and its change is followed as well).
    // So the signal prompts a fresh reading of the hint and says nothing by itself: with no locker
    // running, a lock that was asked for and never happened leaves the session unlocked.
    auto& service = *static_cast<LogindPowerService*>(self);
    int isLocked = 0;
    if (isFromLogind(service, message) &&
        sd_bus_get_property_trivial(service.bus_->bus, logindName, service.bus_->session.c_str(), sessionInterface,
                                    "LockedHint", nullptr, 'b', &isLocked) >= 0) {
        service.take({LogindSignal::LockedHint{isLocked != 0}});
    }
    return 0;
}

int LogindPowerService::Signals::onPropertiesChanged(sd_bus_message* message, void* self, sd_bus_error*) {
    auto& service = *static_cast<LogindPowerService*>(self);
    const char* interface = nullptr;
    if (!isFromLogind(service, message) || sd_bus_message_read(message, "s", &interface) < 0 || interface == nullptr ||
        std::strcmp(interface, sessionInterface) != 0) {
        return 0;
    }
    std::vector<LogindSignal> signals;
    if (sd_bus_message_enter_container(message, SD_BUS_TYPE_ARRAY, "{sv}") < 0) {
        return 0;
    }
    while (sd_bus_message_enter_container(message, SD_BUS_TYPE_DICT_ENTRY, "sv") > 0) {
        const char* name = nullptr;
        if (sd_bus_message_read(message, "s", &name) < 0 || name == nullptr) {
            return 0;
        }
        const bool isActive = std::strcmp(name, "Active") == 0;
        const bool isLocked = std::strcmp(name, "LockedHint") == 0;
        if (std::strcmp(name, "State") == 0) {
            const char* state = nullptr;
            if (sd_bus_message_read(message, "v", "s", &state) < 0) {
                return 0;
            }
            if (state != nullptr && std::strcmp(state, "closing") == 0) {
                signals.push_back({LogindSignal::SessionEnds{}});
            }
        } else if (isActive || isLocked) {
            int value = 0;
            if (sd_bus_message_read(message, "v", "b", &value) < 0) {
                return 0;
            }
            signals.push_back(isActive ? LogindSignal{LogindSignal::Active{value != 0}}
                                       : LogindSignal{LogindSignal::LockedHint{value != 0}});
        } else if (sd_bus_message_skip(message, "v") < 0) {
            return 0;
        }
        if (sd_bus_message_exit_container(message) < 0) {
            return 0;
        }
    }
    sd_bus_message_exit_container(message);
    // Properties named only as invalidated are read again.
    char** invalidated = nullptr;
    if (sd_bus_message_read_strv(message, &invalidated) >= 0 && invalidated != nullptr) {
        for (char** name = invalidated; *name != nullptr; ++name) {
            const bool isActive = std::strcmp(*name, "Active") == 0;
            const bool isLocked = std::strcmp(*name, "LockedHint") == 0;
            int value = 0;
            if (std::strcmp(*name, "State") == 0) {
                char* state = nullptr;
                if (sd_bus_get_property_string(service.bus_->bus, logindName, service.bus_->session.c_str(),
                                               sessionInterface, "State", nullptr, &state) >= 0 &&
                    state != nullptr && std::strcmp(state, "closing") == 0) {
                    signals.push_back({LogindSignal::SessionEnds{}});
                }
                free(state);
            } else if ((isActive || isLocked) &&
                       sd_bus_get_property_trivial(service.bus_->bus, logindName, service.bus_->session.c_str(),
                                                   sessionInterface, *name, nullptr, 'b', &value) >= 0) {
                signals.push_back(isActive ? LogindSignal{LogindSignal::Active{value != 0}}
                                           : LogindSignal{LogindSignal::LockedHint{value != 0}});
            }
            free(*name);
        }
        free(invalidated);
    }
    for (const auto& signal : signals) {
        service.take(signal);
    }
    return 0;
}

int LogindPowerService::Signals::onNameOwnerChanged(sd_bus_message* message, void* self, sd_bus_error*) {
    // Only the bus itself tells who owns a name; the new owner is followed once the messages read
    // so far are done with, as following it asks logind questions no handler should wait for.
    auto& service = *static_cast<LogindPowerService*>(self);
    const char* sender = sd_bus_message_get_sender(message);
    const char* name = nullptr;
    const char* previous = nullptr;
    const char* owner = nullptr;
    if (service.bus_ && sender != nullptr && std::strcmp(sender, busDriver) == 0 &&
        sd_bus_message_read(message, "sss", &name, &previous, &owner) >= 0 && name != nullptr && owner != nullptr &&
        std::strcmp(name, logindName) == 0) {
        service.bus_->newOwner = owner;
    }
    return 0;
}

} // namespace ov
