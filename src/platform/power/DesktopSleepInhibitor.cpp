/*
 * Obtains a sleep inhibition from the desktop portal or, where that grants none, from GNOME's
 * session manager, and tracks it under a hold number. inhibit reserves an empty entry in holds_
 * before asking; the first grant to arrive fills it, whether in time through record or late
 * through takeLate, and a further one is given back. So a hold has at most one grant even if both
 * services say yes in the end. release removes the entry first, and a grant that comes afterwards
 * finds none. The mutex guards the entries and counters and is released before each bus call.
 */
#include "platform/power/DesktopSleepInhibitor.h"

#include "core/logging/LogSink.h"

#include <systemd/sd-bus.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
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

const char* nameOf(DesktopInhibitService service) {
    return service == DesktopInhibitService::portal ? "the desktop portal" : "GNOME's session manager";
}

} // namespace

DesktopSleepInhibitor::DesktopSleepInhibitor(std::string appName, std::optional<std::string> busAddress,
                                             LogSink* log)
    : appName_(std::move(appName)), log_(log),
      bus_(std::move(busAddress), DefaultBus::session, "ov-desktop-sleep", [this] { return holdsSomething(); },
           [] {
               // A connection that broke ended its grants at a service that noticed; they are still
               // given back when their activities end, for a service that did not.
           }) {}

// Both services end what a closed connection held.
DesktopSleepInhibitor::~DesktopSleepInhibitor() = default;

bool DesktopSleepInhibitor::holdsSomething() const {
    const std::lock_guard lock(mutex_);
    // Empty reservations count too: a late grant can only be heard while the connection is open.
    return !holds_.empty() || asking_ > 0;
}

// Judges answers in time and late ones by the same rule. The portal must return the path of a
// request object, GNOME a numeric cookie; a successful call without the expected value is a
// failure, as the grant could not be ended later. Failure is written only when nothing is
// returned.
std::optional<DesktopSleepInhibitor::Held> DesktopSleepInhibitor::granted(DesktopInhibitService by,
                                                                        ListeningBus::Answer& answer,
                                                                        std::string& failure) {
    if (answer.result < 0) {
        failure = answer.failure;
        return std::nullopt;
    }
    Held held;
    held.by = by;
    if (by == DesktopInhibitService::portal) {
        if (!answer.path) {
            failure = std::string("an answer without a request: ") + std::strerror(EBADMSG);
            return std::nullopt;
        }
        held.request = *answer.path;
    } else if (!answer.number) {
        failure = std::string("an answer without a cookie: ") + std::strerror(EBADMSG);
        return std::nullopt;
    } else {
        held.cookie = *answer.number;
    }
    return held;
}

// Asks the portal first and GNOME second, each at most twice, and decides the outcome from the
// entry in holds_ rather than from the answers, since a late grant may fill it at any moment in
// between.
DesktopInhibition DesktopSleepInhibitor::inhibit(std::uint32_t flags, const std::string& reason) {
    std::uint64_t hold = 0;
    {
        const std::lock_guard lock(mutex_);
        ++asking_;
        hold = ++lastHold_;
        // Reserved for the grant, which may come after its limit.
        holds_.emplace(hold, Held{});
    }
    DesktopInhibition inhibition;
    // Records the grant that came in time, unless a late one holds it already; the one left over
    // is given back.
    const auto record = [&](const Held& held) {
        bool isKept = false;
        {
            const std::lock_guard lock(mutex_);
            const auto found = holds_.find(hold);
            // Checking and filling happen under one lock, so this thread and the bus's thread
            // cannot both believe their grant was kept.
            if (found != holds_.end() && !found->second.by) {
                found->second = held;
                isKept = true;
            }
        }
        if (!isKept) {
            giveBack(held);
        }
    };
    // Builds one handler for each service, because granted must know whose answer it reads. The
    // captures are values, as the handler may run after inhibit has returned.
    const auto late = [this, hold](DesktopInhibitService by) {
        return [this, hold, by](ListeningBus::Answer answer) { takeLate(hold, by, std::move(answer)); };
    };
    // No window to point at: the program's windows are not this layer's.
    const auto askPortal = [&] {
        return bus_.call({portalName, portalPath, portalInhibit, "Inhibit"},
                         [flags, reason](sd_bus_message* message) {
                             // After the empty window and the flags, 1 is the number of entries in
                             // the a{sv} dictionary, followed by key, variant type and value.
                             // Another option needs a count of 2 and three more arguments.
                             return sd_bus_message_append(message, "sua{sv}", "", flags, 1, "reason", "s",
                                                          reason.c_str());
                         },
                         late(DesktopInhibitService::portal));
    };
    auto portal = askPortal();
    if (portal.isConnectionLost) {
        // The connection broke under the call, not the portal: asked once more on a new one.
        portal = askPortal();
    }
    bool isAwaited = false;
    // Without a bus GNOME cannot be reached either, so it is not asked.
    if (portal.hasNoBus) {
        inhibition.failure = portal.failure;
    } else {
        std::string portalFailure;
        // Silence is not a refusal: GNOME is asked as well, while the portal may still grant. If
        // GNOME grants in time and the portal follows later, takeLate finds the entry filled and
        // closes the portal's request.
        if (portal.isUnanswered()) {
            inhibition.unanswered.push_back(DesktopInhibitService::portal);
            isAwaited = true;
        }
        if (const auto held = granted(DesktopInhibitService::portal, portal, portalFailure)) {
            record(*held);
        } else {
            std::string gnomeFailure;
            const auto askGnome = [&] {
                return bus_.call({gnomeName, gnomePath, gnomeInterface, "Inhibit"},
                                 [app = appName_, flags, reason](sd_bus_message* message) {
                                     // These are C variadic arguments, so their types must match
                                     // the signature: each u needs a 32-bit value, hence the typed
                                     // zero where the window goes.
                                     return sd_bus_message_append(message, "susu", app.c_str(), std::uint32_t{0},
                                                                  reason.c_str(), flags);
                                 },
                                 late(DesktopInhibitService::gnomeSessionManager));
            };
            auto gnome = askGnome();
            if (gnome.isConnectionLost) {
                gnome = askGnome();
            }
            if (gnome.isUnanswered()) {
                inhibition.unanswered.push_back(DesktopInhibitService::gnomeSessionManager);
                isAwaited = true;
            }
            if (const auto gnomeHeld = granted(DesktopInhibitService::gnomeSessionManager, gnome, gnomeFailure)) {
                record(*gnomeHeld);
            } else {
                // Names both reasons, but is cleared below if a late grant has filled the hold
                // meanwhile.
                inhibition.failure =
                    "the desktop portal: " + portalFailure + "; GNOME's session manager: " + gnomeFailure;
            }
        }
    }
    {
        const std::lock_guard lock(mutex_);
        --asking_;
        const auto found = holds_.find(hold);
        // heldBy is read from the entry because the grant that won may be a late one from the
        // portal, even where GNOME has just refused.
        if (found != holds_.end() && found->second.by) {
            inhibition.hold = hold;
            inhibition.heldBy = *found->second.by;
            inhibition.failure.clear();
        } else if (found != holds_.end() && isAwaited) {
            // Nothing is granted yet, so heldBy is provisional: the first service that stayed
            // silent. If both did, it names the portal, though GNOME's grant may be the one that
            // arrives.
            inhibition.hold = hold;
            inhibition.heldBy = inhibition.unanswered.front();
            inhibition.awaited = true;
        } else if (found != holds_.end()) {
            // Both services have given a final answer without a grant. Left in place, the
            // reservation would keep the connection in use and count as awaited.
            holds_.erase(found);
        }
    }
    bus_.closeWhenIdle();
    return inhibition;
}

void DesktopSleepInhibitor::takeLate(std::uint64_t hold, DesktopInhibitService by, ListeningBus::Answer answer) {
    std::string failure;
    const auto held = granted(by, answer, failure);
    // A late refusal leaves the reservation alone, since the other service may still grant it;
    // release removes it.
    if (!held) {
        return;
    }
    bool isKept = false;
    {
        const std::lock_guard lock(mutex_);
        const auto found = holds_.find(hold);
        // The first grant wins. With the hold released or already filled, this one is surplus and
        // is given back after the lock is dropped.
        if (found != holds_.end() && !found->second.by) {
            found->second = *held;
            isKept = true;
        }
    }
    if (!isKept) {
        giveBack(*held);
    }
    if (log_ != nullptr) {
        log_->info(LogCategory::power,
                   fmt::format("{} granted an inhibition after its limit: {}", nameOf(by),
                               isKept ? "it holds the activity it was asked for"
                                      : "it is given back at once, as nothing wants it any more"));
    }
    bus_.closeWhenIdle();
}

// Expects a Held that names its service: one without would take the GNOME branch. Both callers
// pass only what granted returned. A portal grant is ended by closing its own request object, a
// GNOME one by its cookie.
void DesktopSleepInhibitor::giveBack(const Held& held) {
    if (held.by == DesktopInhibitService::portal) {
        bus_.send({portalName, held.request, portalRequest, "Close"}, [](sd_bus_message*) { return 0; });
    } else {
        bus_.send({gnomeName, gnomePath, gnomeInterface, "Uninhibit"},
                  [cookie = held.cookie](sd_bus_message* message) { return sd_bus_message_append(message, "u", cookie); });
    }
}

void DesktopSleepInhibitor::release(std::uint64_t hold) {
    Held held;
    {
        const std::lock_guard lock(mutex_);
        const auto found = holds_.find(hold);
        // A hold that is unknown or already released ends here, so a grant is not given back
        // twice.
        if (found == holds_.end()) {
            return;
        }
        held = std::move(found->second);
        holds_.erase(found);
        // The connection that holds the grant stays open until it has been given back on it.
        ++asking_;
    }
    // An awaited grant is given back when it comes: nothing holds it now.
    if (held.by == DesktopInhibitService::portal) {
        bus_.call({portalName, held.request, portalRequest, "Close"}, [](sd_bus_message*) { return 0; }, {});
    } else if (held.by == DesktopInhibitService::gnomeSessionManager) {
        // Tested explicitly, unlike in giveBack, because a hold still awaited names no service; a
        // plain else would send an Uninhibit for a cookie nobody granted.
        bus_.call({gnomeName, gnomePath, gnomeInterface, "Uninhibit"},
                  [cookie = held.cookie](sd_bus_message* message) { return sd_bus_message_append(message, "u", cookie); },
                  {});
    }
    {
        const std::lock_guard lock(mutex_);
        --asking_;
    }
    bus_.closeWhenIdle();
}

std::size_t DesktopSleepInhibitor::heldCount() const {
    const std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count_if(holds_.begin(), holds_.end(), [](const auto& entry) {
        return entry.second.by.has_value();
    }));
}

// Size and filled entries are read under one lock, so they belong together: five holds with three
// granted give 2. A reservation whose inhibit call is still running counts as well.
std::size_t DesktopSleepInhibitor::awaitedCount() const {
    const std::lock_guard lock(mutex_);
    return holds_.size() - static_cast<std::size_t>(std::count_if(holds_.begin(), holds_.end(), [](const auto& entry) {
               return entry.second.by.has_value();
           }));
}

} // namespace ov
