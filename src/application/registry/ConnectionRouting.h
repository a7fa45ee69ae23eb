#pragma once

#include "application/registry/AdmissionHandshake.h"
#include "application/registry/DisplayReachability.h"
#include "application/registry/GreetingReader.h"
#include "application/registry/JoinQuestions.h"
#include "application/registry/PlatformFactFanOut.h"
#include "application/registry/RegistryBoard.h"
#include "application/registry/RegistryHop.h"
#include "application/registry/RoutedSession.h"
#include "core/concurrency/ClockService.h"
#include "core/concurrency/Task.h"
#include "core/identity/Identifier.h"
#include "core/link/LinkKind.h"
#include "core/logging/LogSink.h"
#include "core/peer/StrangerShares.h"
#include "core/peer/PeerDescription.h"
#include "core/peer/RememberedPeer.h"
#include "core/peer/SystemVersion.h"
#include "core/session/MobileWaitingState.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"
#include "core/peer/AddressTreeShare.h"
#include "core/peer/ConnectionSource.h"
#include "ports/identity/ConnectionIdentity.h"
#include "ports/link/LinkPorts.h"
#include "ports/listener/DisplayPeerConnection.h"
#include "ports/store/PeerRecord.h"
#include "ports/store/PeerRecordStore.h"
#include "ports/system/HeapReturn.h"
#include "wire/control/Greetings.h"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ov {

class DisplayPowerActivities;

/// What admitting and routing connections asks of the registry it serves.
class ConnectionRoutingHost {
public:
    /// The registry's strand, reached from tasks while the registry lives.
    virtual RegistryHop hop() = 0;
    /// Stepped away with no computer kept: a further computer joins without a question.
    virtual bool isOutOfSight() const = 0;
    /// A new session took its first connection: it is told at once when the display is away from it.
    virtual void tellAwayAtStart(const InstallationID& computer) = 0;
    /// The session of `computer` retired and left the sessions.
    virtual void sessionRetired(const InstallationID& computer) = 0;
    /// A session came or went; `any`: at least one is left.
    virtual void sessionsChanged(bool any) = 0;

protected:
    ~ConnectionRoutingHost() = default;
};

/// Admission and routing: every accepted connection is admitted with a provisional greeting and
/// read by a `GreetingReader`; each greeted connection goes to the one session of its computer's
/// installation, made when it has none. It keeps the sessions, the connections not yet routed, the
/// identity keys installations are bound to and the join questions, makes room for newcomers by
/// ending the session that has been without a connection longest (one that said it sleeps after
/// the others) or else the longest idle computer, ends the oldest of too many sleeping sessions and
/// gives freed memory back once sessions end. Admission lights the panel without waiting for it,
/// so a slow power service holds up no greeting.
///
/// Promises: a connection is never routed while the standing is stopped or holds the display
/// back; at most `maximumUnrouted` admitted connections wait at once (more are closed unread); at
/// most `maximumSessions` sessions are kept but those asked to end. The person's computers (see
/// `isPersons`) come before every stranger: one is never refused a place while a stranger holds
/// one (the stranger that connected longest ago gives way, wherever it sits), and its key is always
/// bound. Strangers share the rest along the address tree (`ConnectionSource`, `AddressTreeShare`):
/// at most `maximumSessionsPerAddress` of theirs from one address (those whose connections have
/// all ended included), and a newcomer is refused only when every one of those it is counted with
/// has a live connection and has announced a stream or greeted less than `announcementGrace` ago
/// (a computer that greeted moments ago is never the longest idle) and its branch of the tree
/// holds its fair share; a session whose computer has left (its connections all ended, or it said
/// it sleeps) gives way before any connected, awake one; when every place is taken by streaming
/// computers, room for a stranger is taken from the busiest branch at the first level where the
/// newcomer's holds less, so one address leaves every other address its share and many addresses
/// of one network hold that network's share; at most `maximumBoundComputers` installations are
/// bound to their keys, `boundRoomKept` of those places kept for the person's computers and the
/// strangers' share of the rest shared along the tree in the same way; a refusal is logged at
/// most once a `refusalLogInterval`, with the count of those not logged; a computer that said
/// it sleeps and left counts against `maximumAsleepSessions` as soon as its connection ended; a
/// plain connection never takes the place of an encrypted session, nor a greeting the place of a
/// bound key. Not thread-safe: the registry calls it on its strand; its own tasks come back there
/// through the host's `RegistryHop` and touch it only while the registry lives.
class ConnectionRouting {
public:
    // The room of the table, and how strangers share it (see `StrangerShares`, which says how the
    // numbers were chosen): a branch of the tree gives a place up only to a newcomer whose own
    // branch holds at least two fewer (branches one apart would only swap places).
    static constexpr std::size_t maximumUnrouted = 64;
    static constexpr std::size_t maximumSessions = StrangerShares::sessions;
    static constexpr std::size_t maximumSessionsPerAddress = StrangerShares::sessionsPerAddress;
    static constexpr std::size_t placesKeptPerAddress = StrangerShares::sessionsKeptPerAddress;
    static constexpr TimeSpan refusalLogInterval = TimeSpan::seconds(60);
    /// How long a newly greeted computer has to announce its stream before it counts as idle: a
    /// computer sets up its picture in the moments after its greeting.
    static constexpr TimeSpan announcementGrace = TimeSpan::seconds(5);
    static constexpr std::size_t maximumAsleepSessions = 8;
    // The keys installations are bound to: `boundRoomKept` are the person's computers' and never
    // taken by a stranger (a person's computer binds even beyond them, its key always bound).
    static constexpr std::size_t maximumBoundComputers = StrangerShares::boundKeys;
    static constexpr std::size_t boundRoomKept = StrangerShares::boundKeysKeptForThePerson;
    static constexpr std::size_t boundKeptPerAddress = StrangerShares::boundKeysKeptPerAddress;
    static constexpr TimeSpan heapReturnInterval = TimeSpan::seconds(5);

    using Sessions = std::map<InstallationID, std::shared_ptr<RoutedSession>>;

    struct Environment {
        std::shared_ptr<ClockService> clock;
        std::shared_ptr<LogSink> log;
        /// The registry's own, outliving this; the clock, log, peers and heap return are shared
        /// with the readers and tasks routing starts.
        RegistryBoard& board;
        std::shared_ptr<PeerRecordStore> peers;
        std::shared_ptr<LinkInspector> linkInspector;
        /// The display listens on this machine's links; otherwise every connection is remote.
        bool listensLocally = false;
        DisplayFeatureOffers offers;
        std::optional<wire::WireDisplayApp> app;
        DeviceKind device = DeviceKind::computer;
        RoutedSessionMaker makeSession;
        /// Gives the memory of ended sessions back; by default the allocator keeps it.
        std::shared_ptr<HeapReturn> heap = std::make_shared<NoHeapReturn>();
    };

    /// `activities`, `standing`, `reachability`, `facts` and `host` are the registry's own and
    /// outlive this; readers and tasks run on strands of `pool`.
    ConnectionRouting(Environment environment, DisplayPowerActivities& activities,
                      const RegistryStanding& standing, const DisplayReachability& reachability,
                      const PlatformFactFanOut& facts, ConnectionRoutingHost& host, asio::any_io_executor pool);

    /// This display's description, learnt at start; no connection is admitted before it.
    void setLocal(PeerDescription peer, SystemVersion systemVersion);
    /// What earlier runs learnt: the person's computers among `records` (`isPersonsComputer`) are
    /// the person's in this run too, their keys bound; a key of another record is bound as a
    /// stranger's while the strangers' room lasts.
    void bindRemembered(const std::vector<PeerRecord>& records);

    /// Admits one accepted connection, or closes it unread; returns once its reader has started.
    asio::awaitable<void> admit(std::shared_ptr<DisplayPeerConnection> connection);
    /// Closes every connection not routed yet.
    void closeUnrouted();
    /// The person approved `computer` for something: it is the person's computer from now on.
    void approvedByPerson(const InstallationID& computer) { becomePersons(computer, true); }

    const Sessions& sessions() const noexcept { return sessions_; }
    std::size_t unroutedCount() const noexcept { return unrouted_.size(); }
    JoinQuestions& joins() noexcept { return joins_; }

private:
    static constexpr LogCategory routingLog = LogCategory::displaySession;
    /// A source as people read it: "192.0.2.7", "the addresses of fd00:6f76:1::/64".
    static std::string sourceText(const std::optional<ConnectionSource>& source);
    /// The log of what a connection's computer, known so far only by its address, makes this
    /// program write: every line about one connection before its session takes it goes through it.
    std::shared_ptr<LogSink> connectionLog(const DisplayPeerConnection& connection) const;
    /// The log of a computer with a session: the one its session writes through, charged to the
    /// address it came from.
    std::shared_ptr<LogSink> computerLog(const InstallationID& computer) const;
    asio::awaitable<LinkKind> linkKindOf(const DisplayPeerConnection& connection);
    GreetingReader::Routing readerRouting();
    asio::awaitable<std::shared_ptr<RoutedSession>> route(RoutedConnection connection, RememberedPeer peer,
                                                          std::shared_ptr<const HeardOnConnection> heard);
    std::optional<std::string> identityRefusal(const RoutedConnection& connection,
                                               const InstallationID& computer) const;
    /// Whether `computer` is the person's: approved for something (files, desktop control, a join)
    /// or its picture lasted, in this run or an earlier one. Every rule that puts the person's
    /// computers before strangers asks this.
    bool isPersons(const InstallationID& computer) const;
    /// Makes room for `connection` of `computer`, from `source`; false when it is refused.
    /// `knownLog`: the log of a known computer, which its refusal is written to (none: the
    /// refusal shares the crowd's line).
    bool makeRoomFor(const ConnectionID& connection, const InstallationID& computer,
                     const std::optional<ConnectionSource>& source, const std::shared_ptr<LogSink>& knownLog);
    /// Makes room among the strangers' sessions from `address` (all sessions when none) for
    /// `connection`, which comes from `from`, of one of the person's computers when `forPersons`;
    /// false when it is refused.
    bool giveWay(const ConnectionID& connection, const std::optional<ConnectionSource>& address, std::size_t count,
                 const std::optional<ConnectionSource>& from, bool forPersons, const std::shared_ptr<LogSink>& knownLog);
    /// In a table full of streaming computers, the stranger's session that gives way to a stranger
    /// from `from` along the address tree, and the branch it was chosen in; none when the
    /// newcomer's branch holds its fair share (or it has no known address).
    std::optional<std::pair<InstallationID, ConnectionSource>> crowdingSourceMember(const std::optional<ConnectionSource>& from);
    /// The stranger's session whose computer connected longest ago; none when only the person's
    /// computers hold places.
    std::optional<InstallationID> oldestStranger() const;
    /// Whether a stranger's computer from `source` may be bound now, unbinding the stranger whose
    /// key gives way along the tree when the strangers' room is full; says why not when it may not.
    bool mayBindNewcomer(const std::optional<ConnectionSource>& source);
    /// The connection's computer is the person's: its lines keep keys of their own from now on.
    static void markPersons(const RoutedConnection& connection);
    /// `computer` has become the person's (`approved`: the person approved it; else its picture
    /// lasted): it stands above every stranger from now on, its lines its own and its key bound,
    /// and its peer record says so.
    /// `named`: the computer as its greeting named it, for a record made before its session.
    void becomePersons(const InstallationID& computer, bool approved,
                       const std::optional<RememberedPeer>& named = std::nullopt);
    /// Saves the record of the person's `computer`, with its key and, when `approved` is set, the
    /// flag it earned (true: approved; false: its picture lasted); the store keeps what it had.
    void savePersonsRecord(const InstallationID& computer, std::optional<bool> approved,
                           std::optional<RememberedPeer> named = std::nullopt);
    /// Logs a refusal, or counts it while one was logged less than `refusalLogInterval` ago.
    void sayRefused(std::string refusal);
    void enterConnection(const RoutedConnection& connection, const InstallationID& computer,
                         std::shared_ptr<const HeardOnConnection> heard);
    asio::awaitable<void> bindStatedKey(const RoutedConnection& connection, const RememberedPeer& peer);
    void endSession(const InstallationID& computer, std::string because);
    void endSurplusAsleep();
    void sweepAsleepSoon();
    void returnHeapSoon();
    bool mayRoute(const ConnectionID& connection) const;
    asio::awaitable<bool> admits(const RememberedPeer& peer, const ConnectionID& connection);
    /// A connection ended: a join question it waited on waits out the reconnect grace.
    void withdrawJoin(const ConnectionID& connection);
    /// Tells the host whether any session is left.
    void sessionsChanged();
    void sessionWentDormant(InstallationID computer, const std::shared_ptr<RoutedSession>& session);
    void readerEnded(const ConnectionID& connection);

    /// What is kept beside each session to judge newcomers: how and from where its computer
    /// connects, and which of its connections are live.
    struct SessionBook {
        /// A connection of it was encrypted.
        bool isSealed = false;
        /// The source its last connection came from (`ConnectionSource`).
        std::optional<ConnectionSource> source;
        /// When its first connection was greeted: a computer that never announced a stream has
        /// been idle since.
        MonotonicInstant greetedAt;
        std::set<ConnectionID> live;
        /// When its last live connection ended.
        std::optional<MonotonicInstant> leftAt;
        /// What the readers of its live connections heard.
        std::map<ConnectionID, std::shared_ptr<const HeardOnConnection>> heard;
        /// A connection that has ended announced a stream.
        bool announcedBefore = false;
        /// The connection that ended last had said, last, that its computer sleeps.
        bool leftAsleep = false;
        /// Asked to end; no longer counted.
        bool isLeaving = false;
        /// The computer's log, which its session writes through too.
        std::shared_ptr<LogSink> log;
        /// The computer as its first greeting named it, for its peer record.
        RememberedPeer peer;
        /// The identity key its last encrypted connection stated.
        std::optional<PeerIdentityKey> statedKey;

        bool hasAnnounced() const;
        /// Every live connection's last notice said its computer sleeps.
        bool isAsleep() const;
    };

    /// This display as the handshake states it.
    struct Local {
        PeerDescription peer;
        SystemVersion systemVersion;
    };

    Environment environment_;
    DisplayPowerActivities& activities_;
    const RegistryStanding& standing_;
    const DisplayReachability& reachability_;
    const PlatformFactFanOut& facts_;
    ConnectionRoutingHost& host_;
    asio::any_io_executor pool_;

    std::optional<Local> local_;
    Sessions sessions_;
    std::map<ConnectionID, std::shared_ptr<DisplayPeerConnection>> unrouted_;
    std::map<ConnectionID, Task<void>> readers_;
    JoinQuestions joins_;
    /// What a touch display's waiting screen shows; none on a display without one.
    std::size_t unroutedRefusals_ = 0;
    std::map<InstallationID, SessionBook> books_;
    std::map<ConnectionID, InstallationID> routedTo_;
    std::map<InstallationID, PeerIdentityKey> boundKeys_;
    /// The person's computers: approved for something or whose picture lasted, in this run or an
    /// earlier one (their records say so). Bounded as the peer records are, and by what the
    /// person approves and watches in one run.
    std::set<InstallationID> persons_;
    /// Of the bound installations, the strangers': where each came from and when it was bound.
    struct BoundStranger {
        std::optional<ConnectionSource> source;
        std::uint64_t order = 0;
    };
    std::map<InstallationID, BoundStranger> boundNewcomers_;
    std::uint64_t boundCount_ = 0;
    std::optional<MonotonicInstant> boundShareSaidAt_;
    /// The fair-share choice and the holders it is asked about, kept between calls.
    AddressTreeShare treeShare_;
    std::vector<AddressTreeHolder> treeHolders_;
    std::vector<InstallationID> treeComputers_;
    std::optional<MonotonicInstant> refusalSaidAt_;
    std::size_t refusalsUnsaid_ = 0;
    Task<void> asleepSweep_;
    Task<void> heapReturn_;
    std::optional<MonotonicInstant> nextHeapReturn_;
};

} // namespace ov
