/*
 * Turns each activity into a set of system holds keyed by its token, and undoes that set when the
 * token is ended. A token starts in queued_; take removes it from there, makes the system calls
 * and stores the resulting Hold in holds_, where letGo later finds it. Two locks divide the work:
 * turn_ lets one take or letGo run at a time and covers the said flags, while mutex_ covers the
 * two containers briefly. Where both are needed, turn_ is locked first, and no system call is made
 * under mutex_.
 */
#include "platform/power/PowerActivityRegistry.h"

#include "core/logging/LogSink.h"

#include "platform/bus/OpenBus.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace ov {

// With a descriptorless grant that was reached, what "idle" and mode "block", the line starts
// "systemd-logind refused an inhibitor (idle, block): ", followed by the grant's failure text.
std::string inhibitorFailureLine(const InhibitorGrant& grant, std::string_view what, std::string_view mode) {
    return fmt::format("systemd-logind {} an inhibitor ({}, {}): {}",
                       grant.isReached ? "refused" : "could not be reached for", what, mode, grant.failure);
}

namespace {

/// What logind is asked to inhibit for a kind.
const char* inhibited(PowerActivityKind kind) {
    // logind reads this as a colon-separated list, so one descriptor covers both idling and the
    // lid switch.
    return kind == PowerActivityKind::reachable ? "idle:handle-lid-switch" : "idle";
}

/// What the desktop is asked to hold off for a kind: every kind keeps the machine from suspending,
/// and only a session keeps the desktop from going idle, so its screens stay lit.
std::uint32_t desktopFlags(PowerActivityKind kind) {
    return kind == PowerActivityKind::session ? desktopInhibitSuspend | desktopInhibitIdle : desktopInhibitSuspend;
}

const char* serviceName(DesktopInhibitService service) {
    return service == DesktopInhibitService::portal ? "the desktop portal" : "GNOME's session manager";
}

/// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t index = 0; index < names.size(); ++index) {
        if (index > 0) {
            // With three names, index 1 gets ", " and index 2, the last, gets " and ". A single
            // name gets no separator, and an empty list gives an empty string.
            text += index + 1 == names.size() ? " and " : ", ";
        }
        text += names[index];
    }
    return text;
}

} // namespace

PowerActivityRegistry::PowerActivityRegistry(std::string appName, LogSink& log, PowerActivityCalls calls,
                                             CallRunner runner)
    : appName_(std::move(appName)), log_(log), calls_(std::move(calls)), runner_(std::move(runner)) {}

PowerActivityRegistry::~PowerActivityRegistry() {
    // The desktop's holds go with their connections; the inhibitors' descriptors are ours.
    for (const auto& [token, hold] : holds_) {
        if (hold.inhibitor && calls_.release) {
            calls_.release(*hold.inhibitor);
        }
    }
}

std::string PowerActivityRegistry::reason(std::string_view appName, PowerActivityKind kind) {
    switch (kind) {
    case PowerActivityKind::session:
        return fmt::format("{} session", appName);
    case PowerActivityKind::waiting:
        return fmt::format("{} waiting for a Computer", appName);
    case PowerActivityKind::reachable:
        return fmt::format("{} keeping this machine reachable", appName);
    case PowerActivityKind::streaming:
        return fmt::format("{} stream", appName);
    }
    // Reached only for a value outside the four kinds; the bare name still gives the hold a
    // readable reason.
    return std::string(appName);
}

PowerActivityToken PowerActivityRegistry::begin(PowerActivityKind kind) {
    const PowerActivityToken token(Uuid::random());
    {
        const std::lock_guard lock(mutex_);
        // Queued before the work is posted, because take treats a token missing from queued_ as
        // already ended.
        queued_.insert(token);
    }
    // Called with mutex_ released: without a runner, take runs right here and locks that same
    // non-recursive mutex.
    run([this, token, kind] { take(token, kind); });
    return token;
}

void PowerActivityRegistry::run(std::function<void()> work) {
    if (runner_) {
        runner_(std::move(work));
    } else {
        work();
    }
}

void PowerActivityRegistry::take(PowerActivityToken token, PowerActivityKind kind) {
    const std::lock_guard turn(turn_);
    {
        const std::lock_guard lock(mutex_);
        // Exactly one of take and end removes the token from queued_, and that decides whether the
        // holds are ever taken.
        if (queued_.erase(token) == 0) {
            return;  // ended before its turn came: nothing to take
        }
    }
    const std::string why = reason(appName_, kind);
    Hold hold;
    InhibitorGrant grant;
    if (calls_.inhibit) {
        grant = calls_.inhibit(inhibited(kind), why);
    } else {
        grant.failure = "no system bus";
        grant.isReached = false;
    }
    hold.inhibitor = grant.descriptor;
    bool keeps = true;
    if (kind == PowerActivityKind::reachable) {
        if (hold.inhibitor) {
            askDesktop(hold, kind, why);
            sayHolders(kind, hold);
        } else {
            // Without the lid inhibitor the desktop isn't asked either, and the token stays out of
            // holds_, so ending it later finds nothing to release.
            keeps = false;
            log_.warning(
                LogCategory::power,
                "This machine could not be kept running with the lid closed (systemd-logind: " + grant.failure + ")");
        }
    } else {
        // The exchange runs only when the inhibitor is missing, so a granted one leaves the flag
        // untouched and a later first refusal is still said.
        if (!hold.inhibitor && !std::exchange(hasSaidIdleRefused_, true)) {
            log_.warning(LogCategory::power, inhibitorFailureLine(grant, inhibited(kind), "block"));
        }
        askDesktop(hold, kind, why);
        if (kind == PowerActivityKind::session) {
            keepScreensLit(hold, why);
        }
        // Comes after the desktop and screen saver steps, since it reads what they stored in the
        // hold.
        sayHolders(kind, hold);
    }
    std::size_t count = 0;
    {
        const std::lock_guard lock(mutex_);
        if (keeps) {
            // Stored only once all calls have returned, so heldCount leaves out an activity whose
            // holds are still being taken.
            holds_.emplace(token, hold);
        }
        count = holds_.size();
    }
    log_.debug(LogCategory::power, fmt::format("Activity began: {}; {} held", toToken(kind), count));
}

void PowerActivityRegistry::askDesktop(Hold& hold, PowerActivityKind kind, const std::string& why) {
    if (!calls_.inhibitDesktop) {
        return;
    }
    auto answer = calls_.inhibitDesktop(desktopFlags(kind), why);
    for (const auto service : {DesktopInhibitService::portal, DesktopInhibitService::gnomeSessionManager}) {
        const bool unanswered = std::find(answer.unanswered.begin(), answer.unanswered.end(), service) !=
                                answer.unanswered.end();
        // A service counts as answered only if it holds now; an awaited grant doesn't clear its
        // silence.
        sayUnanswered(serviceName(service), unanswered, answer.hold && !answer.awaited && answer.heldBy == service);
    }
    if (answer.hold) {
        hold.desktop = std::move(answer);
        // Said again when the desktop fails after it held.
        hasSaidNoDesktop_ = false;
    } else if (!std::exchange(hasSaidNoDesktop_, true)) {
        log_.info(LogCategory::power, "the desktop is not asked to stay awake (" + answer.failure + ")");
    }
}

void PowerActivityRegistry::sayUnanswered(const char* service, bool unanswered, bool answered) {
    if (unanswered) {
        // insert reports true only for a name not yet in the set, which limits the line to once
        // per silence. When a service is neither unanswered nor answered, the set stays as it is.
        if (saidUnanswered_.insert(service).second) {
            log_.info(LogCategory::power,
                      fmt::format("{} did not answer within {} s: nothing waits for it, and it is asked again at "
                                  "the next activity",
                                  service, busCallTimeoutMicroseconds / 1'000'000));
        }
    } else if (answered) {
        saidUnanswered_.erase(service);
    }
}

void PowerActivityRegistry::sayHolders(PowerActivityKind kind, const Hold& hold) {
    std::vector<std::string> holders;
    // An awaited hold is held by nobody until its late grant comes.
    if (hold.desktop && !hold.desktop->awaited) {
        holders.emplace_back(serviceName(hold.desktop->heldBy));
    }
    if (hold.screenSaverCookie) {
        holders.emplace_back("the desktop's screen saver");
    }
    // Taken before the X server and logind are added, as neither is a desktop service. With only
    // logind's inhibitor the text ends "no service of the desktop answered; held by systemd-logind
    // alone".
    const bool desktopAnswered = !holders.empty();
    if (hold.suspendsScreenSaver) {
        holders.emplace_back("the X server's screen saver");
    }
    if (hold.inhibitor) {
        holders.emplace_back("systemd-logind");
    }
    std::string said = fmt::format("Staying awake ({}): ", toToken(kind));
    if (desktopAnswered) {
        said += "held by " + listed(holders);
    } else {
        said += "no service of the desktop answered; ";
        said += holders.empty() ? "nothing holds it" : "held by " + listed(holders) + " alone";
    }
    // Indexed by the kind's numeric value, so a fifth kind needs a larger array; at() throws when
    // the index is out of range.
    auto& last = saidHolders_.at(static_cast<std::size_t>(kind));
    if (said != last) {
        log_.info(LogCategory::power, said);
        last = std::move(said);
    }
}

void PowerActivityRegistry::keepScreensLit(Hold& hold, const std::string& why) {
    if (calls_.suspendScreenSaver) {
        // An empty result means success. Each session hold records its own suspension, so two
        // sessions suspend twice and resume twice.
        if (const auto failure = calls_.suspendScreenSaver(); !failure) {
            hold.suspendsScreenSaver = true;
        } else if (!std::exchange(hasSaidNoXScreenSaver_, true)) {
            log_.info(LogCategory::power,
                      "the X screen saver and display power management are not held off during sessions: " + *failure);
        }
    }
    if (calls_.inhibitScreenSaver) {
        auto answer = calls_.inhibitScreenSaver(why);
        sayUnanswered("the desktop's screen saver", answer.unanswered, answer.cookie.has_value());
        if (answer.cookie) {
            hold.screenSaverCookie = answer.cookie;
        } else if (answer.awaited) {
            hold.screenSaverAwaited = answer.awaited;
        } else if (!std::exchange(hasSaidNoDesktopScreenSaver_, true)) {
            log_.info(LogCategory::power,
                      "the desktop's screen saver is not held off during sessions (org.freedesktop.ScreenSaver: " +
                          answer.failure + ")");
        }
    }
}

void PowerActivityRegistry::end(PowerActivityToken token) {
    {
        const std::lock_guard lock(mutex_);
        if (queued_.erase(token) > 0) {
            return;  // its holds were never taken
        }
    }
    // By now take has removed the token while holding turn_, so letGo waits for it to finish and
    // then sees the complete hold.
    run([this, token] { letGo(token); });
}

void PowerActivityRegistry::letGo(PowerActivityToken token) {
    const std::lock_guard turn(turn_);
    Hold hold;
    std::size_t count = 0;
    {
        const std::lock_guard lock(mutex_);
        const auto found = holds_.find(token);
        // Covers a token ended twice and a refused reachable activity.
        if (found == holds_.end()) {
            return;
        }
        // Copied out and erased under the lock, so the release calls below run without mutex_ and
        // happen once per hold.
        hold = found->second;
        holds_.erase(found);
        count = holds_.size();
    }
    if (hold.screenSaverCookie && calls_.uninhibitScreenSaver) {
        calls_.uninhibitScreenSaver(*hold.screenSaverCookie);
    }
    if (hold.screenSaverAwaited && calls_.forgetScreenSaver) {
        calls_.forgetScreenSaver(*hold.screenSaverAwaited);
    }
    if (hold.suspendsScreenSaver && calls_.resumeScreenSaver) {
        calls_.resumeScreenSaver();
    }
    if (hold.desktop && calls_.releaseDesktop) {
        // The inner hold can be dereferenced because askDesktop stores an answer only when it
        // carries one.
        calls_.releaseDesktop(*hold.desktop->hold);
    }
    if (hold.inhibitor && calls_.release) {
        calls_.release(*hold.inhibitor);
    }
    log_.debug(LogCategory::power, fmt::format("Activity ended; {} held", count));
}

std::size_t PowerActivityRegistry::heldCount() const {
    const std::lock_guard lock(mutex_);
    return holds_.size();
}

} // namespace ov
