#include "platform/network/NetworkProfileWatch.h"

#include "platform/bus/BusHandles.h"
#include "platform/bus/OpenBus.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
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

/// Who owns NetworkManager's name now (empty: nobody), and whom to tell.
struct Heard {
    std::string owner;
    const std::function<void()>* changed = nullptr;
};

std::string ownerOf(sd_bus* bus) {
    sd_bus_error error{}; // SD_BUS_ERROR_NULL
    sd_bus_message* reply = nullptr;
    std::string owner;
    if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
                           &error, &reply, "s", service) >= 0) {
        const char* name = nullptr;
        if (sd_bus_message_read(reply, "s", &name) >= 0 && name != nullptr) {
            owner = name;
        }
    }
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    return owner;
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
    const OwnedBus bus(opened);
    Heard heard{{}, &changed_};
    std::vector<OwnedSlot> slots;
    if (result >= 0) {
        // Every sender is subscribed and the handler keeps to the owner of the name, which may
        // come and go while the watch runs.
        heard.owner = ownerOf(bus.get());
        sd_bus_slot* owners = nullptr;
        if (sd_bus_match_signal(bus.get(), &owners, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                "org.freedesktop.DBus", "NameOwnerChanged", onOwner, &heard) >= 0) {
            slots.emplace_back(owners);
        }
        // A profile made or removed is told by the settings; one changed, by the profile itself.
        constexpr std::array<std::pair<const char*, const char*>, 3> signals{{
            {"org.freedesktop.NetworkManager.Settings", "NewConnection"},
            {"org.freedesktop.NetworkManager.Settings", "ConnectionRemoved"},
            {"org.freedesktop.NetworkManager.Settings.Connection", "Updated"},
        }};
        for (const auto& [interface, member] : signals) {
            sd_bus_slot* slot = nullptr;
            if (slots.empty() ||
                sd_bus_match_signal(bus.get(), &slot, nullptr, nullptr, interface, member, onProfile, &heard) < 0) {
                slots.clear();
                break;
            }
            slots.emplace_back(slot);
        }
    }
    const bool watches = !slots.empty();
    ready_(watches);
    if (!watches) {
        return;
    }
    while (!stop.stop_requested()) {
        int processed = 0;
        while ((processed = sd_bus_process(bus.get(), nullptr)) > 0) {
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
