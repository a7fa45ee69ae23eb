/*
 * Bundles the measurements of one remote link into a plain value that can be compared and hashed,
 * with the path kind taken from the settings header.
 */
#pragma once

#include "core/common/HashCombine.h"
#include "core/session/RemoteDeviceSettings.h"
#include "core/time/BitRate.h"
#include "core/time/TimeSpan.h"

#include <optional>

namespace ov {

/// What the remote link layer measured about one link.
struct RemoteLinkFacts {
    RemotePathKind path = RemotePathKind::sameNetwork;
    // Empty is distinct from a ceiling of zero, both to readers and in equality.
    std::optional<BitRate> rateCeiling;
    BitRate deliveryRate;
    TimeSpan smoothedRoundTrip;
    TimeSpan roundTripVariance;
    double retransmittedShare = 0.0;
    TimeSpan backlogAge;

    // The retransmitted share is compared exactly as a double, so the slightest difference makes
    // two sets of facts unequal.
    friend bool operator==(const RemoteLinkFacts&, const RemoteLinkFacts&) = default;
};

} // namespace ov

template <>
struct std::hash<ov::RemoteLinkFacts> {
    std::size_t operator()(const ov::RemoteLinkFacts& f) const noexcept {
        return ov::hashValues(f.path, f.rateCeiling, f.deliveryRate, f.smoothedRoundTrip, f.roundTripVariance,
                              f.retransmittedShare, f.backlogAge);
    }
};
