/*
 * Keeps a display reachable over the local network: it runs the listener on the chosen port,
 * advertises that port and publishes the resulting visibility. A start that succeeds goes through
 * listening(), which advertises and publishes; one that fails publishes the display as hidden and
 * sets a retry. Later reports from the listener and the advertiser change the stored state and are
 * published the same way. The port ties the two halves together: nothing is advertised until
 * listening() has set it.
 */
#include "application/registry/DisplayReachability.h"

#include "core/link/LinkCandidates.h"
#include "core/link/LinkChoicePolicy.h"
#include "core/settings/SettingsCatalog.h"

#include <fmt/format.h>

namespace ov {

namespace {

constexpr LogCategory reachabilityLog = LogCategory::displaySession;
/// A failed listener is started, or its health checked, again after this long.
constexpr TimeSpan listenerRetryDelay = TimeSpan::seconds(1);

} // namespace

DisplayReachability::DisplayReachability(Environment environment, const RegistryStanding& standing, Later later)
    : environment_(std::move(environment)), standing_(standing), later_(std::move(later)) {}

asio::awaitable<void> DisplayReachability::startListening() {
    // Returning here sets no retry, so a retry that comes due after the registry stopped or left
    // the console ends the chain.
    if (!environment_.local || standing_.isStopped || standing_.isOffConsole) {
        co_return;
    }
    // Kept apart from the awaiting expression: gcc 12 mishandles temporaries that share a full
    // expression with co_await.
    const auto definition = SettingsCatalog::listeningPort();
    SettingAddress address = definition.address();
    std::optional<ListeningPortChoice> stored = co_await environment_.settings->value<ListeningPortChoice>(std::move(address));
    const auto choice = definition.resolve(stored);
    auto listener = environment_.local->listener;
    // Handed over before the start, so the listener opens under the requirement
    // requireEncryption() last stored.
    listener->setSecurity(security_);
    std::optional<ListeningPort> port;
    std::optional<ListenerFailure> failure;
    // Only a ListenerFailure leads to a retry; any other exception leaves the coroutine with the
    // state unchanged.
    try {
        port = co_await listener->start(choice);
    } catch (const ListenerFailure& thrown) {
        failure = thrown;
    }
    if (port) {
        co_await listening(*port);
        co_return;
    }
    // A failure other than a port in use clears the taken port an earlier attempt may have
    // published.
    environment_.board.publishTakenPort(failure->which() == ListenerFailure::Case::portInUse ? failure->port()
                                                                                            : std::nullopt);
    isListenerDown_ = true;
    // Attempts can repeat every second, so failures_ decides which are logged; listening() resets
    // it.
    if (failures_.admits(*failure)) {
        environment_.log.error(reachabilityLog, "the listener is down: " + failure->description());
    }
    publish();
    retry(false);
}

// The port has to be set before advertise(), which returns without one, and the down mark cleared
// before publish(), since visibility() tests it first.
asio::awaitable<void> DisplayReachability::listening(ListeningPort port) {
    port_ = port;
    isListenerDown_ = false;
    environment_.board.publishTakenPort(std::nullopt);
    failures_.reset();
    environment_.log.info(reachabilityLog, fmt::format("listening on port {}", port.number()));
    co_await advertise();
    publish();
}

// For a listener that reports failure by itself: the retry checks its health instead of starting
// it again. The port is kept, and the display stays hidden until listening() runs.
void DisplayReachability::listenerFailed(const ListenerFailure& failure) {
    isListenerDown_ = true;
    if (failures_.admits(failure)) {
        environment_.log.error(reachabilityLog, "the listener is down: " + failure.description());
    }
    publish();
    retry(true);
}

// One retry is pending at a time, the newest: a failure at 10.0 s sets it for 11.0 s, and another
// at 10.4 s moves it to 11.4 s. The task captures this, so it must not outlive the object.
void DisplayReachability::retry(bool checkingHealthOnly) {
    retry_.cancel();
    const auto until = environment_.clock.now() + listenerRetryDelay;
    retry_ = later_(until, [this, checkingHealthOnly]() -> asio::awaitable<void> {
        if (!checkingHealthOnly) {
            co_await startListening();
        } else if (environment_.local) {
            co_await environment_.local->listener->checkHealth();
        }
    });
}

asio::awaitable<void> DisplayReachability::stopListening() {
    // Cancelled first, as a retry coming due during the stop could start the listener again.
    retry_.cancel();
    if (environment_.local) {
        co_await environment_.local->listener->stop();
    }
    // Without a port advertise() does nothing until the next successful start; an advertisement
    // already out is left to withdraw().
    port_.reset();
}

asio::awaitable<void> DisplayReachability::checkListenerHealth() {
    if (environment_.local) {
        co_await environment_.local->listener->checkHealth();
    }
}

asio::awaitable<void> DisplayReachability::stop() {
    retry_.cancel();
    if (environment_.local) {
        // Withdrawn before the listener stops, so that computers are not pointed to a port already
        // closed.
        co_await environment_.local->advertiser->withdraw();
        co_await environment_.local->listener->stop();
    }
}

asio::awaitable<void> DisplayReachability::advertise() {
    // Returning early leaves an earlier advertisement as it is; taking it down is the work of
    // withdraw().
    if (!standing_.mayAdvertise || standing_.holdsBack() || standing_.isStopped || !port_ || !local_ ||
        !environment_.local) {
        co_return;
    }
    PeerAnnouncement announcement;
    announcement.name = local_->name;
    announcement.installationID = local_->installationID;
    announcement.protocolVersion = local_->protocolVersions.current();
    announcement.port = *port_;
    announcement.deviceKind = environment_.device;
    // A machine without IPv6 listens on IPv4 alone: computers are told to come that way.
    announcement.isIPv6Off = isIPv6Off_ || !environment_.local->listener->takesIPv6();
    announcement.offersKeyboardMouse = environment_.offersKeyboardMouse;
    co_await environment_.local->advertiser->advertise(std::move(announcement));
}

asio::awaitable<void> DisplayReachability::withdraw() {
    if (environment_.local) {
        co_await environment_.local->advertiser->withdraw();
    }
}

void DisplayReachability::advertisementChanged(AdvertisementStatus status) {
    advertisement_ = std::move(status);
    if (const auto* refused = std::get_if<AdvertisementStatus::Refused>(&advertisement_.value)) {
        environment_.log.warning(reachabilityLog,
                                  std::string("the advertisement was refused: ") +
                                      (refused->refusal == AdvertisementRefusal::localNetworkDenied
                                           ? "this program may not use the local network"
                                           : "the system's DNS service discovery refused it"));
    }
    publish();
}

asio::awaitable<void> DisplayReachability::ipv6Changed(bool isOff) {
    // An unchanged value costs no new advertisement. A changed one is kept even when advertise()
    // returns early, and goes out with the next announcement.
    if (isOff == isIPv6Off_) {
        co_return;
    }
    isIPv6Off_ = isOff;
    environment_.log.info(reachabilityLog, isOff ? "the advertisement now says that IPv6 is off on a link that lacks "
                                                   "its link-local address"
                                                 : "the advertisement no longer says that IPv6 is off");
    co_await advertise();
}

void DisplayReachability::requireEncryption(bool required) {
    security_.requiresEncryption = required;
    if (environment_.local) {
        environment_.local->listener->setSecurity(security_);
    }
}

DisplayVisibility DisplayReachability::visibility() const {
    // Tested before the advertisement: a display still registered cannot be reached while its
    // listener is down.
    if (isListenerDown_) {
        return DisplayVisibility::hidden(DisplayHiddenReason::listenerUnavailable);
    }
    if (std::holds_alternative<AdvertisementStatus::Registered>(advertisement_.value)) {
        // A registration can outlast the permission to advertise; until it is withdrawn the
        // display counts as announcing, not visible.
        return standing_.mayAdvertise && !standing_.holdsBack() ? DisplayVisibility::visible()
                                                                : DisplayVisibility::announcing();
    }
    if (const auto* refused = std::get_if<AdvertisementStatus::Refused>(&advertisement_.value)) {
        return DisplayVisibility::hidden(refused->refusal == AdvertisementRefusal::refusedBySystem
                                             ? DisplayHiddenReason::registrationRefused
                                             : DisplayHiddenReason::localNetworkDenied);
    }
    return DisplayVisibility::announcing();
}

void DisplayReachability::publish() {
    // Visibility is worked out at each call and not stored, so a change to the listener's or the
    // advertisement's state has to be followed by publish().
    environment_.board.publishReachability(visibility(), port_);
}

// Runs the link choice policy on this machine's own interfaces and takes the kind of its first
// candidate, or nothing when there is none. An active link with only an IPv4 address counts; one
// with neither address is left out.
std::optional<LinkKind> DisplayReachability::listeningLink(const LinkFacts& facts) {
    LinkChoiceFacts choice;
    for (const auto& interface : facts.interfaces) {
        // A link with IPv6 off still reaches computers over IPv4.
        if (interface.hasActiveLink && (interface.hasLinkLocalAddress || interface.hasIPv4Address)) {
            choice.sightings.push_back(
                LinkInterface{LinkInterfaceID{interface.interface.systemName}, interface.kind, true, false});
        }
    }
    choice.cable = CableObservation{facts.cable, MonotonicInstant(0)};
    // No path has been measured here, so the choice rests on the interfaces, the cable and the
    // standard preferences.
    choice.measured = PathMeasurements::none();
    const auto candidates = LinkChoicePolicy::candidates(choice, LinkPreferences::standard());
    if (candidates.empty()) {
        return std::nullopt;
    }
    return candidates.front().kind;
}

} // namespace ov
