/*
 * Picks one backlight device when opened, then reads its level from files and sets it by a bus
 * call. The bus connection is made by the first write that needs it and reused by later ones; it
 * is dropped when a failed call finds it closed. Reads never touch the connection.
 */
#include "platform/power/BacklightBrightnessRoute.h"

#include "platform/bus/OpenBus.h"
#include <systemd/sd-bus.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <system_error>
#include <vector>

namespace ov {

namespace {

// A missing file, text that is not a number and a negative number all give none, so callers need a
// single check.
std::optional<long> numberIn(const std::filesystem::path& file) {
    std::ifstream in(file);
    long value = 0;
    if (!(in >> value) || value < 0) {
        return std::nullopt;
    }
    return value;
}

std::string firstWordIn(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string word;
    in >> word;
    return word;
}

} // namespace

std::unique_ptr<BacklightBrightnessRoute> BacklightBrightnessRoute::open(std::filesystem::path folder,
                                                                         std::optional<std::string> busAddress) {
    std::error_code error;
    std::vector<std::string> names;
    // With the error code overload, a folder that cannot be opened gives an empty loop instead of
    // an exception, and open ends with null.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified; sorting makes the choice repeatable.
    std::sort(names.begin(), names.end());
    // Type is the outer loop, so it outranks the name: a firmware device "b" wins over a raw
    // device "a". A device without a positive maximum is passed over, since no fraction could be
    // computed from it.
    for (const char* type : {"firmware", "platform", "raw"}) {
        for (const auto& name : names) {
            const auto device = folder / name;
            if (firstWordIn(device / "type") == type && numberIn(device / "max_brightness").value_or(0) > 0) {
                return std::unique_ptr<BacklightBrightnessRoute>(
                    new BacklightBrightnessRoute(folder, name, std::move(busAddress)));
            }
        }
    }
    return nullptr;
}

BacklightBrightnessRoute::BacklightBrightnessRoute(std::filesystem::path folder, std::string device,
                                                   std::optional<std::string> busAddress)
    : folder_(std::move(folder)), device_(std::move(device)), busAddress_(std::move(busAddress)) {}

BacklightBrightnessRoute::~BacklightBrightnessRoute() { sd_bus_flush_close_unref(bus_); }

// Zero counts as unreadable, which keeps read from dividing by it.
std::optional<long> BacklightBrightnessRoute::maximum() const {
    const auto value = numberIn(folder_ / device_ / "max_brightness");
    return value && *value > 0 ? value : std::nullopt;
}

std::optional<double> BacklightBrightnessRoute::read() {
    const auto top = maximum();
    const auto now = numberIn(folder_ / device_ / "brightness");
    if (!top || !now) {
        return std::nullopt;
    }
    return std::min(1.0, static_cast<double>(*now) / static_cast<double>(*top));
}

bool BacklightBrightnessRoute::write(double level) {
    const auto top = maximum();
    // NaN would pass through the clamp and has no meaningful rounding. Infinities are refused too,
    // not clamped to an end.
    if (!top || !std::isfinite(level)) {
        return false;
    }
    const double clamped = std::clamp(level, 0.0, 1.0);
    // Rounds to the nearest step: 0.5 of a maximum of 937 is 468.5, which becomes 469. The 32-bit
    // unsigned type must match the "u" in the call's signature, as the arguments are variadic and
    // not converted.
    const auto value = static_cast<std::uint32_t>(std::lround(clamped * static_cast<double>(*top)));
    if (bus_ == nullptr) {
        const int result = openBus(busAddress_, DefaultBus::system, &bus_);
        if (result < 0) {
            // Leaves the pointer null, so the next write tries to connect again.
            bus_ = sd_bus_unref(bus_);
            return false;
        }
        // sd-bus waits 25 s for an answer by default; a logind that hangs is given up on sooner.
        sd_bus_set_method_call_timeout(bus_, busCallTimeoutMicroseconds);
    }
    sd_bus_error error{}; // SD_BUS_ERROR_NULL
    sd_bus_message* reply = nullptr;
    const int result = sd_bus_call_method(bus_, "org.freedesktop.login1", "/org/freedesktop/login1/session/auto",
                                          "org.freedesktop.login1.Session", "SetBrightness", &error, &reply, "ssu",
                                          "backlight", device_.c_str(), value);
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    // A refusal that arrives over a working connection leaves it open for the next write; only a
    // closed one is discarded.
    if (result < 0 && sd_bus_is_open(bus_) <= 0) {
        // The connection is gone: the next write opens a new one.
        bus_ = sd_bus_flush_close_unref(bus_);
    }
    return result >= 0;
}

} // namespace ov
