/*
 * Obtains cookies from the desktop's screen saver and gives them back, for callers on several
 * threads and for answers that come late on the bus's thread. inhibit reserves an entry in
 * awaited_ before it calls; the cookie then moves to cookies_, or the entry stays for takeLate to
 * fill. uninhibit and forget remove their entry under the mutex before they call the bus, so two
 * callers cannot give the same one back. The mutex is released before each bus call, and asking_
 * marks the connection as in use during the calls that wait.
 */
#include "platform/power/DesktopScreenSaverInhibitor.h"

#include "core/logging/LogSink.h"

#include <systemd/sd-bus.h>

#include <cstring>

namespace ov {

namespace {

constexpr const char* screenSaverName = "org.freedesktop.ScreenSaver";
constexpr const char* screenSaverPath = "/org/freedesktop/ScreenSaver";
constexpr const char* screenSaverInterface = "org.freedesktop.ScreenSaver";

ListeningBus::Method screenSaverMethod(const char* member) {
    return {screenSaverName, screenSaverPath, screenSaverInterface, member};
}

} // namespace

DesktopScreenSaverInhibitor::DesktopScreenSaverInhibitor(std::string appName, std::optional<std::string> busAddress,
                                                         LogSink* log)
    : appName_(std::move(appName)), log_(log),
      bus_(std::move(busAddress), DefaultBus::session, "ov-screen-saver", [this] { return holdsSomething(); },
           [] {
               // A desktop that noticed the break ended what the connection held; the cookies are
               // still given back when their sessions end, for one that did not.
           }) {}

DesktopScreenSaverInhibitor::~DesktopScreenSaverInhibitor() = default;

// Handed to bus_ as a callback. It takes mutex_, which is not recursive, so code that holds the
// mutex must not enter a bus function that may call this.
bool DesktopScreenSaverInhibitor::holdsSomething() const {
    const std::lock_guard lock(mutex_);
    return !cookies_.empty() || !awaited_.empty() || asking_ > 0;
}

DesktopScreenSaverInhibitor::Inhibition DesktopScreenSaverInhibitor::inhibit(const std::string& reason) {
    std::uint64_t awaited = 0;
    {
        const std::lock_guard lock(mutex_);
        ++asking_;
        // Numbers start at 1 and are not reused, so a late answer cannot land on the entry of a
        // newer inhibition.
        awaited = ++lastAwaited_;
        // Reserved for a cookie that may come after its limit.
        awaited_.emplace(awaited, std::nullopt);
    }
    Inhibition inhibition;
    const auto ask = [&] {
        // The last handler captures its number by value because it may run after inhibit has
        // returned. A repeated call uses the same number, so both share one reservation.
        return bus_.call(
            screenSaverMethod("Inhibit"),
            [app = appName_, reason](sd_bus_message* message) {
                return sd_bus_message_append(message, "ss", app.c_str(), reason.c_str());
            },
            [this, awaited](ListeningBus::Answer late) { takeLate(awaited, std::move(late)); });
    };
    auto answer = ask();
    if (answer.isConnectionLost) {
        // The connection broke under the call, not the screen saver: asked once more on a new one.
        answer = ask();
    }
    inhibition.unanswered = answer.isUnanswered();
    if (answer.result < 0) {
        inhibition.failure = answer.failure;
    } else if (!answer.number) {
        // A call that succeeded without a number counts as failed: there would be nothing to give
        // back later.
        inhibition.failure = std::string("an answer without a cookie: ") + std::strerror(EBADMSG);
    } else {
        inhibition.cookie = *answer.number;
    }
    {
        const std::lock_guard lock(mutex_);
        --asking_;
        // A cookie in time replaces the reservation. With no answer yet, the number is handed out
        // only if the entry still exists: a late refusal may have erased it already, and then
        // nothing is left to forget. If the late cookie arrived before this lock, the entry holds
        // it and forget gives it back.
        if (inhibition.cookie) {
            awaited_.erase(awaited);
            cookies_.insert(*inhibition.cookie);
        } else if (inhibition.unanswered && awaited_.contains(awaited)) {
            inhibition.awaited = awaited;
        } else {
            awaited_.erase(awaited);
        }
    }
    bus_.closeWhenIdle();
    return inhibition;
}

void DesktopScreenSaverInhibitor::takeLate(std::uint64_t awaited, ListeningBus::Answer answer) {
    // A late refusal grants nothing, so the reservation ends here.
    if (answer.result < 0 || !answer.number) {
        const std::lock_guard lock(mutex_);
        awaited_.erase(awaited);
        return;
    }
    const std::uint32_t cookie = *answer.number;
    bool isKept = false;
    {
        const std::lock_guard lock(mutex_);
        const auto found = awaited_.find(awaited);
        // An entry takes only one cookie. If it is gone or already filled, the new cookie has no
        // holder and is given back below, outside the lock.
        if (found != awaited_.end() && !found->second) {
            found->second = cookie;
            isKept = true;
        }
    }
    if (!isKept) {
        giveBack(cookie);
    }
    if (log_ != nullptr) {
        log_->info(LogCategory::power, isKept ? "the desktop's screen saver answered after its limit: it holds the "
                                                "session it was asked for"
                                              : "the desktop's screen saver answered after its limit: its "
                                                "inhibition is given back at once, as nothing wants it any more");
    }
    bus_.closeWhenIdle();
}

void DesktopScreenSaverInhibitor::giveBack(std::uint32_t cookie) {
    bus_.send(screenSaverMethod("UnInhibit"),
              [cookie](sd_bus_message* message) { return sd_bus_message_append(message, "u", cookie); });
}

void DesktopScreenSaverInhibitor::uninhibit(std::uint32_t cookie) {
    {
        const std::lock_guard lock(mutex_);
        // Erasing through the iterator removes one copy only. If the desktop handed out 7 twice,
        // two calls with 7 send two UnInhibit, and a third returns here without sending.
        const auto held = cookies_.find(cookie);
        if (held == cookies_.end()) {
            return;
        }
        cookies_.erase(held);
        // The connection that holds the cookie stays open until it has been given back on it.
        ++asking_;
    }
    // The result is not looked at: the cookie has left the set and is not tried again.
    bus_.call(screenSaverMethod("UnInhibit"),
              [cookie](sd_bus_message* message) { return sd_bus_message_append(message, "u", cookie); }, {});
    {
        const std::lock_guard lock(mutex_);
        --asking_;
    }
    bus_.closeWhenIdle();
}

void DesktopScreenSaverInhibitor::forget(std::uint64_t awaited) {
    std::optional<std::uint32_t> cookie;
    {
        const std::lock_guard lock(mutex_);
        const auto found = awaited_.find(awaited);
        // Unknown or already forgotten numbers end here, so a second forget sends nothing.
        if (found == awaited_.end()) {
            return;
        }
        // A cookie still awaited is given back when it comes: it finds nothing that wants it.
        cookie = found->second;
        awaited_.erase(found);
        // Raised under the same lock as the erase, so the connection does not look idle between
        // the two.
        ++asking_;
    }
    if (cookie) {
        bus_.call(screenSaverMethod("UnInhibit"),
                  [value = *cookie](sd_bus_message* message) { return sd_bus_message_append(message, "u", value); },
                  {});
    }
    {
        const std::lock_guard lock(mutex_);
        --asking_;
    }
    bus_.closeWhenIdle();
}

// With two entries in cookies_ and three awaited, one of which has its cookie, this gives 3.
std::size_t DesktopScreenSaverInhibitor::heldCount() const {
    const std::lock_guard lock(mutex_);
    std::size_t count = cookies_.size();
    for (const auto& [number, cookie] : awaited_) {
        count += cookie ? 1U : 0U;
    }
    return count;
}

} // namespace ov
