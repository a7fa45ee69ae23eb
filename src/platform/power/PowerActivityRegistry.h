#pragma once

#include "platform/power/DesktopSleepInhibitor.h"
#include "ports/power/PowerService.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace ov {

class LogSink;

/// A logind inhibitor asked for: its descriptor, or logind's (or the bus's) words for the refusal.
struct InhibitorGrant {
    std::optional<int> descriptor;
    std::string failure;
    /// Whether logind was asked at all: false when it could not be reached (no system bus, not
    /// running, no answer), true when it answered with a refusal.
    bool isReached = true;
};

/// The warning for an inhibitor logind did not grant: "refused" only when it answered.
std::string inhibitorFailureLine(const InhibitorGrant& grant, std::string_view what, std::string_view mode);

/// A screen saver inhibition asked of the desktop: its cookie, or why there is none.
struct ScreenSaverCookie {
    std::optional<std::uint32_t> cookie;
    std::string failure;
    /// The desktop's screen saver took the call and gave no answer in time.
    bool unanswered = false;
    /// Then: the number its late cookie is kept under, ended with `forgetScreenSaver`.
    std::optional<std::uint64_t> awaited;
};

/// The system calls the power activities are made of. The power service gives the live ones; tests
/// give their own.
struct PowerActivityCalls {
    /// A systemd-logind inhibitor in block mode for `what` ("idle", "idle:handle-lid-switch"),
    /// listed with `why`; held until its descriptor is released.
    std::function<InhibitorGrant(const std::string& what, const std::string& why)> inhibit;
    std::function<void(int descriptor)> release;
    /// The desktop asked to stay awake as its own programs ask it (the desktop portal, else GNOME's
    /// session manager) for `flags` of `desktopInhibitSuspend` and `desktopInhibitIdle`, with `why`;
    /// released by the hold it gave.
    std::function<DesktopInhibition(std::uint32_t flags, const std::string& why)> inhibitDesktop;
    std::function<void(std::uint64_t hold)> releaseDesktop;
    /// Suspends the X server's screen saver and display power management blanking once more; none
    /// when it did, else why not. Each suspension is resumed once.
    std::function<std::optional<std::string>()> suspendScreenSaver;
    std::function<void()> resumeScreenSaver;
    /// org.freedesktop.ScreenSaver's Inhibit on the session bus, with `why`; UnInhibit with its cookie.
    std::function<ScreenSaverCookie(const std::string& why)> inhibitScreenSaver;
    std::function<void(std::uint32_t cookie)> uninhibitScreenSaver;
    /// Ends an inhibition whose cookie was awaited: given back now, or as soon as it comes.
    std::function<void(std::uint64_t awaited)> forgetScreenSaver;
};

/// Keeps this machine awake, or its screens lit, on behalf of the display: each activity asked for
/// is held until its token is ended.
///
/// The system calls are made by the `CallRunner` the registry is given: the power service gives it
/// a thread of its own, so a desktop service that takes a call and never answers (a portal whose
/// backend hangs) holds up nobody who begins or ends an activity. `begin` and `end` return at once;
/// each activity's holds are taken later, in the order the activities began, and let go in the
/// order they ended. An activity ended before its holds were taken takes none; one whose holds are
/// answered after it ended lets them go as soon as they are. A desktop service that answers after
/// its limit is still heard: its late grant holds the activity it was asked for, or is given back
/// at once where that activity has ended or another service holds it. Without a runner the calls
/// are made at once, on the caller's thread.
///
/// What each kind holds, listed as `appName` and the kind's reason:
/// - `session` (" session"): logind's idle inhibitor, so the machine takes no idle action; the
///   desktop asked to neither suspend nor go idle, since a desktop's own automatic suspend and
///   blanking do not follow logind; and the screens kept lit: the X server's screen saver and its
///   power management blanking are suspended, and the desktop's screen saver is inhibited where the
///   desktop offers org.freedesktop.ScreenSaver on the session bus;
/// - `waiting` (" waiting for a Computer") and `streaming` (" stream"): the idle inhibitor, and the
///   desktop asked not to suspend;
/// - `reachable` (" keeping this machine reachable"): an inhibitor of both idling and logind's
///   handling of the lid switch, so the machine keeps running with its lid closed, and the desktop
///   asked not to suspend.
/// The holds are taken in that order and let go in the reverse one.
///
/// Promises: `begin` never fails its caller. A `reachable` hold logind refuses says so as a warning
/// each time and leaves the token holding nothing; any other kind's hold is kept with whatever
/// could be had (a refused idle inhibitor is said once, a missing screen saver mechanism once each).
/// Each begin and each end of a hold is logged at debug level with the number of holds, and which
/// of the desktop's services and logind hold a kind is said at info level ("Staying awake (…): held
/// by …", or that no service of the desktop answered) the first time and whenever it changes. A
/// desktop service that took a call and did not answer in time is said once at info level, and
/// again after it answered and then fell silent once more. Ending a token that holds nothing
/// changes nothing and logs nothing. Callable from any thread: the calls are made one at a time.
/// Released, the registry lets go of the inhibitors still held; its runner is stopped first.
class PowerActivityRegistry {
public:
    /// Runs `work` later, one piece at a time, in the order given.
    using CallRunner = std::function<void(std::function<void()> work)>;

    /// `log` outlives the registry (the power service that owns it holds the log). `runner` runs
    /// the system calls; none: at once, on the caller's thread.
    PowerActivityRegistry(std::string appName, LogSink& log, PowerActivityCalls calls, CallRunner runner = {});
    ~PowerActivityRegistry();
    PowerActivityRegistry(const PowerActivityRegistry&) = delete;
    PowerActivityRegistry& operator=(const PowerActivityRegistry&) = delete;

    /// A new token at once; its holds are taken by the runner.
    PowerActivityToken begin(PowerActivityKind kind);
    /// Returns at once; the token's holds are let go by the runner, once they are taken.
    void end(PowerActivityToken token);

    /// The activities whose holds were taken and not yet let go.
    std::size_t heldCount() const;
    /// The reason a kind's hold is listed with.
    static std::string reason(std::string_view appName, PowerActivityKind kind);

private:
    struct Hold {
        std::optional<int> inhibitor;
        std::optional<DesktopInhibition> desktop;
        bool suspendsScreenSaver = false;
        std::optional<std::uint32_t> screenSaverCookie;
        std::optional<std::uint64_t> screenSaverAwaited;
    };
    /// Runs `work` through the runner, or at once without one.
    void run(std::function<void()> work);
    /// On the runner: takes the holds of an activity not ended meanwhile.
    void take(PowerActivityToken token, PowerActivityKind kind);
    /// On the runner: lets go of what the token holds.
    void letGo(PowerActivityToken token);
    /// The session's screens kept lit: both screen saver mechanisms, as far as they are offered.
    void keepScreensLit(Hold& hold, const std::string& why);
    /// Says a desktop service that did not answer, once while it stays silent.
    void sayUnanswered(const char* service, bool unanswered, bool answered);
    void askDesktop(Hold& hold, PowerActivityKind kind, const std::string& why);
    /// Says who holds a kind where that differs from what was last said for it.
    void sayHolders(PowerActivityKind kind, const Hold& hold);

    const std::string appName_;
    LogSink& log_;
    const PowerActivityCalls calls_;
    const CallRunner runner_;
    // Guards the two maps only, for as long as a look or a change takes; never across a call.
    mutable std::mutex mutex_;
    std::unordered_map<PowerActivityToken, Hold> holds_;
    /// Begun, their holds not taken yet.
    std::unordered_set<PowerActivityToken> queued_;
    // Held across a take or a let-go: the calls, and the said flags below, one at a time.
    std::mutex turn_;
    bool hasSaidIdleRefused_ = false;
    bool hasSaidNoXScreenSaver_ = false;
    bool hasSaidNoDesktopScreenSaver_ = false;
    bool hasSaidNoDesktop_ = false;
    std::array<std::string, 4> saidHolders_;
    /// The desktop services said not to answer, and not heard from since.
    std::unordered_set<std::string> saidUnanswered_;
};

} // namespace ov
