#pragma once

#include "core/stream/RefreshGrid.h"
#include "rendering/refresh/RefreshSample.h"

#include <functional>

namespace ov::rendering {

/// Follows the refresh of the screen that shows a surface's window: writes a sample of each
/// refresh being prepared into the surface's timeline, ticks the surface's refresh handler while
/// the cursor asks for ticks, and runs only while pictures arrive or the cursor needs it. Main
/// thread only.
class RefreshMonitor {
public:
    virtual ~RefreshMonitor() = default;
    /// Called on the main thread at every refresh while the cursor demand is on.
    std::function<void(const RefreshTick&)> refreshHandler;
    virtual LatchEdge latchEdge() const = 0;
    virtual void frameDidArrive() = 0;
    /// A false demand answers true. A true demand answers whether ticks will come.
    virtual bool setCursorDemand(bool demand) = 0;
    virtual void screenMayHaveChanged() = 0;
    virtual void stop() = 0;
};

} // namespace ov::rendering
