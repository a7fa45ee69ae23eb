#include "application/registry/ConnectionRouting.h"

#include "application/devices/DisplayPowerActivities.h"
#include "core/logging/ComputerLog.h"
#include "core/session/ReconnectPolicy.h"

#include <asio/strand.hpp>
#include <asio/use_awaitable.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

namespace ov {

namespace {

/// The identity key a greeting names, when it names one of the right length. Only stated: nothing
/// on a control connection proves the computer holds it (a files connection's proof does).
std::optional<PeerIdentityKey> registryStatedKey(const RoutedConnection& connection) {
    const auto* greeting = connection.greeting.as<wire::ComputerGreeting>();
    if (!greeting || !greeting->identityKey) {
        return std::nullopt;
    }
    return PeerIdentityKey::fromBytes(greeting->identityKey->bytes);
}

} // namespace

std::string ConnectionRouting::sourceText(const std::optional<ConnectionSource>& source) {
    if (!source) {
        return "an unknown address";
    }
    return source->text();
}

ConnectionRouting::ConnectionRouting(Environment environment, DisplayPowerActivities& activities,
                                     const RegistryStanding& standing, const DisplayReachability& reachability,
                                     const PlatformFactFanOut& facts, ConnectionRoutingHost& host,
                                     asio::any_io_executor pool)
    : environment_(std::move(environment)), activities_(activities), standing_(standing),
      reachability_(reachability), facts_(facts), host_(host), pool_(std::move(pool)) {}

void ConnectionRouting::setLocal(PeerDescription peer, SystemVersion systemVersion) {
    local_ = Local{std::move(peer), std::move(systemVersion)};
}

std::optional<PeerIdentityKey> ConnectionRouting::standingKeyOf(const RoutedConnection& connection) {
    return connection.connection->isControlSealed() ? registryStatedKey(connection) : std::nullopt;
}

bool ConnectionRouting::mayBindNewcomer(const std::optional<ConnectionSource>& source) {
    if (boundNewcomers_.size() < maximumBoundComputers - boundRoomKept) {
        return true;
    }
    // The strangers' room is full: a key of the busiest branch of the address tree, where the
    // newcomer's own branch holds less, is let go for it.
    if (source) {
        treeHolders_.clear();
        treeComputers_.clear();
        for (const auto& [computer, bound] : boundNewcomers_) {
            if (bound.source) {
                treeHolders_.push_back({*bound.source, bound.order});
                treeComputers_.push_back(computer);
            }
        }
        if (const auto displaced = treeShare_.displacedBy(treeHolders_, *source, boundKeptPerAddress)) {
            const auto computer = treeComputers_[*displaced];
            boundKeys_.erase(computer);
            boundNewcomers_.erase(computer);
            return true;
        }
    }
    // Said once a minute: a crowd asks many times a second.
    const auto now = environment_.clock->now();
    if (!boundShareSaidAt_ || now - *boundShareSaidAt_ >= refusalLogInterval) {
        boundShareSaidAt_ = now;
        environment_.log->warning(routingLog, fmt::format("{} Computers you have not used here are bound to their "
                                                          "identity keys, the most this display binds, and {} holds "
                                                          "its share of them: newer ones from it are not bound",
                                                          boundNewcomers_.size(), sourceText(source)));
    }
    return false;
}

GreetingReader::Routing ConnectionRouting::readerRouting() {
    const auto hop = host_.hop();
    // The readers may outlive the registry: they reach this part only through the hop, which holds
    // the registry while the work runs.
    return GreetingReader::Routing{
        [hop, routing = this](RoutedConnection connection, RememberedPeer peer,
                              std::shared_ptr<const HeardOnConnection> heard) {
            return hop.run<std::shared_ptr<RoutedSession>>(
                [routing, connection = std::move(connection), peer = std::move(peer),
                 heard = std::move(heard)]() mutable {
                    return routing->route(std::move(connection), std::move(peer), std::move(heard));
                });
        },
        [hop, routing = this](ConnectionID connection) {
            return hop.call([routing, connection] { routing->readerEnded(connection); });
        }};
}

// MARK: - Admission

asio::awaitable<void> ConnectionRouting::admit(std::shared_ptr<DisplayPeerConnection> connection) {
    if (standing_.isStopped || standing_.holdsBack() || !local_) {
        connection->close(ConnectionCloseReason::sessionEnded);
        co_return;
    }
    if (unrouted_.size() >= maximumUnrouted) {
        // Each refusal is cheap and the count says how many; one line per burst is enough.
        if (unroutedRefusals_++ == 0) {
            environment_.log->warning(
                routingLog, fmt::format("{} connections already wait for a greeting or a session: closing new ones",
                                         maximumUnrouted));
        }
        connection->close(ConnectionCloseReason::sessionEnded);
        co_return;
    }
    unroutedRefusals_ = 0;

    // The panel lights on the power activities' own time: they may wait on the desktop, and every
    // connection waits behind the one being admitted.
    spawnTask(asio::make_strand(pool_), [lighting = activities_.lightPanel()]() mutable -> asio::awaitable<void> {
        co_await std::move(lighting);
    }).release();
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

    auto log = connectionLog(*connection);
    try {
        connection->send(handshake.provisionalGreeting());
    } catch (const ControlSendFailure& failure) {
        log->warning(routingLog,
                     "provisional greeting not sent on " + id.description() + ": " + std::string(toToken(failure.which())));
    }
    unrouted_[id] = connection;

    const auto interface = connection->interface();
    const auto medium = connection->interfaceMedium();
    log->info(routingLog, fmt::format("connection {} accepted over {} on {} ({})", id.description(), link == LinkKind::unknown ? std::string_view("a link of no known kind") : toToken(link),
                                      interface ? interface->systemName : "none",
                                      medium ? toToken(*medium) : std::string_view("none")));

    // The reading task is the reader's one owner: it keeps the reader until its coroutine ends.
    auto reader = std::make_unique<GreetingReader>(readerRouting(), id, connection, std::move(handshake),
                                                   environment_.clock, std::move(log), pool_);
    readers_[id] = spawnTask(asio::make_strand(pool_), [reader = std::move(reader)]() { return reader->read(); });
}

std::shared_ptr<LogSink> ConnectionRouting::connectionLog(const DisplayPeerConnection& connection) const {
    return ComputerLog::atAddress(environment_.log, connection.peerAddress(), connection.peerSource());
}

std::shared_ptr<LogSink> ConnectionRouting::computerLog(const InstallationID& computer) const {
    const auto book = books_.find(computer);
    if (book != books_.end() && book->second.log) {
        return book->second.log;
    }
    return ComputerLog::of(environment_.log, computer);
}

asio::awaitable<LinkKind> ConnectionRouting::linkKindOf(const DisplayPeerConnection& connection) {
    if (!environment_.listensLocally) {
        co_return LinkKind::remote;
    }
    const auto interface = connection.interface();
    if (!interface) {
        co_return LinkKind::unknown;
    }
    const auto medium = connection.interfaceMedium();
    const LinkKind kind = co_await environment_.linkInspector->linkKind(*interface, medium);
    co_return kind;
}

void ConnectionRouting::readerEnded(const ConnectionID& connection) {
    unrouted_.erase(connection);
    withdrawJoin(connection);
    if (const auto routed = routedTo_.find(connection); routed != routedTo_.end()) {
        if (const auto book = books_.find(routed->second); book != books_.end()) {
            book->second.live.erase(connection);
            if (const auto heard = book->second.heard.find(connection); heard != book->second.heard.end()) {
                book->second.announcedBefore =
                    book->second.announcedBefore || heard->second->announced.load(std::memory_order_relaxed);
                book->second.leftAsleep = heard->second->saidItSleeps.load(std::memory_order_relaxed);
                book->second.heard.erase(heard);
            }
            if (book->second.live.empty()) {
                book->second.leftAt = environment_.clock->now();
                // A computer that said it sleeps counts at once; one the stage shows asleep for
                // another reason, once its session has reduced the end in its own time.
                if (book->second.leftAsleep) {
                    endSurplusAsleep();
                }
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

void ConnectionRouting::closeUnrouted() {
    for (const auto& [id, connection] : unrouted_) {
        connection->close(ConnectionCloseReason::sessionEnded);
    }
    unrouted_.clear();
}

// MARK: - Routing

bool ConnectionRouting::mayRoute(const ConnectionID& connection) const {
    return unrouted_.contains(connection) && !standing_.isStopped && !standing_.holdsBack();
}

asio::awaitable<bool> ConnectionRouting::admits(const RememberedPeer& peer, const ConnectionID& connection,
                                                const std::optional<PeerIdentityKey>& key) {
    const auto& installation = peer.installationID;
    // This display shows every computer side by side; only displays of other device kinds, which
    // show one at a time, ask before a further computer joins.
    if (environment_.device == DeviceKind::computer || sessions_.empty() || host_.isOutOfSight()) {
        joins_.forget(installation);
        co_return true;
    }
    if (joins_.isDeclined(installation)) {
        co_return false;
    }
    // The person says yes to the computer connected now, with the key it states.
    const auto& stated = key;
    if (joins_.takeAcceptance(installation)) {
        raise(installation, ComputerStanding::approved, stated, peer);
        co_return true;
    }
    AsyncQueue<bool> answer;
    joins_.hold(peer, connection, answer.feeder());
    const auto answered = co_await answer.next();
    if (answered.value_or(false)) {
        raise(installation, ComputerStanding::approved, stated, peer);
    }
    co_return answered.value_or(false);
}

void ConnectionRouting::withdrawJoin(const ConnectionID& connection) {
    joins_.withdraw(connection, [this, hop = host_.hop()](const InstallationID& installation) {
        const auto until = environment_.clock->now() + ReconnectPolicy::grace;
        // On the strand: a computer coming back cancels the grace before it can end.
        return spawnTask(hop.strand(), [hop, joins = &joins_, clock = environment_.clock, until,
                                        installation]() -> asio::awaitable<void> {
            co_await clock->sleep(until);
            if (auto registry = hop.lock()) {
                joins->dropUnheld(installation);
            }
        });
    });
}

void ConnectionRouting::sessionsChanged() { host_.sessionsChanged(!sessions_.empty()); }

asio::awaitable<std::shared_ptr<RoutedSession>>
ConnectionRouting::route(RoutedConnection connection, RememberedPeer peer,
                              std::shared_ptr<const HeardOnConnection> heard) {
    const auto id = connection.id;
    const auto peerConnection = connection.connection;
    if (mayRoute(id)) {
        if (auto refusal = identityRefusal(connection, peer.installationID)) {
            connectionLog(*peerConnection)->warning(routingLog, "connection " + id.description() + " refused: " + *refusal);
            unrouted_.erase(id);
            peerConnection->close(ConnectionCloseReason::sessionEnded);
            co_return nullptr;
        }
        // A stepped computer writes its own lines from its greeting on, whatever its address has
        // spent, on the key its step holds on. A stranger's bound key gives it nothing its
        // address does not.
        if (isPersons(standingOf(peer.installationID, standingKeyOf(connection)))) {
            markPersons(connection);
        }
        if (auto it = sessions_.find(peer.installationID); it != sessions_.end() && it->second->bind(connection)) {
            unrouted_.erase(id);
            const auto session = it->second;
            // The computer's connections share its session's log, and with it the kinds it wrote.
            peerConnection->markGreeted(computerLog(peer.installationID));
            enterConnection(connection, peer.installationID, std::move(heard));
            co_await bindStatedKey(connection, peer);
            co_return session;
        }
    }
    const bool admitted = mayRoute(id) && co_await admits(peer, id, standingKeyOf(connection));
    if (admitted && mayRoute(id)) {
        const auto step = standingOf(peer.installationID, standingKeyOf(connection));
        if (!makeRoomFor(id, step, peerConnection->peerSource(), isPersons(step) ? connection.log : nullptr)) {
            unrouted_.erase(id);
            peerConnection->close(ConnectionCloseReason::sessionEnded);
            co_return nullptr;
        }
        unrouted_.erase(id);
        RoutedSessionSeed seed;
        seed.computer = peer.installationID;
        // One log for the computer, charged to the address it came from, whatever writes about it.
        seed.log =
            connection.log ? connection.log : ComputerLog::of(connectionLog(*peerConnection), peer.installationID);
        facts_.seed(seed);
        seed.becameDormant = [hop = host_.hop(), routing = this](InstallationID computer,
                                                                 std::shared_ptr<RoutedSession> session) {
            hop.post([routing, computer, session = std::move(session)] { routing->sessionWentDormant(computer, session); });
        };
        seed.pictureLasted = [hop = host_.hop(), routing = this](InstallationID computer) {
            hop.post([routing, computer] {
                if (const auto book = routing->books_.find(computer); book != routing->books_.end()) {
                    routing->raise(computer, ComputerStanding::earned, book->second.statedKey);
                }
            });
        };
        seed.requiresEncryption = connection.handshake.requiresEncryption;
        seed.standing = step;
        auto log = seed.log;
        auto session = environment_.makeSession(std::move(seed));
        sessions_[peer.installationID] = session;
        SessionBook book;
        book.greetedAt = connection.arrival;
        book.log = std::move(log);
        book.peer = peer;
        book.statedKey = standingKeyOf(connection);
        books_[peer.installationID] = std::move(book);
        // A stepped computer is seen again: its record says when, so it does not expire.
        if (isPersons(step)) {
            saveSteppedRecord(peer.installationID);
        }
        sessionsChanged();
        co_await session->start();
        const auto entered = connection;
        if (session->bind(std::move(connection))) {
            host_.tellAwayAtStart(peer.installationID);
            enterConnection(entered, peer.installationID, std::move(heard));
            endSurplusAsleep();
            co_await bindStatedKey(entered, peer);
            co_return session;
        }
        peerConnection->close(ConnectionCloseReason::sessionEnded);
        co_return nullptr;
    }
    unrouted_.erase(id);
    peerConnection->close(ConnectionCloseReason::sessionEnded);
    co_return nullptr;
}

std::optional<std::string> ConnectionRouting::identityRefusal(const RoutedConnection& connection,
                                                                   const InstallationID& computer) const {
    const auto name = "Computer " + computer.uuidString();
    if (const auto bound = boundKeys_.find(computer); bound != boundKeys_.end()) {
        const auto stated = registryStatedKey(connection);
        if (!stated) {
            return name + " named no identity key, but its installation is bound to the key it stated encrypted";
        }
        if (*stated != bound->second) {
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

void ConnectionRouting::enterConnection(const RoutedConnection& connection, const InstallationID& computer,
                                             std::shared_ptr<const HeardOnConnection> heard) {
    auto& book = books_[computer];
    book.isSealed = book.isSealed || connection.connection->isControlSealed();
    if (connection.connection->isControlSealed()) {
        if (auto key = registryStatedKey(connection)) {
            book.statedKey = std::move(key);
        }
    }
    book.source = connection.connection->peerSource();
    // A connection whose reader ended while it was routed is not live.
    if (!readers_.contains(connection.id)) {
        book.announcedBefore = book.announcedBefore || (heard && heard->announced.load(std::memory_order_relaxed));
        if (book.live.empty()) {
            book.leftAsleep = heard && heard->saidItSleeps.load(std::memory_order_relaxed);
            if (!book.leftAt) {
                book.leftAt = environment_.clock->now();
            }
        }
    } else {
        if (heard) {
            book.heard[connection.id] = std::move(heard);
        }
        book.live.insert(connection.id);
        book.leftAt.reset();
        routedTo_[connection.id] = computer;
    }
}

asio::awaitable<void> ConnectionRouting::bindStatedKey(const RoutedConnection& connection,
                                                       const RememberedPeer& peer) {
    const auto& computer = peer.installationID;
    const auto key = registryStatedKey(connection);
    if (!key || !connection.connection->isControlSealed()) {
        co_return;
    }
    const auto step = standingOf(computer, key);
    if (const auto bound = boundKeys_.find(computer); bound != boundKeys_.end()) {
        // A stepped computer's encrypted connection names the key it is bound to: its lines are
        // its own.
        if (bound->second == *key && isPersons(step)) {
            markPersons(connection);
        }
        co_return;
    }
    // Computers whose steps the person gave or earlier runs kept bind beyond the strangers' room;
    // the others share it along the address tree.
    const bool kept = step >= ComputerStanding::remembered;
    if (!kept && !mayBindNewcomer(connection.connection->peerSource())) {
        co_return;
    }
    // Bound for the live session only: a stated key proves nothing, so it is stored nowhere, and
    // only keeps another connection of this session's time from naming another key.
    boundKeys_.emplace(computer, *key);
    if (const auto book = books_.find(computer); book != books_.end()) {
        book->second.bindsForTheSession = true;
    }
    computerLog(computer)->info(routingLog,
                                "Computer " + computer.uuidString() + " is bound to the identity key it stated encrypted");
    if (!kept) {
        // A stranger's lines stay its address's.
        boundNewcomers_.emplace(computer, BoundStranger{connection.connection->peerSource(), boundCount_++});
    }
    if (isPersons(step)) {
        markPersons(connection);
    }
    co_return;
}

void ConnectionRouting::endSession(const InstallationID& computer, std::string because) {
    const auto found = sessions_.find(computer);
    if (found == sessions_.end()) {
        return;
    }
    if (const auto book = books_.find(computer); book != books_.end()) {
        book->second.isLeaving = true;
    }
    computerLog(computer)->info(routingLog, "Computer " + computer.uuidString() + " is disconnected: " + because);
    // Released: the goodbye takes its own time, and the session goes dormant when it is done.
    spawnTask(asio::make_strand(pool_), [session = found->second]() -> asio::awaitable<void> {
        co_await session->quit(wire::WireGoodbyeReason::disconnect);
    }).release();
}

void ConnectionRouting::returnHeapSoon() {
    if (heapReturn_ && !heapReturn_.isFinished()) {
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
    heapReturn_ = spawnTask(asio::make_strand(pool_), [heap = environment_.heap, clock = environment_.clock,
                                                        at]() -> asio::awaitable<void> {
        co_await clock->sleep(at);
        heap->returnFreeMemory();
    });
}

void ConnectionRouting::sessionWentDormant(InstallationID computer, const std::shared_ptr<RoutedSession>& session) {
    auto it = sessions_.find(computer);
    if (it == sessions_.end() || it->second != session || !session->retireIfIdle()) {
        return;
    }
    session->finishInputs();
    sessions_.erase(it);
    if (const auto book = books_.find(computer); book != books_.end()) {
        // What its greeting stated bound it while it lived.
        if (book->second.bindsForTheSession) {
            boundKeys_.erase(computer);
            boundNewcomers_.erase(computer);
        }
        books_.erase(book);
    }
    host_.sessionRetired(computer);
    environment_.board.remove(computer);
    sessionsChanged();
    if (sessions_.empty()) {
        joins_.forgetDeclined();
        joins_.answerAll(true);
    }
    returnHeapSoon();
}

} // namespace ov
