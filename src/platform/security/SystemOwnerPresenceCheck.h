#pragma once

#include "platform/security/OwnerPresenceSession.h"
#include "ports/security/OwnerPresence.h"

namespace ov {

/// The owner-presence check and trust over a session. On this system every check answers that no
/// check is available (`noLock`).
class SystemOwnerPresenceCheck final : public OwnerPresenceCheck, public OwnerPresenceTrust {
public:
    explicit SystemOwnerPresenceCheck(OwnerPresenceSession& session) : session_(session) {}

    /// From a fresh context, not the session's own.
    OwnerPresenceMethod method() const override;
    asio::awaitable<OwnerPresenceResult> confirm(std::string reason) override;
    asio::awaitable<void> endTrust() override;

private:
    OwnerPresenceSession& session_;
};

} // namespace ov
