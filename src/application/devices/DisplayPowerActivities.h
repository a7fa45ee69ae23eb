#pragma once

#include "application/devices/DeviceAnalytics.h"
#include "core/logging/ComputerLogs.h"
#include "core/concurrency/Actor.h"
#include "core/concurrency/Task.h"
#include "core/identity/Identifier.h"
#include "core/identity/PowerActivityToken.h"
#include "core/session/DisplaySessionEvent.h"
#include "core/time/MonotonicInstant.h"
#include "ports/power/PowerService.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <variant>

namespace ov {

class ClockService;
class DisplaySleepControl;
class LogSink;

/// Keeps this machine and its panel awake for every session together, and decides a computer's
/// request to sleep the display.
///
/// Promises: while some session holds the panel awake, one `session` power activity per such
/// computer is held; otherwise, while the display is open to computers on mains power, the one
/// `waiting` activity; otherwise none. New holders are begun before old ones end, and a caller of
/// `keepPanelAwake`, `setAvailable` or `powerSourceChanged` returns only once the held activities
/// matched the wanted ones at some moment after its call, but for the holds a session's wish let
/// go of, which end `holdLinger` later unless wanted again meanwhile (so that a computer's
/// notices in turn cannot make the system's services end and begin holds as fast as it sends). Matching means holding the port's tokens:
/// the port answers at once and asks the system's services for the holds on a thread of its own, so
/// neither a caller nor this actor's strand waits for a service that is slow to answer. A sleep
/// request sleeps the screens only when no other computer's picture shows, nobody used this machine
/// in the last minute (unless the input went to an asking computer) and no asking computer is being
/// woken by this display.
class DisplayPowerActivities final : public Actor, public std::enable_shared_from_this<DisplayPowerActivities> {
public:
    /// Who holds one power activity.
    struct Holder {
        std::optional<InstallationID> session;  ///< none: the `waiting` holder
        bool operator==(const Holder&) const = default;
    };
    struct HolderHash {
        std::size_t operator()(const Holder& holder) const noexcept {
            return holder.session ? std::hash<InstallationID>{}(*holder.session) : 0;
        }
    };

    using ForwardedInput = std::function<std::optional<MonotonicInstant>(InstallationID)>;
    using IsCalled = std::function<bool(InstallationID)>;

    /// How long after this display slept the screens a screen sleep counts as its own doing.
    static constexpr TimeSpan explanationWindow = TimeSpan::seconds(5);
    /// How long after its own sleep the panel is lit again when a session asks for light.
    static constexpr TimeSpan postSleepWindow = TimeSpan::seconds(2);
    /// However often sessions ask for light (`lightPanelCoalesced`, or by ending their hold), the
    /// panel is lit at most once in this interval, and once more when it has passed if asked
    /// meanwhile; unless this display slept the screens since, when the next ask lights at once.
    /// A sleep request that wins drops every light asked before it, the one kept for later too:
    /// only a light asked after the sleep lights the screens.
    static constexpr TimeSpan lightInterval = TimeSpan::seconds(1);
    /// How long a hold that a session's wish let go of is kept before it ends (unless a computer's
    /// sleep request is being carried out, when it ends at once).
    static constexpr TimeSpan holdLinger = TimeSpan::seconds(1);
    /// Local input older than this never blocks a request.
    static constexpr double personWindowSeconds = 60;
    static constexpr int relightTries = 3;

    static std::shared_ptr<DisplayPowerActivities> make(const asio::any_io_executor& executor,
                                                        std::shared_ptr<PowerService> power,
                                                        std::shared_ptr<DisplaySleepControl> sleepControl,
                                                        std::shared_ptr<ClockService> clock, DeviceAnalytics analytics,
                                                        std::shared_ptr<LogSink> log, ForwardedInput forwardedInput,
                                                        IsCalled isCalled);

    /// The logs of the computers whose sessions are live: the lines a computer's messages cause
    /// here go through its own log.
    ComputerLogs& computerLogs() noexcept { return computerLogs_; }
    asio::awaitable<bool> isSleptByComputer();
    asio::awaitable<void> setAvailable(bool available);
    asio::awaitable<void> powerSourceChanged(PowerSource source);
    /// A session's panel-awake wish changed; returns once the activities settled.
    asio::awaitable<void> keepPanelAwake(bool keep, InstallationID computer, std::optional<DisplaySleepCause> request,
                                         bool wentSilent, bool computerAsleep);
    /// This machine goes to sleep under sessions: their computers may wake it.
    asio::awaitable<void> sleepsUnderSessions();
    asio::awaitable<bool> takesWakeCall(InstallationID from);
    /// The computer's session ended: its held request goes.
    asio::awaitable<void> forget(InstallationID computer);
    asio::awaitable<bool> explainsScreenSleep();
    asio::awaitable<void> lightPanel();
    /// Lights the panel for a session, whose computer's wake notices may come as fast as it sends
    /// them: at once, or, within `lightInterval` of the last light, once when it has passed.
    asio::awaitable<void> lightPanelCoalesced();
    asio::awaitable<void> relightUnderPicture();
    /// True when a person used this machine less than 5 s ago.
    asio::awaitable<bool> screensWoke();

    /// Cancels the relight and lets a running convergence finish; the owner calls it before dropping.
    void stop();

private:
    DisplayPowerActivities(const asio::any_io_executor& executor, std::shared_ptr<PowerService> power,
                           std::shared_ptr<DisplaySleepControl> sleepControl, std::shared_ptr<ClockService> clock,
                           DeviceAnalytics analytics, std::shared_ptr<LogSink> log, ForwardedInput forwardedInput,
                           IsCalled isCalled);

    // Everything below runs on the strand.
    asio::awaitable<void> lightPanelOnStrand(bool coalesced);
    /// Lights the panel now, or once `lightInterval` after the last light (see there).
    asio::awaitable<void> lightCoalesced();
    /// A line a computer's wishes cause (the activities they change, its sleep requests), limited
    /// by that computer as every line of its own; `computer` none: this display's own doing.
    void logFor(std::optional<InstallationID> computer, std::string kind, std::string text);
    asio::awaitable<DisplayPowerRequestOutcome> act(const std::unordered_set<InstallationID>& askers);
    /// A sleep request won: the lights asked before it are dropped.
    void dropLightsAskedBefore();
    void relightAfterPostSleepWindow();
    asio::awaitable<void> relightWhileDark();
    bool isDarkUnderSession() const;
    std::unordered_set<Holder, HolderHash> wanted() const;
    asio::awaitable<void> settle();
    asio::awaitable<void> converge();
    asio::awaitable<PowerActivityToken> begin(const Holder& holder);
    asio::awaitable<void> end(const Holder& holder, PowerActivityToken token);

    const std::shared_ptr<PowerService> power_;
    const std::shared_ptr<DisplaySleepControl> sleepControl_;
    const std::shared_ptr<ClockService> clock_;
    const DeviceAnalytics analytics_;
    const std::shared_ptr<LogSink> log_;
    ComputerLogs computerLogs_;
    const ForwardedInput forwardedInput_;
    const IsCalled isCalled_;

    bool isAvailable_ = false;
    std::optional<PowerSource> source_;
    std::unordered_set<InstallationID> panelSessions_;
    std::unordered_map<Holder, PowerActivityToken, HolderHash> held_;
    Task<void> running_;
    bool isSleptByComputer_ = false;
    std::unordered_set<InstallationID> wakeCallers_;
    std::unordered_set<InstallationID> heldRequests_;
    std::optional<MonotonicInstant> screensSleptAt_;
    bool isDarkFromOwnSleep_ = false;
    Task<void> relight_;
    std::optional<MonotonicInstant> lastLit_;
    Task<void> trailingLight_;
    /// How many sleep requests have won: a light kept for later lights only when none won since it
    /// was asked, even where its timer had already fired when the request won.
    std::uint64_t sleepsWon_ = 0;
    /// The computer whose wish changed the activities last; none: this display's own settings.
    std::optional<InstallationID> changedBy_;
    /// Since when each held holder that is no longer wanted has been so, and the settle that ends
    /// the lingering ones.
    std::unordered_map<Holder, MonotonicInstant, HolderHash> unwantedSince_;
    Task<void> lingerEnd_;
};

} // namespace ov
