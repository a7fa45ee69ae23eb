#pragma once

#include "core/clipboard/ClipboardDigest.h"

#include <concepts>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>

namespace ov {

/// Keeps clipboard sharing from looping: ignores the application's own writes to the local
/// clipboard, never sends an item back to the peer it came from and never sends one peer the same
/// item twice. `PeerKey` names a peer; it needs equality and std::hash.
template <class PeerKey>
    requires std::equality_comparable<PeerKey>
class ClipboardEchoGuard {
public:
    /// The local clipboard's change count after the application's own latest write.
    std::optional<std::int64_t> ownWrite;

    /// Records an own write; the largest change count wins, so a late report of an older write
    /// cannot make a person's newer change look like the application's own.
    void wrote(std::int64_t changeCount) {
        if (!ownWrite || changeCount > *ownWrite) {
            ownWrite = changeCount;
        }
    }

    bool isOwnWrite(std::int64_t changeCount) const noexcept { return ownWrite && *ownWrite == changeCount; }

    /// Records what a peer sent, so that the same item is not sent back to it.
    void received(const ClipboardDigest& digest, const PeerKey& from) { digests_[from] = digest; }

    /// Whether to send an item to `peer`; records it as the peer's last item when it is to be sent.
    bool admits(const ClipboardDigest& digest, const PeerKey& peer, const std::optional<PeerKey>& origin) {
        if (origin && *origin == peer) {
            return false;
        }
        const auto known = digests_.find(peer);
        if (known != digests_.end() && known->second == digest) {
            return false;
        }
        digests_.insert_or_assign(peer, digest);
        return true;
    }

    /// Drops what is known about a peer that went away.
    void forget(const PeerKey& peer) { digests_.erase(peer); }

private:
    std::unordered_map<PeerKey, ClipboardDigest> digests_;
};

} // namespace ov
