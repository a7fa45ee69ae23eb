#pragma once

#include "application/services/PublishedSnapshot.h"

namespace ov {

/// The base of every facade: the one snapshot a screen is drawn from, and its changes. Facades are
/// used on the main thread; each keeps its snapshot in a `PublishedSnapshot`.
template <class Snapshot>
class SnapshotFacade {
public:
    using SnapshotType = Snapshot;

    virtual ~SnapshotFacade() = default;
    virtual const Snapshot& snapshot() const = 0;
    /// Never fails and never completes: the current snapshot on subscription, then every change.
    virtual SnapshotPublisher<Snapshot> snapshots() const = 0;
};

/// A facade of a screen, told when the screen becomes visible.
template <class Snapshot>
class ScreenFacade : public SnapshotFacade<Snapshot> {
public:
    virtual void appeared() = 0;
};

} // namespace ov
