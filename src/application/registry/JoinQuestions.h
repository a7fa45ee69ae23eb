#pragma once

#include "application/services/StateBroadcast.h"
#include "core/concurrency/AsyncQueue.h"
#include "core/concurrency/Task.h"
#include "core/identity/Identifier.h"
#include "core/peer/RememberedPeer.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace ov {

/// One computer installation waiting for the user to say whether it may join the display.
struct JoinQuestion {
    /// A connection of the computer waiting for the answer; its `answer` is pushed exactly once.
    struct Waiter {
        ConnectionID connection;
        AsyncQueue<bool>::Feeder answer;
    };

    RememberedPeer peer;
    std::optional<Waiter> waiter;
    /// Counts down the reconnect grace while no connection waits; empty while one does.
    Task<void> expiry;
};

/// The open join questions of a display that asks before a further computer joins, with the
/// computers the user declined and those accepted while none of their connections waited. A plain
/// value: its owner serialises access. Every waiter is answered exactly once, in the same step that
/// takes it off its question; the open questions are published in the order they were raised.
class JoinQuestions {
public:
    JoinQuestions() = default;
    JoinQuestions(const JoinQuestions&) = delete;
    JoinQuestions& operator=(const JoinQuestions&) = delete;

    /// The open questions' computers now, then each change.
    AsyncQueue<std::vector<RememberedPeer>> requests() { return requests_.stream(); }
    std::vector<RememberedPeer> open() const { return requests_.value(); }

    bool isDeclined(const InstallationID& installation) const { return declined_.contains(installation); }
    /// Consumes an acceptance given while none of the computer's connections waited.
    bool takeAcceptance(const InstallationID& installation) { return accepted_.erase(installation) > 0; }

    /// Raises the computer's question with `connection` waiting, or gives its open question this
    /// waiter: a grace counting down stops, and an earlier waiter is answered no.
    void hold(const RememberedPeer& peer, const ConnectionID& connection, AsyncQueue<bool>::Feeder answer);
    /// The user's answer for one computer; nothing without an open question of it.
    void answer(const InstallationID& installation, bool showing);
    /// Every open question gets the same answer; acceptances given before are forgotten.
    void answerAll(bool showing);
    /// Ends the computer's question with no and forgets its acceptance: it joins without asking.
    void forget(const InstallationID& installation);
    /// The connection went away: its waiter is answered no and the question waits out a grace,
    /// which `expiry` makes for the computer's installation. False when no question waited on it.
    bool withdraw(const ConnectionID& connection,
                  const std::function<Task<void>(const InstallationID&)>& expiry);
    /// The grace ended: the question goes unless a connection of the computer waits again.
    void dropUnheld(const InstallationID& installation);
    /// The last session retired: declined computers may ask again.
    void forgetDeclined() { declined_.clear(); }

private:
    std::optional<std::size_t> indexOf(const InstallationID& installation) const;
    void end(std::size_t index, bool showing);
    void publish();

    std::vector<JoinQuestion> questions_;
    std::set<InstallationID> declined_;
    std::set<InstallationID> accepted_;
    StateBroadcast<std::vector<RememberedPeer>> requests_{{}};
};

} // namespace ov
