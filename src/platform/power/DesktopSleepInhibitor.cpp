#include "platform/power/DesktopSleepInhibitor.h"

#include "platform/bus/BusCall.h"

#include <systemd/sd-bus.h>

#include <cstring>

namespace ov {

namespace {

constexpr const char* portalName = "org.freedesktop.portal.Desktop";
constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
constexpr const char* portalInhibit = "org.freedesktop.portal.Inhibit";
constexpr const char* portalRequest = "org.freedesktop.portal.Request";
constexpr const char* gnomeName = "org.gnome.SessionManager";
constexpr const char* gnomePath = "/org/gnome/SessionManager";
constexpr const char* gnomeInterface = "org.gnome.SessionManager";

/// The portal's Inhibit: its request handle, or none with `failure` said (and `unanswered` set
/// where the portal gave no answer in time).
std::optional<std::string> askPortal(sd_bus* bus, std::uint32_t flags, const std::string& reason,
                                     std::string& failure, bool& unanswered) {
    sd_bus_message* reply = nullptr;
    // No window to point at: the program's windows are not this layer's.
    const int result = callWithoutStarting(
        bus, {portalName, portalPath, portalInhibit, "Inhibit"}, &reply, failure, [&](sd_bus_message* message) {
            return sd_bus_message_append(message, "sua{sv}", "", flags, 1, "reason", "s", reason.c_str());
        });
    unanswered = isUnanswered(result);
    std::optional<std::string> request;
    if (result >= 0) {
        const char* handle = nullptr;
        if (const int read = sd_bus_message_read(reply, "o", &handle); read < 0) {
            failure = std::string("an answer without a request: ") + std::strerror(-read);
        } else {
            request = handle;
        }
    }
    sd_bus_message_unref(reply);
    return request;
}

/// GNOME's session manager's Inhibit: its cookie, or none with `failure` said (and `unanswered`
/// set where it gave no answer in time).
std::optional<std::uint32_t> askGnome(sd_bus* bus, const std::string& appName, std::uint32_t flags,
                                      const std::string& reason, std::string& failure, bool& unanswered) {
    sd_bus_message* reply = nullptr;
    const int result = callWithoutStarting(
        bus, {gnomeName, gnomePath, gnomeInterface, "Inhibit"}, &reply, failure, [&](sd_bus_message* message) {
            return sd_bus_message_append(message, "susu", appName.c_str(), std::uint32_t{0}, reason.c_str(), flags);
        });
    unanswered = isUnanswered(result);
    std::optional<std::uint32_t> cookie;
    if (result >= 0) {
        std::uint32_t answer = 0;
        if (const int read = sd_bus_message_read(reply, "u", &answer); read < 0) {
            failure = std::string("an answer without a cookie: ") + std::strerror(-read);
        } else {
            cookie = answer;
        }
    }
    sd_bus_message_unref(reply);
    return cookie;
}

} // namespace

DesktopSleepInhibitor::DesktopSleepInhibitor(std::string appName, std::optional<std::string> busAddress)
    : appName_(std::move(appName)), bus_(std::move(busAddress), DefaultBus::session) {}

// Both services end what a closed connection held.
DesktopSleepInhibitor::~DesktopSleepInhibitor() = default;

DesktopInhibition DesktopSleepInhibitor::inhibit(std::uint32_t flags, const std::string& reason) {
    const std::lock_guard lock(mutex_);
    DesktopInhibition inhibition;
    sd_bus* bus = bus_.open(inhibition.failure);
    if (bus == nullptr) {
        return inhibition;
    }
    std::string portalFailure;
    bool portalSilent = false;
    auto request = askPortal(bus, flags, reason, portalFailure, portalSilent);
    if (portalSilent) {
        inhibition.unanswered.push_back(DesktopInhibitService::portal);
    }
    if (request) {
        holds_.emplace(++lastHold_, Held{DesktopInhibitService::portal, std::move(*request), 0});
        inhibition.hold = lastHold_;
        inhibition.heldBy = DesktopInhibitService::portal;
    } else {
        std::string gnomeFailure;
        bool gnomeSilent = false;
        const auto cookie = askGnome(bus, appName_, flags, reason, gnomeFailure, gnomeSilent);
        if (gnomeSilent) {
            inhibition.unanswered.push_back(DesktopInhibitService::gnomeSessionManager);
        }
        if (cookie) {
            holds_.emplace(++lastHold_, Held{DesktopInhibitService::gnomeSessionManager, {}, *cookie});
            inhibition.hold = lastHold_;
            inhibition.heldBy = DesktopInhibitService::gnomeSessionManager;
        } else {
            inhibition.failure = "the desktop portal: " + portalFailure + "; GNOME's session manager: " + gnomeFailure;
        }
    }
    bus_.closeWhenIdle(holds_);
    if (inhibition.hold && !holds_.contains(*inhibition.hold)) {
        // The connection broke as it was granted: nothing holds it any more.
        inhibition.hold.reset();
        inhibition.failure = "the session bus closed the connection";
    }
    return inhibition;
}

void DesktopSleepInhibitor::release(std::uint64_t hold) {
    const std::lock_guard lock(mutex_);
    const auto found = holds_.find(hold);
    if (bus_.get() == nullptr || found == holds_.end()) {
        return;
    }
    const Held held = std::move(found->second);
    holds_.erase(found);
    sd_bus_message* reply = nullptr;
    std::string failure;
    if (held.by == DesktopInhibitService::portal) {
        callWithoutStarting(bus_.get(), {portalName, held.request.c_str(), portalRequest, "Close"}, &reply, failure,
                            [](sd_bus_message*) { return 0; });
    } else {
        callWithoutStarting(bus_.get(), {gnomeName, gnomePath, gnomeInterface, "Uninhibit"}, &reply, failure,
                            [&](sd_bus_message* message) { return sd_bus_message_append(message, "u", held.cookie); });
    }
    sd_bus_message_unref(reply);
    bus_.closeWhenIdle(holds_);
}

std::size_t DesktopSleepInhibitor::heldCount() const {
    const std::lock_guard lock(mutex_);
    return holds_.size();
}

} // namespace ov
