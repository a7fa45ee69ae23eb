/*
 * Runs the display's sessions with computers from one strand: public operations hop onto it,
 * change the shared standing, then let the parts for reachability, power, routing, waiting and
 * computer wake act on the new state. A start sequence loads identity, settings, remembered peers
 * and the console state before the listener opens; listener events then flow into routing, which
 * holds the sessions, and link and power facts are passed on to them. The standing is the state
 * the parts share, so an operation changes it before it recomputes availability or touches the
 * advertisement. Quitting runs the other way: the standing closes first, sessions say goodbye
 * within a limit, and the listener stops after them. Coroutines can interleave at each wait, so
 * sessions are copied or looked up again around one.
 */
#include "application/registry/DisplaySessionRegistry.h"

#include "application/devices/DisplayCameraHub.h"
#include "application/devices/DisplayMicrophoneHub.h"
#include "application/devices/DisplayPowerActivities.h"
#include "application/devices/KeyboardMouseChannels.h"

#include "core/link/LinkCandidates.h"
#include "core/link/LinkChoicePolicy.h"
#include "core/settings/SettingsCatalog.h"

#include <algorithm>
#include <asio/strand.hpp>
#include <asio/use_awaitable.hpp>

#include <memory>
#include <set>

namespace ov {

namespace {

constexpr LogCategory registryLog = LogCategory::displaySession;

/// The registry's own power activities: local input counts as forwarded to a computer when its
/// keyboard-and-mouse channel took some, and a computer counts as called while computer wake calls it.
std::shared_ptr<DisplayPowerActivities> ownActivities(const asio::any_io_executor& executor,
                                                      const RegistryEnvironment& environment) {
    // Activities handed in from outside are used as they are and belong to whoever gave them; the
    // destructor makes the same test and stops only those made below.
    if (environment.activities) {
        return environment.activities;
    }
    // Held weakly so that the activities do not keep computer wake alive. Once it is gone the lock
    // below gives null and no computer counts as being called.
    std::weak_ptr<ComputerWake> wake = environment.computerWake;
    return DisplayPowerActivities::make(
        executor, environment.power, std::dynamic_pointer_cast<DisplaySleepControl>(environment.sleepControl),
        environment.clock, environment.analytics, environment.log,
        [channels = environment.keyboardMouse](InstallationID computer) -> std::optional<MonotonicInstant> {
            // Without keyboard-and-mouse channels there is no last forward to report, so no local
            // input counts as forwarded.
            return channels ? channels->lastForward(computer) : std::nullopt;
        },
        [wake](InstallationID computer) {
            const auto living = wake.lock();
            return living && living->isCalling(computer);
        });
}

/// A port given as null stands for a machine without it, as one left out does.
template <class Absent, class Port>
void absentWhenNull(std::shared_ptr<Port>& port) {
    if (!port) {
        port = std::make_shared<Absent>();
    }
}

// Reads one global setting. The definition's resolve also receives the empty optional, so it is
// the definition, not the caller, that decides what a setting never stored yields.
template <class T, class Definition>
asio::awaitable<T> globalSetting(SettingsStore& settings, const Definition& definition) {
    // Kept apart from the awaiting expression: gcc 12 mishandles temporaries that share a full
    // expression with co_await.
    SettingAddress address = definition.address();
    std::optional<T> stored = co_await settings.value<T>(std::move(address));
    co_return definition.resolve(stored);
}

} // namespace

// An empty tag the constructor asks for. The object has to be built through make_shared, because
// shared_from_this, which nearly every operation calls, throws when no shared pointer owns the
// registry.
struct DisplaySessionRegistry::Private {};

std::shared_ptr<DisplaySessionRegistry> DisplaySessionRegistry::make(asio::any_io_executor executor,
                                                                     DisplayReachabilityServices services,
                                                                     RegistryEnvironment environment) {
    absentWhenNull<NoPowerSourceMonitor>(services.powerSource);
    absentWhenNull<NoSoundOutputMonitor>(services.soundOutput);
    absentWhenNull<NoPanelBrightnessControl>(environment.brightness);
    absentWhenNull<NoHeapReturn>(environment.heap);
    absentWhenNull<NoCountedWords>(environment.words);
    return std::make_shared<DisplaySessionRegistry>(Private{}, std::move(executor), std::move(services),
                                                    std::move(environment));
}

// Members are initialised in the order the class declares them, not the order written here. The
// environment must therefore come before the activities made from it, and the standing, activities
// and reachability before the parts that take references to them. Clock, log, board and power are
// dereferenced here and must not be null. The callbacks capture this for later use: weak_from_this
// is still empty during construction, so work scheduled through later() from a part's constructor
// would never run.
DisplaySessionRegistry::DisplaySessionRegistry(Private, asio::any_io_executor executor,
                                               DisplayReachabilityServices services, RegistryEnvironment environment)
    : Actor(executor), services_(std::move(services)), environment_(std::move(environment)),
      activities_(ownActivities(executor, environment_)),
      reachability_(DisplayReachability::Environment{services_.local, services_.settings, *environment_.clock,
                                                     *environment_.log, *environment_.board, environment_.device,
                                                     environment_.offers.keyboardMouse},
                    standing_,
                    [this](MonotonicInstant until, std::function<asio::awaitable<void>()> work) {
                        return later(until, std::move(work));
                    }),
      power_(PowerAndConsole::Environment{*environment_.power, environment_.computerWake, environment_.keyboardMouse,
                                          *environment_.clock, *environment_.log},
             *activities_, standing_, reachability_, *this),
      facts_(*environment_.log, environment_.soundVolume.get(),
             [this](const RoutedSessionInput& input) { tellEverySession(input); }),
      blockVideo_(environment_.bc7),
      wakeRounds_(ComputerWakeRounds::Environment{environment_.computerWake, *environment_.board, *environment_.log},
                  standing_, [this](const InstallationID& computer, const RoutedSessionInput& input) {
                      if (const auto found = routing_.sessions().find(computer); found != routing_.sessions().end()) {
                          found->second->post(input);
                      }
                  }),
      waiting_(*environment_.board, *environment_.clock,
               [this](MonotonicInstant until, std::function<asio::awaitable<void>()> work) {
                   return later(until, std::move(work));
               }),
      routing_(ConnectionRouting::Environment{environment_.clock, environment_.log, *environment_.board,
                                              environment_.peers, services_.linkInspector, services_.local.has_value(),
                                              environment_.offers, environment_.app, environment_.device,
                                              environment_.makeSession, environment_.heap},
               *activities_, standing_, reachability_, facts_, *this, pool()) {}

DisplaySessionRegistry::~DisplaySessionRegistry() {
    if (!environment_.activities) {
        activities_->stop();
    }
}

// MARK: - Public operations (each hops onto the strand)

asio::awaitable<void> DisplaySessionRegistry::start() {
    // The strong reference taken here, as in the operations below, keeps the registry alive until
    // the work on the strand has ended, even if the caller lets go of it meanwhile.
    auto self = shared_from_this();
    return onStrand([self] { return self->startSequence(); });
}

// Works without an earlier start, since it runs the start sequence itself. A second call while
// already allowed changes nothing. If the display is held back, by an update for instance, the
// permission is still recorded, and the announcement follows when the hold ends.
asio::awaitable<void> DisplaySessionRegistry::allowAdvertising() {
    auto self = shared_from_this();
    return onStrand([self]() -> asio::awaitable<void> {
        co_await self->startSequence();
        if (self->standing_.mayAdvertise) {
            co_return;
        }
        // Set before the two waits below, because both the availability and the announcement are
        // worked out from the standing. Publishing comes after them so that the board shows the
        // result.
        self->standing_.mayAdvertise = true;
        co_await self->availabilityChanged();
        co_await self->reachability_.advertise();
        self->reachability_.publish();
        co_await self->beginWaitingScreen();
    });
}

// Only a display that is not itself a computer has a waiting screen, and it begins once; later
// calls return at once.
asio::awaitable<void> DisplaySessionRegistry::beginWaitingScreen() {
    if (environment_.device == DeviceKind::computer || waiting_.hasBegun()) {
        co_return;
    }
    // Without a link inspector Wi-Fi counts as available.
    bool wifiAvailable = true;
    if (services_.linkInspector) {
        wifiAvailable = (co_await services_.linkInspector->currentFacts()).isWifiAvailable();
    }
    // The sessions are looked at after the wait for the link facts, so one that began during it is
    // counted.
    waiting_.begin(wifiAvailable, reachability_.advertisement(), !routing_.sessions().empty());
}

asio::awaitable<void> DisplaySessionRegistry::findComputerAgain() {
    auto self = shared_from_this();
    return onStrand([self] { self->waiting_.findComputerAgain(); });
}

// Takes back the permission and the announcement only: no session is told or ended here, and the
// listener is not stopped.
asio::awaitable<void> DisplaySessionRegistry::withdrawAdvertising() {
    auto self = shared_from_this();
    return onStrand([self]() -> asio::awaitable<void> {
        if (!self->standing_.mayAdvertise) {
            co_return;
        }
        self->standing_.mayAdvertise = false;
        self->environment_.log->info(registryLog, "the advertisement is withdrawn until onboarding allows it again");
        co_await self->availabilityChanged();
        co_await self->reachability_.withdraw();
        self->reachability_.publish();
    });
}

asio::awaitable<void> DisplaySessionRegistry::advertise() {
    auto self = shared_from_this();
    return onStrand([self] { return self->reachability_.advertise(); });
}

// Ends the registry for good; isStopped is never cleared. It is set before the first wait, so a
// second call returns at once instead of saying goodbye twice, and the standing no longer counts
// as open while the goodbyes are under way.
asio::awaitable<void> DisplaySessionRegistry::prepareToQuit(wire::WireGoodbyeReason reason) {
    auto self = shared_from_this();
    return onStrand([self, reason]() -> asio::awaitable<void> {
        if (self->standing_.isStopped) {
            co_return;
        }
        self->standing_.isStopped = true;
        // No computer is woken for a display that goes away: the calls end before the goodbyes.
        self->wakeRounds_.stop();
        // Computers still waiting for an answer to their join are declined, so none is let in
        // while the display goes away.
        self->routing_.joins().answerAll(false);
        co_await self->availabilityChanged();

        // Every session says goodbye at once; the slowest gets the farewell limit and no more.
        std::vector<std::shared_ptr<RoutedSession>> sessions;
        // Copied, because the waits below let other work on the strand change the routing's map.
        // The shared pointers also keep each session alive until its goodbye is done.
        for (const auto& [computer, session] : self->routing_.sessions()) {
            sessions.push_back(session);
        }
        const std::size_t count = sessions.size();
        if (count > 0) {
            // Collects the results: true for each session that finished its goodbye, false from
            // the deadline. Whichever comes first wakes the loop below.
            AsyncQueue<bool> finished;
            const auto feeder = finished.feeder();
            // Each goodbye runs on a strand of its own in the pool, so a slow computer does not
            // hold up the others or the registry.
            for (const auto& session : sessions) {
                // Released: cutting the wait short never cuts a session's own farewell short.
                spawnTask(asio::make_strand(self->pool()), [session, reason, feeder]() -> asio::awaitable<void> {
                    co_await session->quit(reason);
                    feeder.push(true);
                }).release();
            }
            const auto until = self->environment_.clock->now() + FarewellTiming::sendLimit;
            Task<void> deadline = spawnTask(asio::make_strand(self->pool()),
                                            [clock = self->environment_.clock, until, feeder]() -> asio::awaitable<void> {
                                                co_await clock->sleep(until);
                                                feeder.push(false);
                                            });
            // Waits for as many true values as there are sessions, or for the first false. With
            // three sessions of which two finish in time, the queue gives true, true, false: done
            // reaches 2, the loop ends, and the third goodbye goes on by itself.
            std::size_t done = 0;
            while (done < count) {
                const auto next = co_await finished.next(asio::use_awaitable);
                if (!next || !*next) {
                    break;
                }
                ++done;
            }
            // When all sessions finish early the deadline is still asleep and has nothing left to
            // end.
            deadline.cancel();
        }

        // Connections not yet tied to a computer have no session to say goodbye, so they are
        // simply closed.
        self->routing_.closeUnrouted();
        self->reachability_.cancelRetry();
        self->blockVideo_.stop();
        co_await self->reachability_.stop();
        // What the computers stated up to their goodbyes, and what a late one still states, is
        // stored before the program ends.
        co_await self->wakeRounds_.writeHeld();
        // The count is of the sessions asked to say goodbye, not of those that finished before the
        // limit.
        self->environment_.log->info(registryLog, "said goodbye to " + self->environment_.words->count(CountedNoun::computer, count) + " before quitting");
    });
}

// Repeating the current value does nothing, not even a log line. The hold leaves mayAdvertise
// alone, so its end brings the announcement back only where onboarding had allowed it and nothing
// else holds the display back. Running sessions are not told.
asio::awaitable<void> DisplaySessionRegistry::holdForUpdate(bool hold) {
    auto self = shared_from_this();
    return onStrand([self, hold]() -> asio::awaitable<void> {
        if (hold == self->standing_.isHeldForUpdate) {
            co_return;
        }
        self->standing_.isHeldForUpdate = hold;
        self->environment_.log->info(registryLog, hold ? "installing an update: taking no Computer until it relaunched"
                                                       : "the update hold ended");
        co_await self->availabilityChanged();
        if (hold) {
            co_await self->reachability_.withdraw();
        } else {
            co_await self->reachability_.advertise();
        }
        self->reachability_.publish();
    });
}

// Tells the computers, except the kept one, that the display is away, and remembers whom it told.
// With sessions A and B, stepAway(A) tells B; a following stepAway(B) tells B it is back and A
// that the display is away, leaving A alone in the told set. becomeActive later undoes exactly
// that set.
asio::awaitable<void> DisplaySessionRegistry::stepAway(std::optional<InstallationID> keeping) {
    auto self = shared_from_this();
    return onStrand([self, keeping] {
        // Starts from the earlier absence if there is one, so computers already told are
        // remembered across repeated calls.
        auto away = self->steppedAway_.value_or(SteppedAway{});
        away.kept = keeping;
        // The newly kept computer hears that the display is back only if it had been told
        // otherwise; erase returns 0 for one that never was.
        if (keeping && away.told.erase(*keeping) > 0) {
            if (auto it = self->routing_.sessions().find(*keeping); it != self->routing_.sessions().end()) {
                it->second->post({RoutedSessionInput::Away{false}});
            }
        }
        for (const auto& [computer, session] : self->routing_.sessions()) {
            if (keeping && computer == *keeping) {
                continue;
            }
            // The insert succeeds once per computer, so calling this again posts no second message
            // to the same session.
            if (away.told.insert(computer).second) {
                session->post({RoutedSessionInput::Away{true}});
            }
        }
        self->steppedAway_ = std::move(away);
        // The camera pauses while the display is away with no computer kept.
        if (self->environment_.cameraHub) {
            self->environment_.cameraHub->setAway(!self->steppedAway_->kept.has_value());
        }
    });
}

// Leaves the console as a locked device does. The stepped-away state is not touched: computers
// told through stepAway stay recorded until becomeActive.
asio::awaitable<void> DisplaySessionRegistry::sleepUntilActive() {
    auto self = shared_from_this();
    return onStrand([self] {
        if (self->environment_.cameraHub) {
            self->environment_.cameraHub->setAway(true);
        }
        return self->power_.leaveConsole(std::string("the device is locked"));
    });
}

// Undoes both ways of being away, sleepUntilActive and stepAway. If the console was never left,
// the listener is only asked to check that it still works.
asio::awaitable<void> DisplaySessionRegistry::becomeActive() {
    auto self = shared_from_this();
    return onStrand([self]() -> asio::awaitable<void> {
        if (self->standing_.isOffConsole) {
            std::string because = "the device is unlocked";
            co_await self->power_.returnToConsole(std::move(because));
        } else {
            co_await self->reachability_.checkListenerHealth();
        }
        if (self->environment_.cameraHub) {
            self->environment_.cameraHub->setAway(false);
        }
        // The state is emptied before the messages go out, so a session that starts from now on is
        // not told the display is away. Computers whose session has ended since are skipped.
        if (auto away = std::exchange(self->steppedAway_, std::nullopt)) {
            for (const auto& computer : away->told) {
                if (auto it = self->routing_.sessions().find(computer); it != self->routing_.sessions().end()) {
                    it->second->post({RoutedSessionInput::Away{false}});
                }
            }
        }
    });
}

asio::awaitable<void> DisplaySessionRegistry::disconnect(InstallationID computer) {
    auto self = shared_from_this();
    return onStrand([self, computer]() -> asio::awaitable<void> {
        auto it = self->routing_.sessions().find(computer);
        if (it != self->routing_.sessions().end()) {
            // A copy, not a reference into the map: the session may leave the routing while its
            // goodbye is awaited, and must outlive that wait.
            const auto session = it->second;
            co_await session->quit(wire::WireGoodbyeReason::disconnect);
        }
    });
}

asio::awaitable<void> DisplaySessionRegistry::reconnect(InstallationID computer) {
    auto self = shared_from_this();
    return onStrand([self, computer] {
        if (auto it = self->routing_.sessions().find(computer); it != self->routing_.sessions().end()) {
            it->second->post({RoutedSessionInput::Reconnect{}});
        }
    });
}

asio::awaitable<void> DisplaySessionRegistry::powerChanged(PowerEvent event) {
    auto self = shared_from_this();
    return onStrand([self, event] { return self->power_.powerChanged(event); });
}

// Changes the rule of the running display without writing the setting; startSequence takes the
// first value from the stored one.
asio::awaitable<void> DisplaySessionRegistry::requireEncryption(bool required) {
    auto self = shared_from_this();
    return onStrand([self, required] {
        self->reachability_.requireEncryption(required);
        self->environment_.log->info(registryLog, std::string("new connections are ") +
                                                      (required ? "accepted encrypted only" : "accepted plain or encrypted"));
    });
}

// Follows the verdicts until their queue ends. The loop holds the registry weakly because the
// registry keeps the loop's task: a strong reference would make the two keep each other alive.
void DisplaySessionRegistry::followLinkLocal(AsyncQueue<LinkLocalVerdict> verdicts) {
    std::weak_ptr<DisplaySessionRegistry> weak = weak_from_this();
    auto shared = std::make_shared<AsyncQueue<LinkLocalVerdict>>(std::move(verdicts));
    auto task = spawnTask(asio::make_strand(pool()), [weak, shared]() -> asio::awaitable<void> {
        while (auto verdict = co_await shared->next(asio::use_awaitable)) {
            // Locked anew for each verdict and let go at the end of the turn, so the registry is
            // held while a verdict is handled but not while waiting for the next.
            auto registry = weak.lock();
            if (!registry) {
                continue;
            }
            const auto cause = verdict->cause();
            // Only the IPv6-off cause counts. A verdict with another cause, or with none, reports
            // IPv6 as not off, which also clears an earlier report.
            const bool isOff = cause && std::holds_alternative<LinkLocalCause::IPv6Off>(cause->value);
            auto following = registry->onStrand([registry, isOff]() -> asio::awaitable<void> {
                co_await registry->reachability_.ipv6Changed(isOff);
            });
            co_await std::move(following);
        }
    });
    // The member belongs to the strand, so it is assigned there and not by the calling thread. A
    // later call puts its own task in the place of this one.
    post([weak, task = std::make_shared<Task<void>>(std::move(task))]() mutable {
        if (auto registry = weak.lock()) {
            registry->linkLocalWatch_ = std::move(*task);
        }
    });
}

asio::awaitable<DisplayVisibility> DisplaySessionRegistry::visibility() {
    auto self = shared_from_this();
    return onStrand([self] { return self->reachability_.visibility(); });
}

// The lambda's deduced return type drops the reference that port() gives, so the caller receives a
// copy and never reads the strand's state from outside.
asio::awaitable<std::optional<ListeningPort>> DisplaySessionRegistry::listeningPort() {
    auto self = shared_from_this();
    return onStrand([self] { return self->reachability_.port(); });
}

asio::awaitable<void> DisplaySessionRegistry::wakeComputers() {
    auto self = shared_from_this();
    return onStrand([self] { return self->wakeRounds_.wakeComputers(); });
}

asio::awaitable<void> DisplaySessionRegistry::askComputersToWake(std::optional<std::unordered_set<InstallationID>> only) {
    auto self = shared_from_this();
    return onStrand([self, only = std::move(only)] { self->wakeRounds_.askToWake(only); });
}

// Passes the request to the computer's running session; for a computer without one nothing
// happens.
asio::awaitable<void> DisplaySessionRegistry::wakeComputer(InstallationID computer) {
    auto self = shared_from_this();
    return onStrand([self, computer] {
        if (const auto found = self->routing_.sessions().find(computer); found != self->routing_.sessions().end()) {
            found->second->post(RoutedSessionInput{RoutedSessionInput::WakeComputer{}});
        }
    });
}

asio::awaitable<StatisticsLines> DisplaySessionRegistry::closeStatisticsWindows(MonotonicInstant,
                                                                                 ProcessResources resources) {
    auto self = shared_from_this();
    return onStrand([self, resources]() -> asio::awaitable<StatisticsLines> {
        // Copied out of the map because each close below is awaited and the sessions may change
        // meanwhile. Sorting by the identifier's text puts the computers' lines in the same order
        // from one window to the next.
        std::vector<std::pair<std::string, std::shared_ptr<RoutedSession>>> ordered;
        for (const auto& [computer, session] : self->routing_.sessions()) {
            ordered.emplace_back(computer.uuidString(), session);
        }
        std::ranges::sort(ordered, {}, [](const auto& entry) { return entry.first; });
        StatisticsLines lines;
        for (const auto& [name, session] : ordered) {
            auto closed = co_await session->closeStatisticsWindows(resources);
            lines.insert(lines.end(), std::make_move_iterator(closed.begin()), std::make_move_iterator(closed.end()));
        }
        // Judged once, after all sessions have closed their windows, so the decision rests on the
        // lines of all computers together.
        self->blockVideo_.judge(lines, resources);
        co_return lines;
    });
}

asio::awaitable<std::size_t> DisplaySessionRegistry::sessionCount() {
    auto self = shared_from_this();
    return onStrand([self] { return self->routing_.sessions().size(); });
}

asio::awaitable<std::size_t> DisplaySessionRegistry::unroutedCount() {
    auto self = shared_from_this();
    return onStrand([self] { return self->routing_.unroutedCount(); });
}

asio::awaitable<ListenerSecurity> DisplaySessionRegistry::listenerSecurity() {
    auto self = shared_from_this();
    return onStrand([self] { return self->reachability_.security(); });
}

// MARK: - Start

asio::awaitable<void> DisplaySessionRegistry::startSequence() {
    // The flag is set before the first wait, so the sequence runs once. A second caller returns at
    // once, even while the first run is still waiting on a store or service.
    if (standing_.isStarted) {
        co_return;
    }
    standing_.isStarted = true;

    const auto information = co_await services_.systemInformation->systemInformation();
    const auto installation = co_await services_.settings->installationID();
    LocalDisplay local;
    local.peer.installationID = installation;
    local.peer.name = information.computerName;
    local.peer.role = Role::display;
    local.peer.modelFamily = information.modelFamily;
    local.peer.appVersion = environment_.build.app;
    local.peer.protocolVersions = environment_.build.protocols;
    local.peer.platform = ComputerPlatform::mac;
    local.peer.modelIdentifier = information.modelIdentifier;
    local.systemVersion = information.systemVersion;
    // Kept for startComputerWake, which does nothing without it. The reachability and the routing
    // get their copies before the listener opens, so both know this display by the time a computer
    // connects.
    local_ = local;
    reachability_.setLocal(local.peer);
    routing_.setLocal(local.peer, local.systemVersion);
    environment_.board->setSettingsApp(information.systemVersion.usesSystemSettings() ? SettingsAppStyle::systemSettings
                                                                                      : SettingsAppStyle::systemPreferences);

    auto& settings = *services_.settings;
    const bool showsStatistics = co_await globalSetting<bool>(settings, SettingsCatalog::showsStatisticsOverlay());
    const auto layout = co_await globalSetting<StageLayout>(settings, SettingsCatalog::stageLayout());
    const bool encrypts = co_await globalSetting<bool>(settings, SettingsCatalog::encryptsConnections());

    // Stays empty when there is no identity service; the security settings are then made without a
    // seed.
    std::optional<ConnectionIdentitySeed> seed;
    if (services_.identity) {
        seed = co_await services_.identity->load();
    }
    // Has to precede startListening, since the listener takes up its security when it starts, and
    // startHubs, which hands the seed on to computer wake.
    reachability_.setSecurity(ListenerSecurity{encrypts, std::move(seed), installation});

    const auto lastComputer = co_await environment_.peers->lastComputer();
    const auto records = co_await environment_.peers->allRecords();
    // The remembered computers are bound before the listener opens, so that the first connection
    // already meets them.
    routing_.bindRemembered(records);
    const auto facts = co_await services_.linkInspector->currentFacts();
    facts_.startFrom(facts.cable);

    // The power events are heard from before the console is read: a lock told in between is an
    // event the watch takes, never lost until the next change.
    auto powerEvents = std::make_shared<AsyncQueue<PowerEvent>>(environment_.power->events());
    const auto console = co_await environment_.power->consoleState();
    // The console state is the base that later power events build on, so it is applied before the
    // watch below begins to take them.
    power_.startFrom(console);

    environment_.board->setStartFacts(showsStatistics, layout, lastComputer, listeningLink(facts));
    watch(std::move(powerEvents));
    co_await startHubs();
    // Opens the display to connections, hence after the settings, records, console state and hubs
    // are in place.
    co_await reachability_.startListening();
    // A display that starts with its screen or the whole system asleep calls no computer: either
    // flag alone is enough to skip the round.
    if (!console.isMainDisplayAsleep && !console.isSystemAsleep) {
        co_await wakeRounds_.wakeComputers();
    }
}

asio::awaitable<void> DisplaySessionRegistry::startHubs() {
    // The hubs follow the consent source when there is one; without it their features stay on.
    if (environment_.microphoneHub) {
        environment_.microphoneHub->start(environment_.consent);
    }
    if (environment_.cameraHub) {
        environment_.cameraHub->start(environment_.consent);
    }
    // Relies on the local description and the security being set, so startHubs may not move ahead
    // of those steps.
    co_await startComputerWake();
}

asio::awaitable<void> DisplaySessionRegistry::startComputerWake() {
    if (!local_) {
        co_return;
    }
    // Weak, because the registry's environment holds computer wake; a strong reference in this
    // callback could keep both alive. It goes through the public operation, so the request reaches
    // the strand from wherever computer wake calls.
    ComputerWake::AskToWake askToWake = [weak = weak_from_this()](std::unordered_set<InstallationID> called) -> asio::awaitable<void> {
        if (auto registry = weak.lock()) {
            co_await registry->askComputersToWake(std::move(called));
        }
    };
    auto starting = wakeRounds_.start(local_->peer.installationID, reachability_.security().identitySeed,
                                      std::move(askToWake));
    co_await std::move(starting);
}

// MARK: - Block video

asio::awaitable<void> DisplaySessionRegistry::judgeBC7(StatisticsLines lines, ProcessResources resources) {
    auto self = shared_from_this();
    return onStrand([self, lines = std::move(lines), resources] { self->blockVideo_.judge(lines, resources); });
}

asio::awaitable<void> DisplaySessionRegistry::withholdBlockVideo(bool withheld) {
    auto self = shared_from_this();
    return onStrand([self, withheld] { self->blockVideo_.withhold(withheld); });
}

// MARK: - Reachability

std::optional<LinkKind> DisplaySessionRegistry::listeningLink(const LinkFacts& facts) {
    return DisplayReachability::listeningLink(facts);
}

// Serves the listener's retry and the waiting screen. The sleep runs off the strand, so it blocks
// nothing there, and the returned task belongs to the caller, who can cancel it.
Task<void> DisplaySessionRegistry::later(MonotonicInstant until, std::function<asio::awaitable<void>()> work) {
    std::weak_ptr<DisplaySessionRegistry> weak = weak_from_this();
    return spawnTask(asio::make_strand(pool()), [weak, clock = environment_.clock, until,
                                                 work = std::move(work)]() -> asio::awaitable<void> {
        co_await clock->sleep(until);
        // Locked only after the sleep, so waiting work does not prolong the registry's life. If
        // the registry goes during a one-second retry wait, for example, the task wakes, finds
        // nothing and ends without running the work.
        auto registry = weak.lock();
        if (!registry) {
            co_return;
        }
        // The registry, held here, holds the part whose work this is.
        auto step = registry->onStrand([&work] { return work(); });
        // The step borrows the work by reference, so it must finish here, before the coroutine
        // that holds the work ends.
        co_await std::move(step);
    });
}

// Callers change the standing first, since this only derives from it. With mayAdvertise true and
// isOffConsole true, for example, isOpen is false and the hold is given up; once the console is
// back the same call takes it again.
asio::awaitable<void> DisplaySessionRegistry::availabilityChanged() {
    // While open to computers the machine is held awake for them (on mains power); the holds
    // converge before this returns.
    const bool available = standing_.isOpen();
    co_await activities_->setAvailable(available);
}

// MARK: - Facts

asio::awaitable<void> DisplaySessionRegistry::handleListenerEvent(ListenerEvent event) {
    if (auto* accepted = std::get_if<ListenerEvent::Accepted>(&event.value)) {
        co_await routing_.admit(std::move(accepted->connection));
    } else if (auto* listeningEvent = std::get_if<ListenerEvent::Listening>(&event.value)) {
        co_await reachability_.listening(listeningEvent->port);
    } else if (auto* interrupted = std::get_if<ListenerEvent::Interrupted>(&event.value)) {
        reachability_.listenerFailed(interrupted->failure);
    }
}

// Like handleListenerEvent, it must be called on the strand. The waiting screen, the board and the
// cable facts are updated before the wait, so they never lag behind the lookup of the wake
// addresses.
asio::awaitable<void> DisplaySessionRegistry::linkFactsChanged(LinkFacts facts) {
    waiting_.followWifi(facts.isWifiAvailable());
    environment_.board->setListeningLink(listeningLink(facts));
    facts_.cableChanged(facts.cable);
    // A link that came or went may change the addresses this machine is woken by; each session
    // states them again only when they differ from what its computer was told.
    const auto reception = environment_.sleepControl;
    // With no session there is nobody to tell, and without a sleep control no addresses to ask
    // for, so the lookup is skipped.
    if (routing_.sessions().empty() || !reception) {
        co_return;
    }
    auto addresses = co_await reception->wakeAddresses();
    // The sessions present now, which need not be those present before the wait.
    tellEverySession({RoutedSessionInput::WakeAddressesChanged{std::move(addresses)}});
}

// MARK: - Admission and routing

AsyncQueue<std::vector<RememberedPeer>> DisplaySessionRegistry::joinRequests() {
    return routing_.joins().requests();
}

// A true answer shows the computer, a false one declines it, as declineJoins does for all that are
// waiting.
asio::awaitable<void> DisplaySessionRegistry::answerJoin(InstallationID computer, bool showing) {
    auto self = shared_from_this();
    return onStrand([self, computer, showing] { self->routing_.joins().answer(computer, showing); });
}

asio::awaitable<void> DisplaySessionRegistry::answerAllJoins(bool showing) {
    auto self = shared_from_this();
    return onStrand([self, showing] { self->routing_.joins().answerAll(showing); });
}

// Like the methods below, it hops nowhere and reads the registry's state directly, so it belongs
// on the strand. The result is a copy that later changes to the sessions do not touch.
std::set<InstallationID> DisplaySessionRegistry::sessionComputers() const {
    std::set<InstallationID> computers;
    for (const auto& [computer, session] : routing_.sessions()) {
        computers.insert(computer);
    }
    return computers;
}

bool DisplaySessionRegistry::stageKeepsPanelAwake() const {
    // Held in a local because begin and end must come from the same list. One computer that wants
    // the panel awake is enough; an empty board gives false.
    const auto computers = environment_.board->computers();
    return std::any_of(computers.begin(), computers.end(),
                       [](const RegistryBoardComputer& computer) { return computer.keepsPanelAwake; });
}

void DisplaySessionRegistry::askStagedComputersToWake() {
    // The empty optional names no particular computers, unlike the set that computer wake passes
    // through askComputersToWake.
    wakeRounds_.askToWake(std::nullopt);
}

asio::awaitable<void> DisplaySessionRegistry::wakeRememberedComputers() {
    co_await wakeRounds_.wakeComputers();
}

void DisplaySessionRegistry::declineJoins() {
    routing_.joins().answerAll(false);
}

// Runs through the map without a wait, so no other work on the strand can add or remove a session
// midway.
void DisplaySessionRegistry::tellEverySession(const RoutedSessionInput& input) {
    for (const auto& [computer, session] : routing_.sessions()) {
        session->post(input);
    }
}

// Tells a session that begins while the display is away what the others learnt in stepAway. An
// absence that keeps no computer has an empty kept, which equals no identifier, so then every new
// session is told.
void DisplaySessionRegistry::tellAwayAtStart(const InstallationID& computer) {
    if (!steppedAway_ || steppedAway_->kept == computer) {
        return;
    }
    // The session must already be in the routing. The lookup comes before the insert, so a
    // computer without a session is not recorded as told and can still be told later.
    if (auto it = routing_.sessions().find(computer); it != routing_.sessions().end() && steppedAway_->told.insert(computer).second) {
        it->second->post({RoutedSessionInput::Away{true}});
    }
}

// Gives a way back to the strand that does not keep the registry alive.
RegistryHop DisplaySessionRegistry::hop() {
    return RegistryHop(weak_from_this(), strand());
}

// Stepping away while keeping one computer does not count: the display is then still in use for
// that one.
bool DisplaySessionRegistry::isOutOfSight() const {
    return steppedAway_ && !steppedAway_->kept;
}

// Forgets that the computer was told, so that a new session with it during the same absence is
// told again by tellAwayAtStart.
void DisplaySessionRegistry::sessionRetired(const InstallationID& computer) {
    if (steppedAway_) {
        steppedAway_->told.erase(computer);
    }
}

// The caller changes the standing first, so that availability comes out as closed. Sessions are
// only sent the sleep message with its reason, which may be empty; unlike prepareToQuit, nothing
// here waits for their goodbyes or stops the listener, and the registry can open again afterwards.
asio::awaitable<void> DisplaySessionRegistry::endEverySession(std::optional<wire::WireSleepReason> reason) {
    co_await availabilityChanged();
    tellEverySession({RoutedSessionInput::DisplayWillSleep{reason}});
    routing_.closeUnrouted();
    co_await reachability_.withdraw();
}

} // namespace ov
