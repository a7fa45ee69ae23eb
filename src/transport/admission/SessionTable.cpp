/*
 * Live sessions sit in one map behind one lock, and admitting a newcomer runs in two steps. The
 * first, under the lock, drops closed entries, picks the outcome and already edits the map; the
 * second, after the lock is released, writes the log and closes whichever connection lost. Lookups
 * share that map and drop a closed entry they come across.
 */
#include "transport/admission/SessionTable.h"

#include "core/logging/LogSink.h"
#include "transport/admission/PreambleVetting.h"
#include "transport/admission/SessionPeer.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <utility>

namespace ov {

namespace {

/// An address as people write it: dotted IPv4, or IPv6 in eight hexadecimal groups.
std::string sessionSourceText(const std::optional<ConnectionSource>& source) {
    if (!source) {
        return "peers of no known address";
    }
    return source->text();
}

} // namespace

// A per-source limit of 0 is raised to 1, so the warning never names a limit of zero. The session
// maximum is taken as given: with 0 every newcomer is refused.
SessionTable::SessionTable(std::size_t maximumSessions, std::size_t ungreetedPerSource)
    : maximumSessions_(maximumSessions), ungreetedPerSource_(std::max<std::size_t>(ungreetedPerSource, 1)),
      state_(State{}) {}

std::optional<SessionTable::Session> SessionTable::session(const wire::SessionToken& token) {
    return state_.withLock([&](State& state) -> std::optional<Session> {
        const auto found = state.sessions.find(token);
        if (found == state.sessions.end()) {
            return std::nullopt;
        }
        // The map can still hold a session whose control connection has ended, so a hit counts
        // only after this check. The copy returned shares ownership of the peer, which may close
        // at any moment afterwards.
        if (found->second.session.peer->isControlClosed()) {
            state.sessions.erase(found);
            return std::nullopt;
        }
        return found->second.session;
    });
}

std::shared_ptr<SessionPeer> SessionTable::peer(const wire::ConnectionPreamble& joinedBy, const JoinChallenge* join) {
    if (join != nullptr) {
        return join->peer;
    }
    // Without a join, a session that holds a secret yields null, so its token alone attaches
    // nothing.
    const auto found = session(joinedBy.sessionToken);
    if (!found || found->secret || joinedBy.security) {
        return nullptr;
    }
    return found->peer;
}

bool SessionTable::admit(const std::shared_ptr<SessionPeer>& peer, std::optional<SessionSecret> secret, LogSink& log) {
    // Deciding and editing the map happen in one locked step, so two newcomers cannot both take
    // the last place.
    const Admission decision = state_.withLock([&](State& state) { return decide(state, peer, std::move(secret)); });
    return carryOut(decision, peer, log);
}

SessionTable::Admission SessionTable::decide(State& state, const std::shared_ptr<SessionPeer>& peer,
                                             std::optional<SessionSecret> secret) const {
    using Old = Admission::Old;
    Admission made;
    auto& sessions = state.sessions;
    // Must come before the token lookup and the size check: a dead session would otherwise block
    // its own token or use up a place.
    std::erase_if(sessions, [](const auto& entry) { return entry.second.session.peer->isControlClosed(); });
    const auto token = peer->sessionToken();
    if (const auto found = sessions.find(token); found != sessions.end()) {
        if (found->second.session.peer->isControlSealed()) {
            made.old = Old::sealed;
            return made;
        }
        // The newcomer takes over the old entry's slot, so the table does not grow and neither
        // limit is consulted. Its fresh order makes it the youngest.
        made.closed = std::exchange(found->second, Entry{Session{peer, std::move(secret)}, state.nextOrder++}).session.peer;
        made.old = Old::plain;
        return made;
    }
    const auto victim = giveWay(sessions, peer->peerSource(), made);
    if (made.old == Old::full) {
        return made;
    }
    if (victim != sessions.end()) {
        // The peer is taken out of the entry before the erase, which invalidates the iterator.
        made.closed = victim->second.session.peer;
        made.shedFrom = made.closed->peerSource();
        sessions.erase(victim);
        // The exchange returns the previous flag: the first shed finds false and speaks, later
        // ones find true and stay quiet until a newcomer finds room.
        made.says = !std::exchange(state.isShedding, true);
    } else {
        state.isShedding = false;
    }
    sessions.emplace(token, Entry{Session{peer, std::move(secret)}, state.nextOrder++});
    return made;
}

SessionTable::Map::iterator SessionTable::giveWay(Map& sessions, const SessionSource& source, Admission& made) const {
    // The sessions whose computer has not greeted, counted by source, with the oldest of each.
    std::map<SessionSource, std::pair<std::size_t, Map::iterator>> ungreeted;
    for (auto it = sessions.begin(); it != sessions.end(); ++it) {
        if (it->second.session.peer->hasGreeted()) {
            continue;
        }
        // A source's first session starts the count at 0 and is raised to 1 just below. Orders 5,
        // 2 and 7 from one source end as count 3 with order 2 as the oldest.
        auto [place, added] = ungreeted.try_emplace(it->second.session.peer->peerSource(), 0, it);
        ++place->second.first;
        if (it->second.order < place->second.second->second.order) {
            place->second.second = it;
        }
    }
    // Tested before the table size, so a source at its limit loses its own oldest even while
    // places are free. With a limit of 8, its ninth ungreeted session closes the first of the
    // eight.
    if (const auto own = ungreeted.find(source); own != ungreeted.end() && own->second.first >= ungreetedPerSource_) {
        made.shed = Admission::Shed::ofItsSource;
        return own->second.second;
    }
    if (sessions.size() < maximumSessions_) {
        return sessions.end();
    }
    // The source holding the most ungreeted sessions gives way; of equals, the one that has waited
    // longest.
    const auto busiest = std::ranges::max_element(ungreeted, [](const auto& a, const auto& b) {
        if (a.second.first != b.second.first) {
            return a.second.first < b.second.first;
        }
        // Reversed because the maximum is wanted and the lowest order has waited longest: at equal
        // counts, oldest orders 4 and 9 make the source with 4 give way.
        return a.second.second->second.order > b.second.second->second.order;
    });
    // No ungreeted session exists, so nobody can be displaced and the newcomer is refused.
    if (busiest == ungreeted.end()) {
        made.old = Admission::Old::full;
        return sessions.end();
    }
    made.shed = Admission::Shed::ofTheBusiestSource;
    return busiest->second.second;
}

bool SessionTable::carryOut(const Admission& decision, const std::shared_ptr<SessionPeer>& peer, LogSink& log) const {
    using Old = Admission::Old;
    switch (decision.old) {
        case Old::full:
            log.warning(LogCategory::transport,
                        fmt::format("Refused a control connection: this display already serves {} sessions, its most",
                                    maximumSessions_));
            peer->closeControl(ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::sessionEnded));
            return false;
        case Old::sealed:
            log.warning(LogCategory::transport, "Closed a control connection that carried the token of a live sealed session");
            peer->closeControl(ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::sessionEnded));
            return false;
        case Old::plain:
            log.info(LogCategory::transport, "A proven control connection replaced the live one of its session");
            // The table already holds the newcomer here, so lookups of the token no longer reach
            // the peer being closed.
            decision.closed->closeControl(ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::superseded));
            return true;
        case Old::none:
            break;
    }
    if (!decision.closed) {
        return true;
    }
    if (decision.says) {
        const auto from = sessionSourceText(decision.shedFrom);
        log.warning(LogCategory::transport,
                    decision.shed == Admission::Shed::ofItsSource
                        ? fmt::format("Closing control connections whose computer has not greeted: {} opens more "
                                      "than {} of them at once, its most",
                                      from, ungreetedPerSource_)
                        : fmt::format("Closing control connections whose computer has not greeted to make room: "
                                      "this display serves {} sessions, and {} holds the most of them",
                                      maximumSessions_, from));
    }
    // Runs for every shed session; only the log line is limited to the first of a burst.
    decision.closed->closeControl(ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::peerSilent));
    return true;
}

// May include sessions that have closed but were not yet dropped by a lookup or an admission.
std::size_t SessionTable::count() const {
    return state_.withLock([](const State& state) { return state.sessions.size(); });
}

} // namespace ov
