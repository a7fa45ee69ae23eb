/*
 * Keeps one thread on the session bus that merges the word of two screen saver services into a
 * single locked or unlocked value. The thread subscribes to signals, asks who owns each name, then
 * loops: dispatch messages, follow new owners, sleep in poll. The signal handlers run inside
 * sd_bus_process on that same thread, so the saver records need no lock. An owner change is only
 * noted by its handler and acted on by the loop through follow and ask, and tell passes the merged
 * value on when it differs from the last one told.
 */
#include "platform/power/DesktopScreenLockWatch.h"

#include "core/logging/LogSink.h"
#include "platform/bus/BusCall.h"
#include "platform/bus/OpenBus.h"

#include <algorithm>
#include <cstring>
#include <fmt/format.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <unistd.h>
#include <vector>

namespace ov {

namespace screen_lock_watch {

// Named, not anonymous: a unity batch joins this file with the logind service, which has its own.
constexpr const char* busDriver = "org.freedesktop.DBus";

} // namespace screen_lock_watch

DesktopScreenLockWatch::DesktopScreenLockWatch(std::optional<std::string> busAddress, LogSink& log, Changed changed)
    : address_(std::move(busAddress)), log_(log),
      changed_(std::move(changed)), savers_{Saver{"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver"},
                                            Saver{"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver"}},
      wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    // Started in the body, once the members the thread reads have been set up.
    thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
    // Linux takes at most 15 characters for a thread name; this one has 14.
    pthread_setname_np(thread_.native_handle(), "ov-screen-lock");
}

DesktopScreenLockWatch::~DesktopScreenLockWatch() {
    // The stop request comes before the wake-up. The other way round, the thread could wake, drain
    // the eventfd, see no stop and go back to a poll that has no timeout.
    thread_.request_stop();
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = write(wake_, &one, sizeof one);
    // Joined here rather than left to the member's own destructor, which would run only after the
    // close below, while the thread may still poll that descriptor.
    thread_.join();
    close(wake_);
}

void DesktopScreenLockWatch::run(const std::stop_token& stop) {
    sd_bus* opened = nullptr;
    const int result = openBus(address_, DefaultBus::session, &opened);
    bus_.reset(opened);
    if (result < 0) {
        bus_.reset();
        log_.info(LogCategory::power, fmt::format("the desktop's screen saver is not asked whether the screen is "
                                                  "locked (no session bus: {})",
                                                  std::strerror(-result)));
        return;
    }
    // The matches are added before the owners are asked for: an owner that changes between the two
    // steps is then still reported by a signal.
    for (const auto& saver : savers_) {
        // The bus says when a screen saver comes, goes or passes to another process; its own
        // signal is heard from everyone and taken only from the name's owner.
        const auto owners = fmt::format("type='signal',sender='{0}',path='/org/freedesktop/DBus',interface='{0}',"
                                        "member='NameOwnerChanged',arg0='{1}'",
                                        screen_lock_watch::busDriver, saver.name);
        const auto active = fmt::format("type='signal',interface='{}',member='ActiveChanged'", saver.name);
        // No slot is kept, which ties each match to the connection: resetting bus_ also drops
        // those already added when a later one is refused.
        if (sd_bus_add_match(bus_.get(), nullptr, owners.c_str(), &onOwnerChanged, this) < 0 ||
            sd_bus_add_match(bus_.get(), nullptr, active.c_str(), &onActiveChanged, this) < 0) {
            log_.info(LogCategory::power, "the desktop's screen saver is not followed: the session bus refused to "
                                          "pass on its signals");
            bus_.reset();
            return;
        }
    }
    for (auto& saver : savers_) {
        sd_bus_message* reply = nullptr;
        const char* owner = nullptr;
        // A name without an owner makes this call fail, which leaves the saver with its empty
        // owner and inactive.
        if (sd_bus_call_method(bus_.get(), screen_lock_watch::busDriver, "/org/freedesktop/DBus",
                               screen_lock_watch::busDriver, "GetNameOwner", nullptr, &reply, "s", saver.name) >= 0 &&
            sd_bus_message_read(reply, "s", &owner) >= 0 && owner != nullptr) {
            // The text of owner belongs to the reply; the string parameter of follow copies it
            // before the reply is released.
            follow(saver, owner);
        }
        sd_bus_message_unref(reply);
    }
    while (!stop.stop_requested()) {
        int processed = 0;
        while ((processed = sd_bus_process(bus_.get(), nullptr)) > 0) {
        }
        if (processed < 0) {
            log_.info(LogCategory::power, fmt::format("the desktop's screen saver is no longer followed: the session "
                                                      "bus closed ({})",
                                                      std::strerror(-processed)));
            // A saver can no longer be heard to unlock, so a lock told earlier is withdrawn here
            // instead of standing for good.
            for (auto& saver : savers_) {
                saver.isActive = false;
            }
            tell();
            return;
        }
        for (auto& saver : savers_) {
            // Taking the note also clears it. Changes handled in one round collapse into the last:
            // if a name goes from :1.5 to nobody and then to :1.9, only :1.9 is asked.
            if (auto owner = std::exchange(saver.newOwner, std::nullopt)) {
                follow(saver, std::move(*owner));
            }
        }
        pollfd fds[2] = {{wake_, POLLIN, 0},
                         {sd_bus_get_fd(bus_.get()), static_cast<short>(sd_bus_get_events(bus_.get())), 0}};
        poll(fds, 2, -1);
        std::uint64_t drained = 0;
        // The eventfd is non-blocking, so this returns at once when it was the bus that ended the
        // poll.
        [[maybe_unused]] const auto read = ::read(wake_, &drained, sizeof drained);
    }
}

void DesktopScreenLockWatch::follow(Saver& saver, std::string owner) {
    // The signal may name an owner GetNameOwner already gave; it is not asked a second time.
    if (owner == saver.owner) {
        return;
    }
    saver.owner = std::move(owner);
    // What the previous owner said does not count for the new one. tell runs only after the
    // question, so a handover between two active owners is not told as an unlock and a new lock.
    saver.isActive = false;
    if (!saver.owner.empty()) {
        ask(saver);
    }
    tell();
}

void DesktopScreenLockWatch::ask(Saver& saver) {
    sd_bus_message* reply = nullptr;
    std::string failure;
    const int result = callWithoutStarting(bus_.get(), {saver.name, saver.path, saver.name, "GetActive"}, &reply,
                                           failure, [](sd_bus_message*) { return 0; });
    // An int, not a bool: sd-bus stores a "b" through an int pointer.
    int active = 0;
    if (result >= 0 && sd_bus_message_read(reply, "b", &active) >= 0) {
        saver.isActive = active != 0;
        // An answer re-arms the message about silence, so a saver that falls silent later is
        // logged again, while the first answer is logged once for the life of the watch.
        saver.hasSaidSilence = false;
        if (!std::exchange(saver.hasSaidAnswer, true)) {
            log_.info(LogCategory::power, fmt::format("the screen lock is also what {} says on the session bus "
                                                      "(active: {})",
                                                      saver.name, saver.isActive ? "yes" : "no"));
        }
    } else if (isUnanswered(result) && !std::exchange(saver.hasSaidSilence, true)) {
        log_.info(LogCategory::power, fmt::format("{} did not say within {} s whether the screen is locked: its "
                                                  "changes are still followed",
                                                  saver.name, busCallTimeoutMicroseconds / 1'000'000));
    }
    sd_bus_message_unref(reply);
}

// With both savers active, one turning inactive tells nothing; the second one does. told_ starts
// false, so a first answer of "not active" is not told either.
void DesktopScreenLockWatch::tell() {
    const bool active = std::any_of(savers_.begin(), savers_.end(), [](const Saver& saver) { return saver.isActive; });
    if (active != told_) {
        told_ = active;
        changed_(active);
    }
}

int DesktopScreenLockWatch::onOwnerChanged(sd_bus_message* message, void* self, sd_bus_error*) {
    auto& watch = *static_cast<DesktopScreenLockWatch*>(self);
    const char* sender = sd_bus_message_get_sender(message);
    const char* name = nullptr;
    const char* previous = nullptr;
    const char* owner = nullptr;
    if (sender == nullptr || std::strcmp(sender, screen_lock_watch::busDriver) != 0 ||
        sd_bus_message_read(message, "sss", &name, &previous, &owner) < 0 || name == nullptr || owner == nullptr) {
        return 0;
    }
    for (auto& saver : watch.savers_) {
        if (std::strcmp(saver.name, name) == 0) {
            // Followed once the messages read so far are done with: asking is no handler's work.
            saver.newOwner = owner;
        }
    }
    return 0;
}

int DesktopScreenLockWatch::onActiveChanged(sd_bus_message* message, void* self, sd_bus_error*) {
    auto& watch = *static_cast<DesktopScreenLockWatch*>(self);
    const char* sender = sd_bus_message_get_sender(message);
    const char* interface = sd_bus_message_get_interface(message);
    int active = 0;
    if (sender == nullptr || interface == nullptr || sd_bus_message_read(message, "b", &active) < 0) {
        return 0;
    }
    for (auto& saver : watch.savers_) {
        // Until the loop follows a new owner, its signals fail this test. Nothing is lost by that,
        // since follow then asks it for its present state.
        if (std::strcmp(saver.name, interface) == 0 && !saver.owner.empty() && saver.owner == sender) {
            saver.isActive = active != 0;
            watch.tell();
        }
    }
    return 0;
}

} // namespace ov
