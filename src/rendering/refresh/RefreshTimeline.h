#pragma once

#include "core/concurrency/LockedValue.h"
#include "core/stream/RefreshGrid.h"
#include "rendering/refresh/RefreshSample.h"

#include <optional>

namespace ov::rendering {

/// The two newest refresh samples of one surface's display, shared by its refresh monitor (which
/// may write from its own thread) and its refresh hand-off (which reads on the main thread). Each
/// operation is atomic with respect to the pair.
class RefreshTimeline {
public:
    RefreshTimeline() : samples_(Samples{}) {}

    void record(const RefreshSample& sample);
    /// Emptied when the monitor stops or the display changes, so that no grid is predicted from
    /// another display's refreshes.
    void forget();
    std::optional<MonotonicInstant> firstRefresh(MonotonicInstant after) const;
    /// A grid only from two samples whose periods agree within 2 % and whose newest lies at most
    /// `maximumAge` from the instant, on either side.
    std::optional<RefreshGrid> grid(MonotonicInstant at, TimeSpan maximumAge) const;

private:
    struct Samples {
        std::optional<RefreshSample> latest;
        std::optional<RefreshSample> previous;
    };
    LockedValue<Samples> samples_;
};

} // namespace ov::rendering
