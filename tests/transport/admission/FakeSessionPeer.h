#pragma once

#include "transport/admission/SessionPeer.h"

#include <vector>

namespace ov::testing {

/// A session as the table and the vetting see it, with every close recorded; a computer that has
/// greeted unless a test says otherwise.
struct FakeSessionPeer final : SessionPeer {
    wire::SessionToken token;
    bool sealed = false;
    bool closed = false;
    bool greeted = true;
    std::optional<PeerIPAddress> address;
    bool filesAdmitted = false;
    std::optional<PeerIdentityKey> key;
    std::vector<ConnectionClosureCause> closes;

    FakeSessionPeer(wire::SessionToken token, bool sealed) : token(token), sealed(sealed) {}

    wire::SessionToken sessionToken() const override { return token; }
    bool isControlSealed() const override { return sealed; }
    bool isControlClosed() const override { return closed; }
    std::optional<PeerIPAddress> peerAddress() const override { return address; }
    std::optional<ConnectionSource> peerSource() const override {
        return address ? std::optional(ConnectionSource::of(*address)) : std::nullopt;
    }
    bool hasGreeted() const override { return greeted; }
    void closeControl(const ConnectionClosureCause& cause) override {
        closes.push_back(cause);
        closed = true;
    }
    bool admitsFilesConnection() const override { return filesAdmitted; }
    std::optional<PeerIdentityKey> filesKey() const override { return key; }
};

} // namespace ov::testing
