#pragma once

#include "core/concurrency/LockedValue.h"
#include "core/peer/ConnectionSource.h"
#include "transport/sealing/KeySchedule.h"
#include "wire/framing/SessionToken.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>

namespace ov {

class LogSink;
class SessionPeer;
struct JoinChallenge;
namespace wire {
struct ConnectionPreamble;
}

/// The live sessions of the listener, by session token. Entries whose control connection closed
/// are dropped lazily, on lookup and on every admission. A newer control connection replaces a
/// live plain one; one carrying the token of a live sealed session is refused, so knowing a token
/// is never enough to take over a sealed session. At most `maximumSessions` live at once: each holds
/// descriptors and memory for its connections, and a proven connection costs a computer little.
///
/// A preamble is a few bytes, so a session whose computer has not greeted yet holds its place
/// only on loan, as sshd's MaxStartups sheds unauthenticated connections: one source
/// (`ConnectionSource`: the remote host, or its network; those without one count as one source)
/// holds at most `ungreetedPerSource` of them, a newcomer beyond that closing its own source's
/// oldest, and a newcomer to a full table closes
/// the oldest of the source that holds the most. Only a table full of greeted computers refuses a
/// newcomer, so a host that keeps opening connections it never greets on keeps no computer out.
class SessionTable {
public:
    /// Far more computers than one display serves at once, while every session's data connections
    /// still fit well inside the process's descriptors.
    static constexpr std::size_t standardMaximumSessions = 32;
    /// Above the few computers one host runs at once, each greeting within moments of its preamble.
    static constexpr std::size_t standardUngreetedPerSource = 8;

    struct Session {
        std::shared_ptr<SessionPeer> peer;
        /// Present only when the session's data connections are sealed: they join by proving it.
        std::optional<SessionSecret> secret;
    };

    explicit SessionTable(std::size_t maximumSessions = standardMaximumSessions,
                          std::size_t ungreetedPerSource = standardUngreetedPerSource);

    std::optional<Session> session(const wire::SessionToken& token);
    /// The session a data connection may attach to: the join's peer, or else the live session of
    /// the preamble's token when it holds no secret and the preamble has no security part.
    std::shared_ptr<SessionPeer> peer(const wire::ConnectionPreamble& joinedBy, const JoinChallenge* join);
    /// Whether `peer` was entered; a refused peer's control connection has been closed. A new token
    /// while `maximumSessions` greeted computers are live is refused; one that closes an ungreeted
    /// session to take its place, or replaces a live plain session, is not.
    bool admit(const std::shared_ptr<SessionPeer>& peer, std::optional<SessionSecret> secret, LogSink& log);

    std::size_t count() const;
    std::size_t maximumSessions() const noexcept { return maximumSessions_; }
    std::size_t ungreetedPerSource() const noexcept { return ungreetedPerSource_; }

private:
    struct Entry {
        Session session;
        /// The order of admission: the lowest has waited longest.
        std::uint64_t order = 0;
    };
    using Map = std::unordered_map<wire::SessionToken, Entry>;
    /// The source a peer counts against: its host, or none for all peers without one.
    using SessionSource = std::optional<ConnectionSource>;
    struct State {
        Map sessions;
        std::uint64_t nextOrder = 0;
        /// A session was closed to make room since a newcomer last found room without that: one
        /// line tells of a whole burst.
        bool isShedding = false;
    };

    /// What admitting a session decided, under the lock: what became of a live session of its
    /// token, and which ungreeted session gave way to it.
    struct Admission {
        enum class Old { none, plain, sealed, full };
        enum class Shed { none, ofItsSource, ofTheBusiestSource };
        Old old = Old::none;
        Shed shed = Shed::none;
        std::shared_ptr<SessionPeer> closed;
        SessionSource shedFrom;
        /// The first shed of a burst, which the log tells of.
        bool says = false;
    };
    Admission decide(State& state, const std::shared_ptr<SessionPeer>& peer, std::optional<SessionSecret> secret) const;
    /// The ungreeted session that gives way to a newcomer from `source`, if one must: the oldest of
    /// that source when it holds its most, else, when the table is full, the oldest of the source
    /// holding the most. `sessions.end()` when none must go, or none can (`shed` stays none).
    Map::iterator giveWay(Map& sessions, const SessionSource& source, Admission& made) const;
    /// Closes what the decision closes and says so; whether the newcomer was admitted.
    bool carryOut(const Admission& decision, const std::shared_ptr<SessionPeer>& peer, LogSink& log) const;

    std::size_t maximumSessions_;
    std::size_t ungreetedPerSource_;
    LockedValue<State> state_;
};

} // namespace ov
