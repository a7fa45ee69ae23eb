#pragma once

#include "application/handshake/AnnouncedStream.h"
#include "core/format/PeerCapabilities.h"
#include "wire/media/WireTileGrid.h"

#include <cstdint>
#include <optional>

namespace ov {

/// What the display last stated on one connection that it takes (format offers, BC7 offer,
/// stripes), and the largest tile raster it has ever offered there: the judge of the computer's
/// stream announcements. Tile limits never shrink on a connection, so a stream announced under
/// an older, larger offer is not refused while the computer catches up.
struct ConnectionOffers {
    std::optional<PeerCapabilities> capabilities;
    std::int64_t maximumStripes = 1;
    std::optional<wire::WireTileLimits> tileLimits;

    /// Records a statement; the stripes limit is at least 1.
    void record(const PeerCapabilities& stated, std::int64_t stripes);

    /// An offered format matches the encoding exactly, the stripes fit, and a tile layer's grid
    /// fits the tile limits in either orientation. Sizes and rates of the offers play no part.
    bool acceptsAnnouncement(const AnnouncedStream& stream) const noexcept;
    /// Why the display would refuse the stream, judging the offers' limits too; none when it would not.
    std::optional<StreamAnnouncementProblem> problem(const AnnouncedStream& stream) const noexcept;

    friend bool operator==(const ConnectionOffers&, const ConnectionOffers&) = default;
};

} // namespace ov

template <>
struct std::hash<ov::ConnectionOffers> {
    std::size_t operator()(const ov::ConnectionOffers& o) const noexcept {
        return ov::hashValues(o.capabilities, o.maximumStripes, o.tileLimits);
    }
};
