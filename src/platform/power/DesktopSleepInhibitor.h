#pragma once

#include "platform/power/ListeningBus.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct sd_bus;

namespace ov {

class LogSink;

/// What the desktop is asked to hold off, numbered as the desktop portal and GNOME's session
/// manager both number it: the machine's suspending, and the session's going idle (which blanks,
/// locks and, on its own timer, suspends).
inline constexpr std::uint32_t desktopInhibitSuspend = 4;
inline constexpr std::uint32_t desktopInhibitIdle = 8;

/// Which of the desktop's services holds an inhibition.
enum class DesktopInhibitService { portal, gnomeSessionManager };

/// An inhibition asked of the desktop: the number it is released by and who holds it, or why
/// nobody does.
struct DesktopInhibition {
    std::optional<std::uint64_t> hold;
    DesktopInhibitService heldBy = DesktopInhibitService::portal;
    /// Without a hold: each service's words ("the desktop portal: …; GNOME's session manager: …").
    std::string failure;
    /// The services that took the call and gave no answer in time, in the order they were asked.
    std::vector<DesktopInhibitService> unanswered;
    /// With a hold: nobody holds it yet, as the services that could grant it did not answer in
    /// time; the first of them to grant it later holds it until it is released.
    bool awaited = false;
};

/// The desktop asked to keep this machine from suspending, or its session from going idle, as the
/// desktop's own programs ask it: through the desktop portal's Inhibit where xdg-desktop-portal
/// answers on the user's session bus, else through GNOME's session manager. A desktop's own
/// automatic suspend and blanking follow these and not logind's idle inhibitors.
///
/// Promises: every inhibition asks the portal first, and GNOME's session manager only when the
/// portal does not answer or refuses. Neither is started for the call: a desktop without it answers
/// at once, and a portal whose backends hang cannot keep the caller waiting for the bus's
/// activation. The connection is opened at the first inhibition and kept while one is held or
/// awaited, or being given back (both services end the inhibitions of a connection that closes);
/// one that broke is opened again at the next call, and an inhibition whose call it broke is asked
/// once more on the new one. Each hold is released once, to the service that holds it (the
/// portal's request closed, GNOME's cookie given back), also where the connection it was granted on
/// broke meanwhile (a service that did not notice the break still holds it); a number never handed
/// out is ignored. Calls wait at most
/// 2 s, and a service that answers later is still heard: where neither service granted the
/// inhibition in time, its hold is handed out as awaited, and the first late grant becomes that
/// hold. A grant nobody wants any more (its hold was released, or another service holds it) is
/// given back at once: the portal's request closed, GNOME's cookie given back. Callable from any
/// thread; nothing throws.
class DesktopSleepInhibitor {
public:
    /// `appName` is the application GNOME lists; the user's session bus, or the one at `busAddress`.
    /// `log`, where given, outlives the inhibitor and hears of the grants that come late.
    DesktopSleepInhibitor(std::string appName, std::optional<std::string> busAddress = std::nullopt,
                          LogSink* log = nullptr);
    ~DesktopSleepInhibitor();
    DesktopSleepInhibitor(const DesktopSleepInhibitor&) = delete;
    DesktopSleepInhibitor& operator=(const DesktopSleepInhibitor&) = delete;

    /// `flags` of `desktopInhibitSuspend` and `desktopInhibitIdle`; `reason` as the desktop shows it.
    DesktopInhibition inhibit(std::uint32_t flags, const std::string& reason);
    void release(std::uint64_t hold);
    /// The inhibitions granted and not yet released.
    std::size_t heldCount() const;
    /// The holds handed out whose grant is still awaited.
    std::size_t awaitedCount() const;

private:
    struct Held {
        /// None while the grant is awaited.
        std::optional<DesktopInhibitService> by;
        /// The portal's request handle.
        std::string request;
        /// GNOME's cookie.
        std::uint32_t cookie = 0;
    };
    /// Whether `answer` grants an inhibition: the held it stands for, or none with `failure` said.
    static std::optional<Held> granted(DesktopInhibitService by, ListeningBus::Answer& answer, std::string& failure);
    /// Gives a grant back without waiting for the service.
    void giveBack(const Held& held);
    /// On the bus's thread: a grant of `hold` that came after its limit.
    void takeLate(std::uint64_t hold, DesktopInhibitService by, ListeningBus::Answer answer);
    bool holdsSomething() const;

    const std::string appName_;
    LogSink* const log_;
    mutable std::mutex mutex_;
    std::map<std::uint64_t, Held> holds_;
    std::uint64_t lastHold_ = 0;
    /// Inhibitions under way: the connection stays while their grants are being recorded.
    int asking_ = 0;
    // Last: its thread, which calls back into the members above, ends first.
    ListeningBus bus_;
};

} // namespace ov
