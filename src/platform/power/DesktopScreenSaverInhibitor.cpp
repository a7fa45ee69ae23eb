#include "platform/power/DesktopScreenSaverInhibitor.h"

#include "platform/bus/BusCall.h"

#include <systemd/sd-bus.h>

#include <cstring>
#include <functional>

namespace ov {

namespace {

constexpr const char* screenSaverName = "org.freedesktop.ScreenSaver";
constexpr const char* screenSaverPath = "/org/freedesktop/ScreenSaver";
constexpr const char* screenSaverInterface = "org.freedesktop.ScreenSaver";

/// Runs one call of the screen saver's interface; the reply, or the failure in words.
int call(sd_bus* bus, const char* member, sd_bus_message** reply, std::string& failure,
         const std::function<int(sd_bus_message*)>& arguments) {
    return callWithoutStarting(bus, {screenSaverName, screenSaverPath, screenSaverInterface, member}, reply, failure,
                               arguments);
}

} // namespace

DesktopScreenSaverInhibitor::DesktopScreenSaverInhibitor(std::string appName, std::optional<std::string> busAddress)
    : appName_(std::move(appName)), bus_(std::move(busAddress), DefaultBus::session) {}

DesktopScreenSaverInhibitor::~DesktopScreenSaverInhibitor() = default;

DesktopScreenSaverInhibitor::Inhibition DesktopScreenSaverInhibitor::inhibit(const std::string& reason) {
    const std::lock_guard lock(mutex_);
    Inhibition inhibition;
    sd_bus* bus = bus_.open(inhibition.failure);
    if (bus == nullptr) {
        return inhibition;
    }
    sd_bus_message* reply = nullptr;
    const int result = call(bus, "Inhibit", &reply, inhibition.failure, [&](sd_bus_message* message) {
        return sd_bus_message_append(message, "ss", appName_.c_str(), reason.c_str());
    });
    inhibition.unanswered = isUnanswered(result);
    std::uint32_t cookie = 0;
    if (result >= 0) {
        if (const int read = sd_bus_message_read(reply, "u", &cookie); read < 0) {
            inhibition.failure = std::string("an answer without a cookie: ") + std::strerror(-read);
        } else {
            cookies_.insert(cookie);
            inhibition.cookie = cookie;
        }
    }
    sd_bus_message_unref(reply);
    bus_.closeWhenIdle(cookies_);
    return inhibition;
}

void DesktopScreenSaverInhibitor::uninhibit(std::uint32_t cookie) {
    const std::lock_guard lock(mutex_);
    const auto held = cookies_.find(cookie);
    if (bus_.get() == nullptr || held == cookies_.end()) {
        return;
    }
    cookies_.erase(held);
    sd_bus_message* reply = nullptr;
    std::string failure;
    call(bus_.get(), "UnInhibit", &reply, failure,
         [cookie](sd_bus_message* message) { return sd_bus_message_append(message, "u", cookie); });
    sd_bus_message_unref(reply);
    bus_.closeWhenIdle(cookies_);
}

std::size_t DesktopScreenSaverInhibitor::heldCount() const {
    const std::lock_guard lock(mutex_);
    return cookies_.size();
}

} // namespace ov
