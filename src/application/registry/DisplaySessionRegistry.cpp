#include "application/registry/DisplaySessionRegistry.h"

#include "application/devices/DisplayCameraHub.h"
#include "application/devices/DisplayMicrophoneHub.h"
#include "application/devices/DisplayPowerActivities.h"
#include "application/devices/KeyboardMouseChannels.h"

#include "core/link/LinkCandidates.h"
#include "core/link/LinkChoicePolicy.h"
#include "core/settings/SettingsCatalog.h"
#include "wire/control/StreamAnnouncement.h"

#include <algorithm>
#include <asio/strand.hpp>
#include <asio/use_awaitable.hpp>
#include <fmt/format.h>

#include <set>

namespace ov {

namespace {

constexpr LogCategory registryLog = LogCategory::displaySession;

/// An address as people write it: dotted IPv4, or IPv6 in eight hexadecimal groups.
std::string registryAddressText(const std::optional<PeerIPAddress>& address) {
    if (!address) {
        return "an unknown address";
    }
    const auto octets = address->octets();
    std::string text;
    if (address->isIPv4()) {
        for (std::size_t index = 0; index < octets.size(); ++index) {
            text += fmt::format("{}{}", index == 0 ? "" : ".", octets[index]);
        }
        return text;
    }
    for (std::size_t index = 0; index + 1 < octets.size(); index += 2) {
        text += fmt::format("{}{:x}", index == 0 ? "" : ":", (octets[index] << 8) | octets[index + 1]);
    }
    return text;
}

/// The identity key a greeting names, when it names one of the right length.
std::optional<PeerIdentityKey> registryPresentedKey(const RoutedConnection& connection) {
    const auto* greeting = connection.greeting.as<wire::ComputerGreeting>();
    if (!greeting || !greeting->identityKey) {
        return std::nullopt;
    }
    return PeerIdentityKey::fromBytes(greeting->identityKey->bytes);
}

/// The registry's own power activities: local input counts as forwarded to a computer when its
/// keyboard-and-mouse channel took some, and a computer counts as called while computer wake calls it.
std::shared_ptr<DisplayPowerActivities> ownActivities(const asio::any_io_executor& executor,
                                                      const RegistryEnvironment& environment) {
    if (environment.activities) {
        return environment.activities;
    }
    std::weak_ptr<ComputerWake> wake = environment.computerWake;
    return DisplayPowerActivities::make(
        executor, environment.power, std::dynamic_pointer_cast<DisplaySleepControl>(environment.sleepControl),
        environment.clock, environment.analytics, environment.log,
        [channels = environment.keyboardMouse](InstallationID computer) -> std::optional<MonotonicInstant> {
            return channels ? channels->lastForward(computer) : std::nullopt;
        },
        [wake](InstallationID computer) {
            const auto living = wake.lock();
            return living && living->isCalling(computer);
        });
}

template <class T, class Definition>
asio::awaitable<T> globalSetting(SettingsStore& settings, const Definition& definition) {
    // Kept apart from the awaiting expression: gcc 12 mishandles temporaries that share a full
    // expression with co_await.
    SettingAddress address = definition.address();
    std::optional<T> stored = co_await settings.value<T>(std::move(address));
    co_return definition.resolve(stored);
}

} // namespace

struct DisplaySessionRegistry::Private {};

/// Reads one admitted connection until it ends: waits at most the greeting deadline for the
/// computer's greeting, starts routing the greeted connection and then carries every message and
/// the end to the session through the connection's inbox.
class DisplaySessionRegistry::GreetingReader {
public:
    GreetingReader(std::weak_ptr<DisplaySessionRegistry> registry, ConnectionID id,
                   std::shared_ptr<DisplayPeerConnection> connection, AdmissionHandshake handshake,
                   std::shared_ptr<ClockService> clock, std::shared_ptr<LogSink> log, asio::any_io_executor pool)
        : registry_(std::move(registry)), id_(id), connection_(std::move(connection)), handshake_(std::move(handshake)),
          clock_(std::move(clock)), log_(std::move(log)), pool_(std::move(pool)) {}

    asio::awaitable<void> read() {
        Task<void> deadline = closeUnlessGreeted();
        std::optional<ConnectionClosureCause> cause;
        auto& events = connection_->events();
        while (!cause) {
            auto event = co_await events.next(asio::use_awaitable);
            if (!event) {
                break;
            }
            if (auto* received = std::get_if<PeerConnectionEvent::Received>(&event->value)) {
                receive(std::move(received->message), deadline);
            } else if (auto* skipped = std::get_if<PeerConnectionEvent::SkippedUnknownMessage>(&event->value)) {
                if (reportedKinds_.insert(skipped->kind).second) {
                    log_->info(registryLog, fmt::format("skipped message kind {} of {} bytes on {}", skipped->kind,
                                                        skipped->length, id_.description()));
                }
            } else if (auto* viability = std::get_if<PeerConnectionEvent::ViabilityChanged>(&event->value)) {
                log_->debug(registryLog, fmt::format("connection {} viable: {}", id_.description(), viability->isViable));
            } else if (auto* closed = std::get_if<PeerConnectionEvent::Closed>(&event->value)) {
                cause = closed->cause;
            }
        }
        if (!cause) {
            cause = ConnectionClosureCause::endedByPeer();
        }
        if (inbox_) {
            inbox_->submit({RoutedSessionInput::Closed{id_, *cause}});
        }
        deadline.cancel();
        if (auto registry = registry_.lock()) {
            const auto id = id_;
            auto ending = registry->onStrand([registry, id] { registry->readerEnded(id); });
            co_await std::move(ending);
        }
    }

private:
    Task<void> closeUnlessGreeted() {
        const auto until = clock_->now() + ReconnectPolicy::greetingDeadline;
        return spawnTask(asio::make_strand(pool_), [clock = clock_, log = log_, connection = connection_, id = id_,
                                                    until]() -> asio::awaitable<void> {
            co_await clock->sleep(until);
            log->warning(registryLog, "connection " + id.description() + " closed: no greeting in time");
            connection->close(ConnectionCloseReason::peerSilent);
        });
    }

    void receive(ReceivedControlMessage message, Task<void>& deadline) {
        if (inbox_) {
            if (message.message().as<wire::StreamAnnouncement>()) {
                announced_->store(true, std::memory_order_relaxed);
            }
            lastHeard_->withLock([&](MonotonicInstant& heard) { heard = std::max(heard, message.arrival); });
            if (!inbox_->submit({RoutedSessionInput::Message{id_, std::move(message.decoded.message), message.arrival}})) {
                log_->warning(registryLog, "connection " + id_.description() +
                                               " closed: it sent too much before it was routed");
                connection_->close(ConnectionCloseReason::protocolViolation);
            }
            return;
        }
        // Nothing reaches a session before the computer has said who it is.
        const auto* greeting = message.message().as<wire::ComputerGreeting>();
        if (!greeting) {
            return;
        }
        deadline.cancel();
        greeted(*greeting, std::move(message));
    }

    void greeted(const wire::ComputerGreeting& greeting, ReceivedControlMessage message) {
        const auto facts = admission::computerFacts(greeting);
        if (!facts) {
            connection_->close(ConnectionCloseReason::protocolViolation);
            return;
        }
        lastHeard_ = std::make_shared<LockedValue<MonotonicInstant>>(message.arrival);
        RoutedConnection routed{id_, connection_, handshake_, std::move(message.decoded.message), lastHeard_,
                                message.arrival};
        inbox_ = std::make_shared<RoutingInbox>();
        announced_ = std::make_shared<std::atomic<bool>>(false);
        spawnTask(asio::make_strand(pool_), [registry = registry_, inbox = inbox_, routed = std::move(routed),
                                             peer = facts->peer.remembered(),
                                             announced = announced_]() mutable -> asio::awaitable<void> {
            std::shared_ptr<RoutedSession> session;
            if (auto strong = registry.lock()) {
                auto routing = strong->onStrand([strong, routed = std::move(routed), peer = std::move(peer),
                                                 announced = std::move(announced)]() mutable {
                    return strong->route(std::move(routed), std::move(peer), std::move(announced));
                });
                session = co_await std::move(routing);
            }
            inbox->deliver(std::move(session));
        }).release();
    }

    std::weak_ptr<DisplaySessionRegistry> registry_;
    ConnectionID id_;
    std::shared_ptr<DisplayPeerConnection> connection_;
    AdmissionHandshake handshake_;
    std::shared_ptr<ClockService> clock_;
    std::shared_ptr<LogSink> log_;
    asio::any_io_executor pool_;
    std::set<std::uint16_t> reportedKinds_;
    std::shared_ptr<RoutingInbox> inbox_;
    std::shared_ptr<LockedValue<MonotonicInstant>> lastHeard_;
    /// Raised once the computer announced a stream on this connection.
    std::shared_ptr<std::atomic<bool>> announced_;
};

std::shared_ptr<DisplaySessionRegistry> DisplaySessionRegistry::make(asio::any_io_executor executor,
                                                                     DisplayReachabilityServices services,
                                                                     RegistryEnvironment environment) {
    return std::make_shared<DisplaySessionRegistry>(Private{}, std::move(executor), std::move(services),
                                                    std::move(environment));
}

DisplaySessionRegistry::DisplaySessionRegistry(Private, asio::any_io_executor executor,
                                               DisplayReachabilityServices services, RegistryEnvironment environment)
    : Actor(executor), services_(std::move(services)), environment_(std::move(environment)),
      activities_(ownActivities(executor, environment_)),
      reachability_(DisplayReachability::Environment{services_.local, services_.settings, environment_.clock,
                                                     environment_.log, environment_.board, environment_.device,
                                                     environment_.offers.keyboardMouse},
                    standing_,
                    [this](MonotonicInstant until, std::function<asio::awaitable<void>()> work) {
                        return later(until, std::move(work));
                    }),
      power_(PowerAndConsole::Environment{environment_.power, environment_.computerWake, environment_.keyboardMouse,
                                          environment_.clock, environment_.log},
             activities_, standing_, reachability_, *this),
      facts_(environment_.log, environment_.soundVolume,
             [this](const RoutedSessionInput& input) { tellEverySession(input); }),
      blockVideo_(environment_.bc7),
      wakeRounds_(ComputerWakeRounds::Environment{environment_.computerWake, environment_.board, environment_.log},
                  standing_, [this](const InstallationID& computer, const RoutedSessionInput& input) {
                      if (const auto found = sessions_.find(computer); found != sessions_.end()) {
                          found->second->post(input);
                      }
                  }) {}

DisplaySessionRegistry::~DisplaySessionRegistry() {
    if (!environment_.activities) {
        activities_->stop();
    }
}

// MARK: - Public operations (each hops onto the strand)

asio::awaitable<void> DisplaySessionRegistry::start() {
    auto self = shared_from_this();
    return onStrand([self] { return self->startSequence(); });
}

asio::awaitable<void> DisplaySessionRegistry::allowAdvertising() {
    auto self = shared_from_this();
    return onStrand([self]() -> asio::awaitable<void> {
        co_await self->startSequence();
        if (self->standing_.mayAdvertise) {
            co_return;
        }
        self->standing_.mayAdvertise = true;
        co_await self->availabilityChanged();
        co_await self->reachability_.advertise();
        self->reachability_.publish();
    });
}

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

asio::awaitable<void> DisplaySessionRegistry::prepareToQuit(wire::WireGoodbyeReason reason) {
    auto self = shared_from_this();
    return onStrand([self, reason]() -> asio::awaitable<void> {
        if (self->standing_.isStopped) {
            co_return;
        }
        self->standing_.isStopped = true;
        // No computer is woken for a display that goes away: the calls end before the goodbyes.
        self->wakeRounds_.stop();
        self->joins_.answerAll(false);
        co_await self->availabilityChanged();

        // Every session says goodbye at once; the slowest gets the farewell limit and no more.
        std::vector<std::shared_ptr<RoutedSession>> sessions;
        for (const auto& [computer, session] : self->sessions_) {
            sessions.push_back(session);
        }
        const std::size_t count = sessions.size();
        if (count > 0) {
            AsyncQueue<bool> finished;
            const auto feeder = finished.feeder();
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
            std::size_t done = 0;
            while (done < count) {
                const auto next = co_await finished.next(asio::use_awaitable);
                if (!next || !*next) {
                    break;
                }
                ++done;
            }
            deadline.cancel();
        }

        self->closeUnrouted();
        self->reachability_.cancelRetry();
        self->blockVideo_.stop();
        co_await self->reachability_.stop();
        self->environment_.log->info(registryLog, "said goodbye to " + countedWords(self->environment_.words.get(), CountedNoun::computer, count) + " before quitting");
    });
}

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

asio::awaitable<void> DisplaySessionRegistry::stepAway(std::optional<InstallationID> keeping) {
    auto self = shared_from_this();
    return onStrand([self, keeping] {
        auto away = self->steppedAway_.value_or(SteppedAway{});
        away.kept = keeping;
        if (keeping && away.told.erase(*keeping) > 0) {
            if (auto it = self->sessions_.find(*keeping); it != self->sessions_.end()) {
                it->second->post({RoutedSessionInput::Away{false}});
            }
        }
        for (const auto& [computer, session] : self->sessions_) {
            if (keeping && computer == *keeping) {
                continue;
            }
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

asio::awaitable<void> DisplaySessionRegistry::sleepUntilActive() {
    auto self = shared_from_this();
    return onStrand([self] {
        if (self->environment_.cameraHub) {
            self->environment_.cameraHub->setAway(true);
        }
        return self->power_.leaveConsole(std::string("the device is locked"));
    });
}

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
        if (auto away = std::exchange(self->steppedAway_, std::nullopt)) {
            for (const auto& computer : away->told) {
                if (auto it = self->sessions_.find(computer); it != self->sessions_.end()) {
                    it->second->post({RoutedSessionInput::Away{false}});
                }
            }
        }
    });
}

asio::awaitable<void> DisplaySessionRegistry::disconnect(InstallationID computer) {
    auto self = shared_from_this();
    return onStrand([self, computer]() -> asio::awaitable<void> {
        auto it = self->sessions_.find(computer);
        if (it != self->sessions_.end()) {
            const auto session = it->second;
            co_await session->quit(wire::WireGoodbyeReason::disconnect);
        }
    });
}

asio::awaitable<void> DisplaySessionRegistry::reconnect(InstallationID computer) {
    auto self = shared_from_this();
    return onStrand([self, computer] {
        if (auto it = self->sessions_.find(computer); it != self->sessions_.end()) {
            it->second->post({RoutedSessionInput::Reconnect{}});
        }
    });
}

asio::awaitable<void> DisplaySessionRegistry::powerChanged(PowerEvent event) {
    auto self = shared_from_this();
    return onStrand([self, event] { return self->power_.powerChanged(event); });
}

asio::awaitable<void> DisplaySessionRegistry::requireEncryption(bool required) {
    auto self = shared_from_this();
    return onStrand([self, required] {
        self->reachability_.requireEncryption(required);
        self->environment_.log->info(registryLog, std::string("new connections are ") +
                                                      (required ? "accepted encrypted only" : "accepted plain or encrypted"));
    });
}

void DisplaySessionRegistry::followLinkLocal(AsyncQueue<LinkLocalVerdict> verdicts) {
    std::weak_ptr<DisplaySessionRegistry> weak = weak_from_this();
    auto shared = std::make_shared<AsyncQueue<LinkLocalVerdict>>(std::move(verdicts));
    auto task = spawnTask(asio::make_strand(pool()), [weak, shared]() -> asio::awaitable<void> {
        while (auto verdict = co_await shared->next(asio::use_awaitable)) {
            auto registry = weak.lock();
            if (!registry) {
                continue;
            }
            const auto cause = verdict->cause();
            const bool isOff = cause && std::holds_alternative<LinkLocalCause::IPv6Off>(cause->value);
            auto following = registry->onStrand([registry, isOff]() -> asio::awaitable<void> {
                co_await registry->reachability_.ipv6Changed(isOff);
            });
            co_await std::move(following);
        }
    });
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

asio::awaitable<void> DisplaySessionRegistry::wakeComputer(InstallationID computer) {
    auto self = shared_from_this();
    return onStrand([self, computer] {
        if (const auto found = self->sessions_.find(computer); found != self->sessions_.end()) {
            found->second->post(RoutedSessionInput{RoutedSessionInput::WakeComputer{}});
        }
    });
}

asio::awaitable<StatisticsLines> DisplaySessionRegistry::closeStatisticsWindows(MonotonicInstant,
                                                                                 ProcessResources resources) {
    auto self = shared_from_this();
    return onStrand([self, resources]() -> asio::awaitable<StatisticsLines> {
        std::vector<std::pair<std::string, std::shared_ptr<RoutedSession>>> ordered;
        for (const auto& [computer, session] : self->sessions_) {
            ordered.emplace_back(computer.uuidString(), session);
        }
        std::ranges::sort(ordered, {}, [](const auto& entry) { return entry.first; });
        StatisticsLines lines;
        for (const auto& [name, session] : ordered) {
            auto closed = co_await session->closeStatisticsWindows(resources);
            lines.insert(lines.end(), std::make_move_iterator(closed.begin()), std::make_move_iterator(closed.end()));
        }
        self->blockVideo_.judge(lines, resources);
        co_return lines;
    });
}

asio::awaitable<std::size_t> DisplaySessionRegistry::sessionCount() {
    auto self = shared_from_this();
    return onStrand([self] { return self->sessions_.size(); });
}

asio::awaitable<std::size_t> DisplaySessionRegistry::unroutedCount() {
    auto self = shared_from_this();
    return onStrand([self] { return self->unrouted_.size(); });
}

asio::awaitable<ListenerSecurity> DisplaySessionRegistry::listenerSecurity() {
    auto self = shared_from_this();
    return onStrand([self] { return self->reachability_.security(); });
}

asio::awaitable<std::optional<DisplaySessionRegistry::LocalDisplay>> DisplaySessionRegistry::localDisplay() {
    auto self = shared_from_this();
    return onStrand([self] { return self->local_; });
}

// MARK: - Start

asio::awaitable<void> DisplaySessionRegistry::startSequence() {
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
    local_ = local;
    reachability_.setLocal(local.peer);
    environment_.board->setSettingsApp(information.systemVersion.usesSystemSettings() ? SettingsAppStyle::systemSettings
                                                                                      : SettingsAppStyle::systemPreferences);

    auto& settings = *services_.settings;
    const bool showsStatistics = co_await globalSetting<bool>(settings, SettingsCatalog::showsStatisticsOverlay());
    const auto layout = co_await globalSetting<StageLayout>(settings, SettingsCatalog::stageLayout());
    const bool encrypts = co_await globalSetting<bool>(settings, SettingsCatalog::encryptsConnections());

    std::optional<ConnectionIdentitySeed> seed;
    if (services_.identity) {
        seed = co_await services_.identity->load();
    }
    reachability_.setSecurity(ListenerSecurity{encrypts, std::move(seed), installation});

    const auto lastComputer = co_await environment_.peers->lastComputer();
    const auto records = co_await environment_.peers->allRecords();
    for (const auto& record : records) {
        if (record.computerKey && boundKeys_.size() < maximumBoundComputers) {
            boundKeys_.emplace(record.peer, *record.computerKey);
        }
    }
    const auto facts = co_await services_.linkInspector->currentFacts();
    facts_.startFrom(facts.cable);

    const auto console = co_await environment_.power->consoleState();
    power_.startFrom(console);

    environment_.board->setStartFacts(showsStatistics, layout, lastComputer, listeningLink(facts));
    watch();
    co_await startHubs();
    co_await reachability_.startListening();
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
    co_await startComputerWake();
}

asio::awaitable<void> DisplaySessionRegistry::startComputerWake() {
    if (!local_) {
        co_return;
    }
    ComputerWake::AskToWake askToWake = [weak = weak_from_this()](std::unordered_set<InstallationID> called) -> asio::awaitable<void> {
        if (auto registry = weak.lock()) {
            co_await registry->askComputersToWake(std::move(called));
        }
    };
    auto starting = wakeRounds_.start(local_->peer.installationID, reachability_.security().identitySeed,
                                      std::move(askToWake));
    co_await std::move(starting);
}

namespace {

/// Lets every value through.
struct EveryValue {
    template <class T>
    bool operator()(const T&) const noexcept {
        return true;
    }
};

/// Lets every value but the first through: the first of a state stream is the state the registry
/// started from, not a change.
struct AfterTheFirst {
    bool isFirst = true;
    template <class T>
    bool operator()(const T&) noexcept {
        return !std::exchange(isFirst, false);
    }
};

/// The task's own memory of the device-wide sound switch: lets through the first consents and each
/// flip of the switch, remembered whether or not the registry is still there to be told.
struct SoundSwitchFlips {
    std::optional<bool> wasOff;
    bool operator()(const DeviceConsents& consents) {
        const bool isOff = consents.isTurnedOff(ConsentFeature::sound);
        if (wasOff == isOff) {
            return false;
        }
        wasOff = isOff;
        return true;
    }
};

} // namespace

/// A handler that tells every session `input` whatever the value.
auto DisplaySessionRegistry::tellingEverySession(RoutedSessionInput input) {
    return [input = std::move(input)](DisplaySessionRegistry& registry, const auto&) -> asio::awaitable<void> {
        registry.tellEverySession(input);
        co_return;
    };
}

template <class MakeQueue, class Handle>
void DisplaySessionRegistry::follow(MakeQueue makeQueue, Handle handle) {
    follow(std::move(makeQueue), std::move(handle), EveryValue{});
}

template <class MakeQueue, class Handle, class Before>
void DisplaySessionRegistry::follow(MakeQueue makeQueue, Handle handle, Before before) {
    std::weak_ptr<DisplaySessionRegistry> weak = weak_from_this();
    watches_.push_back(spawnTask(
        asio::make_strand(pool()),
        [weak, makeQueue = std::move(makeQueue), handle = std::move(handle),
         before = std::move(before)]() mutable -> asio::awaitable<void> {
            auto&& queue = makeQueue();
            while (auto value = co_await queue.next(asio::use_awaitable)) {
                // Runs whether or not the registry is still there: what the task itself keeps.
                if (!before(*value)) {
                    continue;
                }
                auto registry = weak.lock();
                if (!registry) {
                    continue;
                }
                auto handling = registry->onStrand(
                    [&registry, &handle, &value]() -> asio::awaitable<void> { return handle(*registry, std::move(*value)); });
                co_await std::move(handling);
            }
        }));
}

void DisplaySessionRegistry::watch() {
    follow([inspector = services_.linkInspector] { return inspector->factUpdates(); },
           [](DisplaySessionRegistry& registry, LinkFacts facts) { return registry.linkFactsChanged(std::move(facts)); });
    follow([power = environment_.power] { return power->events(); },
           [](DisplaySessionRegistry& registry, PowerEvent event) { return registry.power_.powerChanged(event); });
    if (services_.powerSource) {
        follow([monitor = services_.powerSource] { return monitor->powerSourceUpdates(); },
               [](DisplaySessionRegistry& registry, PowerSource source) {
                   return registry.activities_->powerSourceChanged(source);
               });
    }
    if (environment_.sleepControl) {
        follow([reception = environment_.sleepControl] { return reception->wakeCalls(); },
               [](DisplaySessionRegistry& registry, std::vector<std::uint8_t> datagram) {
                   return registry.power_.wakeCallReceived(std::move(datagram));
               });
    }
    if (environment_.brightness) {
        follow([control = environment_.brightness] { return control->brightnessUpdates(); },
               [](DisplaySessionRegistry& registry, std::optional<PanelBrightness> brightness) -> asio::awaitable<void> {
                   registry.facts_.brightnessChanged(brightness);
                   co_return;
               });
    }
    if (services_.soundOutput) {
        follow([monitor = services_.soundOutput] { return monitor->outputUpdates(); },
               [](DisplaySessionRegistry& registry, SoundOutput output) -> asio::awaitable<void> {
                   registry.facts_.soundOutputChanged(std::move(output));
                   co_return;
               });
    }
    if (environment_.soundVolume) {
        follow([volume = environment_.soundVolume] { return volume->states(); },
               [](DisplaySessionRegistry& registry, DisplaySoundVolumeState state) -> asio::awaitable<void> {
                   registry.facts_.soundVolumeChanged(std::move(state));
                   co_return;
               });
    }
    if (services_.local) {
        follow([advertiser = services_.local->advertiser] { return advertiser->statusUpdates(); },
               [](DisplaySessionRegistry& registry, AdvertisementStatus status) -> asio::awaitable<void> {
                   registry.reachability_.advertisementChanged(std::move(status));
                   co_return;
               });
        follow([listener = services_.local->listener]() -> AsyncQueue<ListenerEvent>& { return listener->events(); },
               [](DisplaySessionRegistry& registry, ListenerEvent event) {
                   return registry.handleListenerEvent(std::move(event));
               });
    }
    // Sessions re-read these facts from their holders; the registry only tells them to.
    if (environment_.filesSharing) {
        follow(environment_.filesSharing, tellingEverySession({RoutedSessionInput::FilesSharingChanged{}}));
    }
    if (environment_.consent) {
        follow([consent = environment_.consent] { return consent->consentUpdates(); },
               tellingEverySession({RoutedSessionInput::SoundConsentChanged{}}), SoundSwitchFlips{});
    }
    follow([board = environment_.board] { return board->firstFramesShownUpdates(); },
           tellingEverySession({RoutedSessionInput::FirstFrameShownOnStage{}}), AfterTheFirst{});
    cameraWatches();
    bc7Watches();
    placementWatches();
}

void DisplaySessionRegistry::cameraWatches() {
    if (!environment_.camera || !environment_.camera->prompt || !environment_.camera->availability) {
        return;
    }
    // The stage shows the prompt whatever the registry does with it.
    follow(environment_.camera->prompt, tellingEverySession({RoutedSessionInput::CameraAvailabilityChanged{}}),
           [board = environment_.board](PermissionPromptState prompt) {
               board->setCameraPrompt(prompt);
               return true;
           });
    follow(environment_.camera->availability, tellingEverySession({RoutedSessionInput::CameraAvailabilityChanged{}}));
}

void DisplaySessionRegistry::bc7Watches() {
    if (!blockVideo_.isOffered()) {
        return;
    }
    blockVideo_.start();
    follow([coordinator = environment_.bc7->coordinator] { return coordinator->updates(); },
           [](DisplaySessionRegistry& registry, DisplayBC7State state) -> asio::awaitable<void> {
               registry.tellEverySession({RoutedSessionInput::BC7Changed{std::move(state)}});
               co_return;
           });
}

void DisplaySessionRegistry::placementWatches() {
    if (!environment_.offers.pictureInPicture) {
        return;
    }
    follow([board = environment_.board] { return board->placementUpdates(); },
           tellingEverySession({RoutedSessionInput::PlacementChanged{}}), AfterTheFirst{});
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

Task<void> DisplaySessionRegistry::later(MonotonicInstant until, std::function<asio::awaitable<void>()> work) {
    std::weak_ptr<DisplaySessionRegistry> weak = weak_from_this();
    return spawnTask(asio::make_strand(pool()), [weak, clock = environment_.clock, until,
                                                 work = std::move(work)]() -> asio::awaitable<void> {
        co_await clock->sleep(until);
        auto registry = weak.lock();
        if (!registry) {
            co_return;
        }
        // The registry, held here, holds the part whose work this is.
        auto step = registry->onStrand([&work] { return work(); });
        co_await std::move(step);
    });
}

asio::awaitable<void> DisplaySessionRegistry::availabilityChanged() {
    // While open to computers the machine is held awake for them (on mains power); the holds
    // converge before this returns.
    const bool available = standing_.isOpen();
    co_await activities_->setAvailable(available);
}

// MARK: - Facts

asio::awaitable<void> DisplaySessionRegistry::handleListenerEvent(ListenerEvent event) {
    if (auto* accepted = std::get_if<ListenerEvent::Accepted>(&event.value)) {
        co_await admit(std::move(accepted->connection));
    } else if (auto* listeningEvent = std::get_if<ListenerEvent::Listening>(&event.value)) {
        co_await reachability_.listening(listeningEvent->port);
    } else if (auto* interrupted = std::get_if<ListenerEvent::Interrupted>(&event.value)) {
        reachability_.listenerFailed(interrupted->failure);
    }
}

asio::awaitable<void> DisplaySessionRegistry::linkFactsChanged(LinkFacts facts) {
    environment_.board->setListeningLink(listeningLink(facts));
    facts_.cableChanged(facts.cable);
    // A link that came or went may change the addresses this machine is woken by; each session
    // states them again only when they differ from what its computer was told.
    const auto reception = environment_.sleepControl;
    if (sessions_.empty() || !reception) {
        co_return;
    }
    auto addresses = co_await reception->wakeAddresses();
    // The sessions present now, which need not be those present before the wait.
    tellEverySession({RoutedSessionInput::WakeAddressesChanged{std::move(addresses)}});
}

// MARK: - Admission

asio::awaitable<void> DisplaySessionRegistry::admit(std::shared_ptr<DisplayPeerConnection> connection) {
    if (standing_.isStopped || standing_.holdsBack() || !local_) {
        connection->close(ConnectionCloseReason::sessionEnded);
        co_return;
    }
    if (unrouted_.size() >= maximumUnrouted) {
        // Each refusal is cheap and the count says how many; one line per burst is enough.
        if (unroutedRefusals_++ == 0) {
            environment_.log->warning(
                registryLog, fmt::format("{} connections already wait for a greeting or a session: closing new ones",
                                         maximumUnrouted));
        }
        connection->close(ConnectionCloseReason::sessionEnded);
        co_return;
    }
    unroutedRefusals_ = 0;

    co_await activities_->lightPanel();
    const auto id = ConnectionID::random();
    const auto link = co_await linkKindOf(*connection);

    AdmissionHandshake handshake;
    handshake.connection = id;
    handshake.local = local_->peer;
    handshake.systemVersion = local_->systemVersion;
    handshake.linkView = link;
    handshake.offers = environment_.offers;
    handshake.app = environment_.app;
    handshake.device = environment_.device;
    handshake.requiresEncryption = reachability_.security().requiresEncryption;
    handshake.isSealed = connection->securityMode() == ConnectionSecurityMode::sealed;

    try {
        connection->send(handshake.provisionalGreeting());
    } catch (const ControlSendFailure& failure) {
        environment_.log->warning(registryLog, "provisional greeting not sent on " + id.description() + ": " +
                                                   std::string(toToken(failure.which())));
    }
    unrouted_[id] = connection;

    const auto interface = connection->interface();
    const auto medium = connection->interfaceMedium();
    environment_.log->info(registryLog, fmt::format("connection {} accepted over {} on {} ({})", id.description(),
                                                    toToken(link), interface ? interface->systemName : "none",
                                                    medium ? toToken(*medium) : std::string_view("none")));

    auto reader = std::make_shared<GreetingReader>(weak_from_this(), id, connection, std::move(handshake),
                                                   environment_.clock, environment_.log, pool());
    readers_[id] = spawnTask(asio::make_strand(pool()), [reader]() { return reader->read(); });
}

asio::awaitable<LinkKind> DisplaySessionRegistry::linkKindOf(const DisplayPeerConnection& connection) {
    if (!services_.local) {
        co_return LinkKind::remote;
    }
    const auto interface = connection.interface();
    if (!interface) {
        co_return LinkKind::unknown;
    }
    const auto medium = connection.interfaceMedium();
    const LinkKind kind = co_await services_.linkInspector->linkKind(*interface, medium);
    co_return kind;
}

void DisplaySessionRegistry::readerEnded(const ConnectionID& connection) {
    unrouted_.erase(connection);
    withdrawJoin(connection);
    if (const auto routed = routedTo_.find(connection); routed != routedTo_.end()) {
        if (const auto book = books_.find(routed->second); book != books_.end()) {
            book->second.live.erase(connection);
            if (const auto flag = book->second.announced.find(connection); flag != book->second.announced.end()) {
                book->second.announcedBefore =
                    book->second.announcedBefore || flag->second->load(std::memory_order_relaxed);
                book->second.announced.erase(flag);
            }
            if (book->second.live.empty()) {
                book->second.leftAt = environment_.clock->now();
                // The session reduces the end in its own time: look again once it had it.
                sweepAsleepSoon();
            }
        }
        routedTo_.erase(routed);
    }
    if (auto it = readers_.find(connection); it != readers_.end()) {
        // The reader is finishing on its own; dropping its handle must not cancel it.
        it->second.release();
        readers_.erase(it);
    }
}

void DisplaySessionRegistry::closeUnrouted() {
    for (const auto& [id, connection] : unrouted_) {
        connection->close(ConnectionCloseReason::sessionEnded);
    }
    unrouted_.clear();
}

// MARK: - Routing

bool DisplaySessionRegistry::mayRoute(const ConnectionID& connection) const {
    return unrouted_.contains(connection) && !standing_.isStopped && !standing_.holdsBack();
}

bool DisplaySessionRegistry::isOutOfSight() const {
    return steppedAway_ && !steppedAway_->kept;
}

asio::awaitable<bool> DisplaySessionRegistry::admits(const RememberedPeer& peer, const ConnectionID& connection) {
    const auto& installation = peer.installationID;
    // This display shows every computer side by side; only displays of other device kinds, which
    // show one at a time, ask before a further computer joins.
    if (environment_.device == DeviceKind::mac || sessions_.empty() || isOutOfSight()) {
        joins_.forget(installation);
        co_return true;
    }
    if (joins_.isDeclined(installation)) {
        co_return false;
    }
    if (joins_.takeAcceptance(installation)) {
        co_return true;
    }
    AsyncQueue<bool> answer;
    joins_.hold(peer, connection, answer.feeder());
    const auto answered = co_await answer.next();
    co_return answered.value_or(false);
}

void DisplaySessionRegistry::withdrawJoin(const ConnectionID& connection) {
    std::weak_ptr<DisplaySessionRegistry> weak = weak_from_this();
    joins_.withdraw(connection, [this, weak](const InstallationID& installation) {
        const auto until = environment_.clock->now() + ReconnectPolicy::grace;
        // On the strand: a computer coming back cancels the grace before it can end.
        return spawnTask(strand(), [weak, clock = environment_.clock, until, installation]() -> asio::awaitable<void> {
            co_await clock->sleep(until);
            if (auto registry = weak.lock()) {
                registry->joins_.dropUnheld(installation);
            }
        });
    });
}

void DisplaySessionRegistry::sessionsChanged() {
    if (!mobileWaiting_) {
        return;
    }
    mobileWaiting_->reduce({MobileWaitingState::Input::Kind::sessionsChanged, !sessions_.empty()},
                           environment_.clock->now());
    environment_.board->setWaitingStatuses(mobileWaiting_->statuses());
}

AsyncQueue<std::vector<RememberedPeer>> DisplaySessionRegistry::joinRequests() {
    return joins_.requests();
}

asio::awaitable<void> DisplaySessionRegistry::answerJoin(InstallationID computer, bool showing) {
    auto self = shared_from_this();
    return onStrand([self, computer, showing] { self->joins_.answer(computer, showing); });
}

asio::awaitable<void> DisplaySessionRegistry::answerAllJoins(bool showing) {
    auto self = shared_from_this();
    return onStrand([self, showing] { self->joins_.answerAll(showing); });
}

asio::awaitable<std::shared_ptr<RoutedSession>>
DisplaySessionRegistry::route(RoutedConnection connection, RememberedPeer peer,
                              std::shared_ptr<std::atomic<bool>> announced) {
    const auto id = connection.id;
    const auto peerConnection = connection.connection;
    if (mayRoute(id)) {
        if (auto refusal = identityRefusal(connection, peer.installationID)) {
            environment_.log->warning(registryLog, "connection " + id.description() + " refused: " + *refusal);
            unrouted_.erase(id);
            peerConnection->close(ConnectionCloseReason::sessionEnded);
            co_return nullptr;
        }
        if (auto it = sessions_.find(peer.installationID); it != sessions_.end() && it->second->bind(connection)) {
            unrouted_.erase(id);
            const auto session = it->second;
            enterConnection(connection, peer.installationID, std::move(announced));
            co_await bindPresentedKey(connection, peer);
            co_return session;
        }
    }
    const bool admitted = mayRoute(id) && co_await admits(peer, id);
    if (admitted && mayRoute(id)) {
        if (!makeRoomFor(id, peerConnection->peerAddress())) {
            unrouted_.erase(id);
            peerConnection->close(ConnectionCloseReason::sessionEnded);
            co_return nullptr;
        }
        unrouted_.erase(id);
        std::weak_ptr<DisplaySessionRegistry> weak = weak_from_this();
        RoutedSessionSeed seed;
        seed.computer = peer.installationID;
        facts_.seed(seed);
        seed.becameDormant = [weak](InstallationID computer, std::shared_ptr<RoutedSession> session) {
            if (auto registry = weak.lock()) {
                registry->post([registry, computer, session = std::move(session)] {
                    registry->sessionWentDormant(computer, session);
                });
            }
        };
        seed.requiresEncryption = connection.handshake.requiresEncryption;
        auto session = environment_.makeSession(std::move(seed));
        sessions_[peer.installationID] = session;
        SessionBook book;
        book.greetedAt = connection.arrival;
        books_[peer.installationID] = std::move(book);
        sessionsChanged();
        co_await session->start();
        const auto entered = connection;
        if (session->bind(std::move(connection))) {
            tellAwayAtStart(peer.installationID);
            enterConnection(entered, peer.installationID, std::move(announced));
            endSurplusAsleep();
            co_await bindPresentedKey(entered, peer);
            co_return session;
        }
        peerConnection->close(ConnectionCloseReason::sessionEnded);
        co_return nullptr;
    }
    unrouted_.erase(id);
    peerConnection->close(ConnectionCloseReason::sessionEnded);
    co_return nullptr;
}

std::optional<std::string> DisplaySessionRegistry::identityRefusal(const RoutedConnection& connection,
                                                                   const InstallationID& computer) const {
    const auto name = "Computer " + computer.uuidString();
    if (const auto bound = boundKeys_.find(computer); bound != boundKeys_.end()) {
        const auto presented = registryPresentedKey(connection);
        if (!presented) {
            return name + " named no identity key, but its installation is bound to the key it presented encrypted";
        }
        if (*presented != bound->second) {
            return name + " named another identity key than the one its installation is bound to";
        }
    }
    if (!connection.connection->isControlSealed()) {
        const auto book = books_.find(computer);
        if (book != books_.end() && book->second.isSealed && sessions_.contains(computer)) {
            return "a plain connection does not take the place of the encrypted session of " + name;
        }
    }
    return std::nullopt;
}

bool DisplaySessionRegistry::SessionBook::hasAnnounced() const {
    return announcedBefore || std::ranges::any_of(announced, [](const auto& entry) {
               return entry.second->load(std::memory_order_relaxed);
           });
}

bool DisplaySessionRegistry::makeRoomFor(const ConnectionID& connection, const std::optional<PeerIPAddress>& address) {
    std::size_t connected = 0;
    std::size_t fromAddress = 0;
    for (const auto& [computer, book] : books_) {
        if (book.live.empty() || book.isLeaving) {
            continue;
        }
        ++connected;
        fromAddress += address && book.address == address ? 1 : 0;
    }
    if (address && fromAddress >= maximumSessionsPerAddress) {
        return giveWay(connection, address, fromAddress);
    }
    if (connected >= maximumConnectedSessions) {
        return giveWay(connection, std::nullopt, connected);
    }
    return true;
}

bool DisplaySessionRegistry::giveWay(const ConnectionID& connection, const std::optional<PeerIPAddress>& address,
                                     std::size_t count) {
    const auto where = address ? " from " + registryAddressText(address) : std::string();
    const SessionBook* idlest = nullptr;
    std::optional<InstallationID> chosen;
    for (const auto& [computer, book] : books_) {
        if (book.live.empty() || book.isLeaving || (address && book.address != address) || book.hasAnnounced()) {
            continue;
        }
        if (!idlest || book.greetedAt < idlest->greetedAt) {
            idlest = &book;
            chosen = computer;
        }
    }
    if (!chosen) {
        environment_.log->warning(registryLog,
                                  fmt::format("connection {} refused: {} Computers are connected{}, each of them has "
                                              "announced a stream",
                                              connection.description(), count, where));
        return false;
    }
    endSession(*chosen, fmt::format("it gives way to connection {}: {} Computers are connected{}, and it is the "
                                    "longest idle of those that never announced a stream",
                                    connection.description(), count, where));
    return true;
}

void DisplaySessionRegistry::enterConnection(const RoutedConnection& connection, const InstallationID& computer,
                                             std::shared_ptr<std::atomic<bool>> announced) {
    auto& book = books_[computer];
    book.isSealed = book.isSealed || connection.connection->isControlSealed();
    book.address = connection.connection->peerAddress();
    // A connection whose reader ended while it was routed is not live.
    if (!readers_.contains(connection.id)) {
        book.announcedBefore = book.announcedBefore || (announced && announced->load(std::memory_order_relaxed));
        if (book.live.empty() && !book.leftAt) {
            book.leftAt = environment_.clock->now();
        }
    } else {
        if (announced) {
            book.announced[connection.id] = std::move(announced);
        }
        book.live.insert(connection.id);
        book.leftAt.reset();
        routedTo_[connection.id] = computer;
    }
}

asio::awaitable<void> DisplaySessionRegistry::bindPresentedKey(const RoutedConnection& connection,
                                                               const RememberedPeer& peer) {
    const auto key = registryPresentedKey(connection);
    if (!key || !connection.connection->isControlSealed() || boundKeys_.contains(peer.installationID)) {
        co_return;
    }
    if (boundKeys_.size() >= maximumBoundComputers) {
        if (!std::exchange(boundKeysFullSaid_, true)) {
            environment_.log->warning(registryLog,
                                      fmt::format("{} Computers are bound to their identity keys, the most remembered: "
                                                  "newer ones are not bound",
                                                  maximumBoundComputers));
        }
        co_return;
    }
    // Bound before the store is read, so a connection routed meanwhile is judged by it already.
    boundKeys_.emplace(peer.installationID, *key);
    environment_.log->info(registryLog, "Computer " + peer.installationID.uuidString() +
                                            " is bound to the identity key it presented encrypted");
    const auto peers = environment_.peers;
    auto record = co_await peers->record(peer.installationID);
    if (!record) {
        record = PeerRecord{};
        record->peer = peer.installationID;
        record->name = peer.name;
        record->modelFamily = peer.modelFamily;
    }
    record->computerKey = *key;
    co_await peers->save(std::move(*record));
}

void DisplaySessionRegistry::endSession(const InstallationID& computer, std::string because) {
    const auto found = sessions_.find(computer);
    if (found == sessions_.end()) {
        return;
    }
    if (const auto book = books_.find(computer); book != books_.end()) {
        book->second.isLeaving = true;
    }
    environment_.log->info(registryLog, "Computer " + computer.uuidString() + " is disconnected: " + because);
    // Released: the goodbye takes its own time, and the session goes dormant when it is done.
    spawnTask(asio::make_strand(pool()), [session = found->second]() -> asio::awaitable<void> {
        co_await session->quit(wire::WireGoodbyeReason::disconnect);
    }).release();
}

void DisplaySessionRegistry::endSurplusAsleep() {
    std::vector<std::pair<MonotonicInstant, InstallationID>> asleep;
    for (const auto& entry : environment_.board->computers()) {
        if (!entry.phase || entry.phase->kind != StagePhase::Kind::computerAsleep) {
            continue;
        }
        const auto book = books_.find(entry.computer);
        if (book == books_.end() || !book->second.live.empty() || book->second.isLeaving || !book->second.leftAt) {
            continue;
        }
        asleep.emplace_back(*book->second.leftAt, entry.computer);
    }
    if (asleep.size() <= maximumAsleepSessions) {
        return;
    }
    std::ranges::sort(asleep);
    const auto surplus = asleep.size() - maximumAsleepSessions;
    for (std::size_t index = 0; index < surplus; ++index) {
        endSession(asleep[index].second, fmt::format("it sleeps without a connection, and {} sleeping Computers "
                                                     "are kept at most, the oldest ending first",
                                                     maximumAsleepSessions));
    }
}

void DisplaySessionRegistry::sweepAsleepSoon() {
    if (asleepSweep_ && !asleepSweep_.isFinished()) {
        return;
    }
    std::weak_ptr<DisplaySessionRegistry> weak = weak_from_this();
    const auto until = environment_.clock->now() + TimeSpan::seconds(1);
    asleepSweep_ =
        spawnTask(asio::make_strand(pool()), [weak, clock = environment_.clock, until]() -> asio::awaitable<void> {
            co_await clock->sleep(until);
            if (auto registry = weak.lock()) {
                auto sweeping = registry->onStrand([registry] { registry->endSurplusAsleep(); });
                co_await std::move(sweeping);
            }
        });
}

void DisplaySessionRegistry::returnHeapSoon() {
    if (!environment_.heap || (heapReturn_ && !heapReturn_.isFinished())) {
        return;
    }
    // A moment after the end, so the session's threads have let go of their memory; never more
    // often than the interval, however many sessions end.
    const auto now = environment_.clock->now();
    auto at = now + TimeSpan::seconds(1);
    if (nextHeapReturn_ && *nextHeapReturn_ > at) {
        at = *nextHeapReturn_;
    }
    nextHeapReturn_ = at + heapReturnInterval;
    heapReturn_ = spawnTask(asio::make_strand(pool()), [heap = environment_.heap, clock = environment_.clock,
                                                        at]() -> asio::awaitable<void> {
        co_await clock->sleep(at);
        heap->returnFreeMemory();
    });
}

void DisplaySessionRegistry::sessionWentDormant(InstallationID computer, const std::shared_ptr<RoutedSession>& session) {
    auto it = sessions_.find(computer);
    if (it == sessions_.end() || it->second != session || !session->retireIfIdle()) {
        return;
    }
    session->finishInputs();
    sessions_.erase(it);
    books_.erase(computer);
    if (steppedAway_) {
        steppedAway_->told.erase(computer);
    }
    environment_.board->remove(computer);
    sessionsChanged();
    if (sessions_.empty()) {
        joins_.forgetDeclined();
        joins_.answerAll(true);
    }
    returnHeapSoon();
}

std::set<InstallationID> DisplaySessionRegistry::sessionComputers() const {
    std::set<InstallationID> computers;
    for (const auto& [computer, session] : sessions_) {
        computers.insert(computer);
    }
    return computers;
}

void DisplaySessionRegistry::askStagedComputersToWake() {
    wakeRounds_.askToWake(std::nullopt);
}

asio::awaitable<void> DisplaySessionRegistry::wakeRememberedComputers() {
    co_await wakeRounds_.wakeComputers();
}

void DisplaySessionRegistry::declineJoins() {
    joins_.answerAll(false);
}

void DisplaySessionRegistry::tellEverySession(const RoutedSessionInput& input) {
    for (const auto& [computer, session] : sessions_) {
        session->post(input);
    }
}

void DisplaySessionRegistry::tellAwayAtStart(const InstallationID& computer) {
    if (!steppedAway_ || steppedAway_->kept == computer) {
        return;
    }
    if (auto it = sessions_.find(computer); it != sessions_.end() && steppedAway_->told.insert(computer).second) {
        it->second->post({RoutedSessionInput::Away{true}});
    }
}

asio::awaitable<void> DisplaySessionRegistry::endEverySession(std::optional<wire::WireSleepReason> reason) {
    co_await availabilityChanged();
    tellEverySession({RoutedSessionInput::DisplayWillSleep{reason}});
    closeUnrouted();
    co_await reachability_.withdraw();
}

} // namespace ov
