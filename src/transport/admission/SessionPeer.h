#pragma once

#include "core/peer/ConnectionSource.h"
#include "core/wake/PeerIPAddress.h"
#include "ports/connection/ConnectionClosureCause.h"
#include "ports/identity/ConnectionIdentity.h"
#include "wire/framing/SessionToken.h"

#include <optional>

namespace ov {

/// What the session table and the vetting of join and files offers need of one live session: its
/// token, where it came from, whether its computer has greeted, whether its control connection is
/// sealed or closed, how to end it, and whether it takes a files connection for a given computer key. The channel display peer connection is the one
/// implementation the listener enters; tests give their own.
class SessionPeer {
public:
    virtual ~SessionPeer() = default;
    virtual wire::SessionToken sessionToken() const = 0;
    virtual bool isControlSealed() const = 0;
    virtual bool isControlClosed() const = 0;
    /// The host its control connection came from; none when it is not a host and port.
    virtual std::optional<PeerIPAddress> peerAddress() const = 0;
    /// The source its host counts as (see `ConnectionSource`); none when it has no address.
    virtual std::optional<ConnectionSource> peerSource() const = 0;
    /// Whether its computer has said who it is; until then the session holds a place it may lose.
    virtual bool hasGreeted() const = 0;
    /// Ends the session through its control connection; later calls do nothing.
    virtual void closeControl(const ConnectionClosureCause& cause) = 0;
    virtual bool admitsFilesConnection() const = 0;
    /// The computer key files offers of this session must carry; none declines them all.
    virtual std::optional<PeerIdentityKey> filesKey() const = 0;
};

} // namespace ov
