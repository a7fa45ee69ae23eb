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
#include "core/peer/ComputerStanding.h"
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

#include <array>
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
/// most `maximumSessions` sessions are kept but those asked to end. Computers stand in steps
/// (`ComputerStanding`, see `standingOf`): a computer of a higher step is never refused a place
/// while one of a lower step holds one (of the lowest step there, the longest connected of its
/// busiest branch of the address tree gives way). A step is a computer's only on connections that
/// state the key it was reached with: a stranger naming a known installation with another key is
/// a stranger and changes nothing stored; an encrypted greeting stating a key the person approved
/// (`keepApprovedKeys`) stands approved from that greeting, one installation at a time, and stores
/// nothing until a files connection proves the key. A key a greeting states binds its installation while
/// its session lives; it binds for good, and is stored, only once a files connection proved it or
/// the person approved the computer connected with it. Within each step below "approved",
/// computers share along the address tree (`ConnectionSource`, `AddressTreeShare`) as strangers do:
/// at most `maximumSessionsPerAddress` of one step from one address (those whose connections have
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
    /// Steps earned in this run kept at once: as many as the keys bound, far above the peer
    /// records that keep them for the next run.
    static constexpr std::size_t maximumEarned = StrangerShares::boundKeys;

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
    /// The person approved `computer` for something: it is approved, with the key its session
    /// stated, from now on.
    void approvedByPerson(const InstallationID& computer);
    /// A files connection of `proven.computer`'s session proved the key it holds.
    void keyProven(const ProvenComputerKey& proven);
    /// What a stored approval lets a computer do.
    enum class ApprovedFor : std::uint8_t { files, desktopControl };
    /// The keys the person approved for `what`, as the settings keep them now (from the start of
    /// the run on): a computer whose encrypted greeting states a key of any of them stands approved
    /// from that greeting, whatever its address holds.
    void keepApprovedKeys(ApprovedFor what, std::vector<PeerIdentityKey> keys);
    /// The step of `computer` on a connection that states `key` (none: it states none, or is plain).
    ComputerStanding standingOf(const InstallationID& computer, const std::optional<PeerIdentityKey>& key) const;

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
    /// The step of the computer of a kept session, on the key its session stated. Every rule that
    /// puts computers of a higher step first asks this.
    ComputerStanding standingOf(const InstallationID& computer) const;
    /// The key a connection states for the rules of standing: a sealed greeting's, else none.
    static std::optional<PeerIdentityKey> standingKeyOf(const RoutedConnection& connection);
    /// Makes room for `connection` of `computer`, of `step`, from `source`; false when it is
    /// refused. `knownLog`: the log of a known computer, which its refusal is written to (none: the
    /// refusal shares the crowd's line).
    bool makeRoomFor(const ConnectionID& connection, ComputerStanding step,
                     const std::optional<ConnectionSource>& source, const std::shared_ptr<LogSink>& knownLog);
    /// Makes room among the sessions of `step` from `address` (of `step` and below, from
    /// everywhere, when none) for `connection` of `step`, which comes from `from`; false when it is
    /// refused.
    bool giveWay(const ConnectionID& connection, const std::optional<ConnectionSource>& address, std::size_t count,
                 const std::optional<ConnectionSource>& from, ComputerStanding step,
                 const std::shared_ptr<LogSink>& knownLog);
    /// In a table full of streaming computers, the session of `step` that gives way to a newcomer
    /// of that step from `from` along the address tree, and the branch it was chosen in; none when
    /// the newcomer's branch holds its fair share (or it has no known address).
    std::optional<std::pair<InstallationID, ConnectionSource>>
    crowdingSourceMember(const std::optional<ConnectionSource>& from, ComputerStanding step);
    /// The session of the lowest step below `step` that gives way to a newcomer of `step` from
    /// `from`: of that step's busiest branch of the address tree, the longest connected; none when
    /// no session stands below `step`.
    std::optional<std::pair<InstallationID, ComputerStanding>>
    lowerStepMember(const std::optional<ConnectionSource>& from, ComputerStanding step);
    /// Whether a stranger's computer from `source` may be bound now, unbinding the stranger whose
    /// key gives way along the tree when the strangers' room is full; says why not when it may not.
    bool mayBindNewcomer(const std::optional<ConnectionSource>& source);
    /// The connection's computer is the person's: its lines keep keys of their own from now on.
    static void markPersons(const RoutedConnection& connection);
    /// `computer`, connected with `key`, reached `step` (approved: the person approved it; earned:
    /// its picture lasted): it stands there from now on on connections that state `key`, its lines
    /// its own, its session told, and its peer record says so. A computer stepped under another
    /// key keeps its step: only the person's approval lifts the computer connected now instead.
    /// `named`: the computer as its greeting named it, for a record made before its session.
    void raise(const InstallationID& computer, ComputerStanding step, const std::optional<PeerIdentityKey>& key,
               const std::optional<RememberedPeer>& named = std::nullopt);
    /// Saves the record of stepped `computer` with its step and key (the key as its binding when it
    /// binds for good, else as the key its standing holds on); the store keeps what it had.
    void saveSteppedRecord(const InstallationID& computer, std::optional<RememberedPeer> named = std::nullopt);
    /// Keeps the steps earned in this run bounded: the earliest earned without a session goes.
    void forgetEarnedBeyondBound();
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
    /// `key`: what the connection states, with which the person's yes approves it.
    asio::awaitable<bool> admits(const RememberedPeer& peer, const ConnectionID& connection,
                                 const std::optional<PeerIdentityKey>& key);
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
        /// Its stated key is bound while the session lives only (it was not proven or approved).
        bool bindsForTheSession = false;
        /// A files connection proved its stated key.
        bool keyProven = false;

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
    /// The steps computers reached above strangers, each with the key it holds on (none: on
    /// connections that state none) and whether that key binds for good. Bounded by the peer
    /// records, what the person approves in one run, and `maximumEarned`.
    struct Standing {
        ComputerStanding step = ComputerStanding::stranger;
        std::optional<PeerIdentityKey> key;
        bool keyBinds = false;
        /// When it was earned in this run, for the bound.
        std::uint64_t order = 0;
    };
    std::map<InstallationID, Standing> standings_;
    /// The keys of the person's stored approvals. A greeting only states a key, but an approval
    /// names exactly that key: the trust a stored standing key carries for the remembered step. It
    /// binds nothing and stores nothing until a files connection proves the key.
    /// One list for each `ApprovedFor`.
    std::array<std::vector<PeerIdentityKey>, 2> approvedKeys_;
    /// Whether any stored approval names `key`.
    bool isApprovedKey(const PeerIdentityKey& key) const;
    std::uint64_t earnedCount_ = 0;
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
