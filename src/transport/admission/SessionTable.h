#pragma once

#include "core/concurrency/LockedValue.h"
#include "transport/sealing/KeySchedule.h"
#include "wire/framing/SessionToken.h"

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
class SessionTable {
public:
    /// Far more computers than one display serves at once, while every session's data connections
    /// still fit well inside the process's descriptors.
    static constexpr std::size_t standardMaximumSessions = 32;

    struct Session {
        std::shared_ptr<SessionPeer> peer;
        /// Present only when the session's data connections are sealed: they join by proving it.
        std::optional<SessionSecret> secret;
    };

    explicit SessionTable(std::size_t maximumSessions = standardMaximumSessions)
        : maximumSessions_(maximumSessions), sessions_(Map{}) {}

    std::optional<Session> session(const wire::SessionToken& token);
    /// The session a data connection may attach to: the join's peer, or else the live session of
    /// the preamble's token when it holds no secret and the preamble has no security part.
    std::shared_ptr<SessionPeer> peer(const wire::ConnectionPreamble& joinedBy, const JoinChallenge* join);
    /// Whether `peer` was entered; a refused peer's control connection has been closed. A new token
    /// while `maximumSessions` are live is refused; replacing a live plain session is not.
    bool admit(const std::shared_ptr<SessionPeer>& peer, std::optional<SessionSecret> secret, LogSink& log);

    std::size_t count() const;
    std::size_t maximumSessions() const noexcept { return maximumSessions_; }

private:
    using Map = std::unordered_map<wire::SessionToken, Session>;
    std::size_t maximumSessions_;
    LockedValue<Map> sessions_;
};

} // namespace ov
