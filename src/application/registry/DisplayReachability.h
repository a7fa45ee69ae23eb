#pragma once

#include "application/registry/RegistryBoard.h"
#include "core/concurrency/ClockService.h"
#include "core/concurrency/Task.h"
#include "core/logging/LogOnChangeFilter.h"
#include "core/logging/LogSink.h"
#include "core/link/CableState.h"
#include "core/peer/PeerDescription.h"
#include "core/time/MonotonicInstant.h"
#include "ports/identity/PeerAdvertiser.h"
#include "ports/link/LinkPorts.h"
#include "ports/listener/ConnectionListener.h"
#include "ports/store/SettingsStore.h"

#include <asio/awaitable.hpp>

#include <functional>
#include <memory>
#include <optional>

namespace ov {

/// The listener and its advertisement; without them the display never listens.
struct LocalAdmission {
    std::shared_ptr<ConnectionListener> listener;
    std::shared_ptr<PeerAdvertiser> advertiser;
};

/// What the registry's standing allows: whether it may take computers and be announced. Kept by the
/// registry; its parts read it.
struct RegistryStanding {
    bool isStarted = false;
    bool isStopped = false;
    /// Onboarding allows the advertisement.
    bool mayAdvertise = false;
    /// Asleep during a session, until the screens wake.
    bool isSilent = false;
    bool isOffConsole = false;
    bool isHeldForUpdate = false;

    /// Something keeps the display from being announced and taking computers for now.
    bool holdsBack() const noexcept { return isSilent || isOffConsole || isHeldForUpdate; }
    /// Open to computers: allowed to advertise, nothing holds it back, not stopped.
    bool isOpen() const noexcept { return mayAdvertise && !holdsBack() && !isStopped; }
};

/// The display's reachability: it listens on the configured port, retries a second after the
/// listener fails, announces the display while the standing allows it and withdraws the
/// announcement, and publishes the visibility this makes on the stage board.
///
/// Promises: the display is announced only while the standing is open and a port is held; a
/// listener failure is logged once until the listener works again; at most one retry waits at a
/// time. Not thread-safe: the registry calls it on its strand, and `Later` brings a retry back there.
class DisplayReachability {
public:
    /// Runs `work` on the registry's strand at `at`, while the registry lives; the task is the
    /// caller's to keep or cancel.
    using Later = std::function<Task<void>(MonotonicInstant at, std::function<asio::awaitable<void>()> work)>;

    struct Environment {
        std::optional<LocalAdmission> local;
        std::shared_ptr<SettingsStore> settings;
        ClockService& clock;
        LogSink& log;
        RegistryBoard& board;
        DeviceKind device = DeviceKind::computer;
        bool offersKeyboardMouse = false;
    };

    /// `standing`, and the clock, log and board of `environment`, are the registry's own and
    /// outlive this.
    DisplayReachability(Environment environment, const RegistryStanding& standing, Later later);

    /// Takes the port of the settings, unless stopped or off the console; a failure is retried.
    asio::awaitable<void> startListening();
    /// The listener holds `port`: the display is announced where the standing allows.
    asio::awaitable<void> listening(ListeningPort port);
    /// The listener stopped working: its health is checked again in a moment.
    void listenerFailed(const ListenerFailure& failure);
    /// Stops the listener, with any retry, and forgets its port (the display left the console).
    asio::awaitable<void> stopListening();
    /// Ends for good: no retry, the announcement withdrawn and the listener stopped.
    asio::awaitable<void> stop();
    void cancelRetry() { retry_.cancel(); }
    /// Asks the listener to check that it still works (after a wake, say); nothing without one.
    asio::awaitable<void> checkListenerHealth();

    /// This display's description, learnt at start; nothing is announced before it.
    void setLocal(PeerDescription local) { local_ = std::move(local); }
    /// Announces the display when the standing is open and a port is held.
    asio::awaitable<void> advertise();
    asio::awaitable<void> withdraw();
    /// The advertiser's status changed.
    void advertisementChanged(AdvertisementStatus status);
    /// Whether IPv6 is off on the link changed: the announcement states it again.
    asio::awaitable<void> ipv6Changed(bool isOff);

    /// Which security new connections get; applies to the listener from the next start.
    const ListenerSecurity& security() const noexcept { return security_; }
    void setSecurity(ListenerSecurity security) { security_ = std::move(security); }
    /// A running change of whether new connections must be encrypted.
    void requireEncryption(bool required);

    DisplayVisibility visibility() const;
    const AdvertisementStatus& advertisement() const noexcept { return advertisement_; }
    const std::optional<ListeningPort>& port() const noexcept { return port_; }
    /// Publishes the visibility and port on the stage board.
    void publish();

    /// The listening link: the kind of the first link a computer would use, from the interfaces
    /// with an active link and an IPv6 link-local or an IPv4 address.
    static std::optional<LinkKind> listeningLink(const LinkFacts& facts);

private:
    void retry(bool checkingHealthOnly);

    Environment environment_;
    const RegistryStanding& standing_;
    Later later_;
    std::optional<PeerDescription> local_;
    std::optional<ListeningPort> port_;
    ListenerSecurity security_ = ListenerSecurity::plain();
    bool isListenerDown_ = false;
    LogOnChangeFilter<ListenerFailure> failures_;
    AdvertisementStatus advertisement_ = AdvertisementStatus::notAdvertised();
    bool isIPv6Off_ = false;
    Task<void> retry_;
};

} // namespace ov
