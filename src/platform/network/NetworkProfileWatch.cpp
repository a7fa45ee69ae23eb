#include "platform/network/NetworkProfileWatch.h"

#include "platform/bus/OpenBus.h"

#include <systemd/sd-bus.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace ov {

namespace {
namespace network_profile_watch {

constexpr const char* service = "org.freedesktop.NetworkManager";

/// A subscribed signal, which ends with its slot.
struct SlotUnref {
    void operator()(sd_bus_slot* slot) const noexcept { sd_bus_slot_unref(slot); }
};
using OwnedSlot = std::unique_ptr<sd_bus_slot, SlotUnref>;

/// The watch's connection, closed without a flush: it only listens, and a flush would wait on a
/// bus that never reads.
struct BusCloseUnflushed {
    void operator()(sd_bus* bus) const noexcept { sd_bus_close_unref(bus); }
};
using UnflushedBus = std::unique_ptr<sd_bus, BusCloseUnflushed>;

/// Who owns NetworkManager's name now (empty: nobody), whom to tell, and how far the
/// subscription has come.
struct Heard {
    std::string owner;
    const std::function<void()>* changed = nullptr;
    /// Subscriptions the bus confirmed.
    int subscribed = 0;
    /// A subscription the bus refused, or that found no answer by its deadline.
    bool failed = false;
};

/// The reply to a subscription: the bus took it, or refused it (its deadline passing included).
int onSubscribed(sd_bus_message* reply, void* heard, sd_bus_error*) {
    auto& state = *static_cast<Heard*>(heard);
    if (sd_bus_message_is_method_error(reply, nullptr) != 0) {
        state.failed = true;
    } else {
        ++state.subscribed;
    }
    return 0;
}

/// The owner of the name as the bus answered after the subscriptions: messages come in the order
/// the bus sent them, so this is the owner as of the reply, and a change after it follows.
int onOwnerRead(sd_bus_message* reply, void* heard, sd_bus_error*) {
    auto& state = *static_cast<Heard*>(heard);
    const char* name = nullptr;
    if (sd_bus_message_is_method_error(reply, nullptr) == 0 && sd_bus_message_read(reply, "s", &name) >= 0 &&
        name != nullptr) {
        state.owner = name;
    }
    return 0;
}

/// A profile signal counts only from NetworkManager itself: anyone on the bus may send one.
int onProfile(sd_bus_message* message, void* heard, sd_bus_error*) {
    const auto& state = *static_cast<const Heard*>(heard);
    const char* sender = sd_bus_message_get_sender(message);
    if (!state.owner.empty() && sender != nullptr && state.owner == sender) {
        (*state.changed)();
    }
    return 0;
}

/// NetworkManager started, stopped or was replaced: its profiles may all be others.
int onOwner(sd_bus_message* message, void* heard, sd_bus_error*) {
    auto& state = *static_cast<Heard*>(heard);
    const char* name = nullptr;
    const char* before = nullptr;
    const char* after = nullptr;
    if (sd_bus_message_read(message, "sss", &name, &before, &after) >= 0 && name != nullptr &&
        std::string_view(name) == service) {
        state.owner = after != nullptr ? after : "";
        (*state.changed)();
    }
    return 0;
}

} // namespace network_profile_watch
} // namespace

NetworkProfileWatch::NetworkProfileWatch(std::optional<std::string> busAddress, std::function<void(bool)> ready,
                                         std::function<void()> changed)
    : busAddress_(std::move(busAddress)), ready_(std::move(ready)), changed_(std::move(changed)),
      wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

NetworkProfileWatch::~NetworkProfileWatch() {
    thread_.request_stop();
    if (wake_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wake_, &one, sizeof one);
    }
    thread_ = {};
    if (wake_ >= 0) {
        ::close(wake_);
    }
}

void NetworkProfileWatch::run(const std::stop_token& stop) {
    using namespace network_profile_watch;
    sd_bus* opened = nullptr;
    const int result = openBus(busAddress_, DefaultBus::system, &opened);
    const UnflushedBus bus(opened);
    Heard heard{{}, &changed_};
    std::vector<OwnedSlot> slots;
    // Every call is made without waiting for its answer, so the loop below sees the stop within
    // its tenth of a second however long the bus takes; each has the connection's deadline.
    // The owner changes are subscribed before the owner is read: a start in between is heard.
    // Every sender is subscribed and the handler keeps to the owner of the name, which may come
    // and go while the watch runs. A profile made or removed is told by the settings; one
    // changed, by the profile itself.
    constexpr std::array<std::tuple<const char*, const char*, const char*>, 4> signals{{
        {"org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged"},
        {nullptr, "org.freedesktop.NetworkManager.Settings", "NewConnection"},
        {nullptr, "org.freedesktop.NetworkManager.Settings", "ConnectionRemoved"},
        {nullptr, "org.freedesktop.NetworkManager.Settings.Connection", "Updated"},
    }};
    bool asked = result >= 0;
    for (const auto& [sender, interface, member] : signals) {
        sd_bus_slot* slot = nullptr;
        const auto handler = std::string_view(member) == "NameOwnerChanged" ? onOwner : onProfile;
        if (!asked || sd_bus_match_signal_async(bus.get(), &slot, sender, sender ? "/org/freedesktop/DBus" : nullptr,
                                                interface, member, handler, onSubscribed, &heard) < 0) {
            asked = false;
            break;
        }
        slots.emplace_back(slot);
    }
    sd_bus_slot* owner = nullptr;
    if (asked && sd_bus_call_method_async(bus.get(), &owner, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                          "org.freedesktop.DBus", "GetNameOwner", onOwnerRead, &heard, "s",
                                          service) >= 0) {
        slots.emplace_back(owner);
    } else {
        asked = false;
    }
    if (!asked) {
        ready_(false);
        return;
    }
    // A bus that takes the connection and never answers gets the calls' own deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(busCallTimeoutMicroseconds);
    bool told = false;
    while (!stop.stop_requested()) {
        int processed = 0;
        while ((processed = sd_bus_process(bus.get(), nullptr)) > 0 && !heard.failed) {
        }
        if (!told && (heard.subscribed == static_cast<int>(signals.size()) || heard.failed || processed < 0 ||
                      std::chrono::steady_clock::now() >= deadline)) {
            told = true;
            const bool watches = heard.subscribed == static_cast<int>(signals.size()) && !heard.failed && processed >= 0;
            ready_(watches);
            if (!watches) {
                return;
            }
        }
        if (processed < 0) {
            return; // the bus went away: nothing more can be heard
        }
        std::array<pollfd, 2> waits{
            {{sd_bus_get_fd(bus.get()), static_cast<short>(sd_bus_get_events(bus.get())), 0}, {wake_, POLLIN, 0}}};
        ::poll(waits.data(), waits.size(), 100);
    }
}

} // namespace ov
