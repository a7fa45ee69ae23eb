#include "transport/admission/SessionTable.h"

#include "core/logging/LogSink.h"
#include "transport/admission/PreambleVetting.h"
#include "transport/admission/SessionPeer.h"

#include <fmt/format.h>

namespace ov {

std::optional<SessionTable::Session> SessionTable::session(const wire::SessionToken& token) {
    return sessions_.withLock([&](Map& sessions) -> std::optional<Session> {
        const auto found = sessions.find(token);
        if (found == sessions.end()) {
            return std::nullopt;
        }
        if (found->second.peer->isControlClosed()) {
            sessions.erase(found);
            return std::nullopt;
        }
        return found->second;
    });
}

std::shared_ptr<SessionPeer> SessionTable::peer(const wire::ConnectionPreamble& joinedBy, const JoinChallenge* join) {
    if (join != nullptr) {
        return join->peer;
    }
    const auto found = session(joinedBy.sessionToken);
    if (!found || found->secret || joinedBy.security) {
        return nullptr;
    }
    return found->peer;
}

bool SessionTable::admit(const std::shared_ptr<SessionPeer>& peer, std::optional<SessionSecret> secret, LogSink& log) {
    enum class Old { none, plain, sealed, full };
    std::shared_ptr<SessionPeer> replaced;
    const Old old = sessions_.withLock([&](Map& sessions) {
        std::erase_if(sessions, [](const auto& entry) { return entry.second.peer->isControlClosed(); });
        const auto token = peer->sessionToken();
        const auto found = sessions.find(token);
        if (found == sessions.end()) {
            if (sessions.size() >= maximumSessions_) {
                return Old::full;
            }
            sessions.emplace(token, Session{peer, std::move(secret)});
            return Old::none;
        }
        if (found->second.peer->isControlSealed()) {
            return Old::sealed;
        }
        replaced = std::exchange(found->second, Session{peer, std::move(secret)}).peer;
        return Old::plain;
    });
    switch (old) {
        case Old::full:
            log.warning(LogCategory::transport,
                        fmt::format("Refused a control connection: this display already serves {} sessions, its most",
                                    maximumSessions_));
            peer->closeControl(ConnectionClosureCause::closedByThisMac(ConnectionCloseReason::sessionEnded));
            return false;
        case Old::sealed:
            log.warning(LogCategory::transport, "Closed a control connection that carried the token of a live sealed session");
            peer->closeControl(ConnectionClosureCause::closedByThisMac(ConnectionCloseReason::sessionEnded));
            return false;
        case Old::plain:
            log.info(LogCategory::transport, "A proven control connection replaced the live one of its session");
            replaced->closeControl(ConnectionClosureCause::closedByThisMac(ConnectionCloseReason::superseded));
            return true;
        case Old::none:
            return true;
    }
    return true;
}

std::size_t SessionTable::count() const {
    return sessions_.withLock([](const Map& sessions) { return sessions.size(); });
}

} // namespace ov
