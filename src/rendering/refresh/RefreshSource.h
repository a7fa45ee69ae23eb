#pragma once

#include <functional>
#include <memory>

namespace ov::rendering {

/// The platform's refresh facility behind a refresh monitor: at every refresh it gives the time
/// stamp of the refresh that has just happened and of the one being prepared, in seconds of the
/// monotonic clock. Made running; it can be paused, resumed and invalidated. Main thread only.
class RefreshSource {
public:
    struct Refresh {
        double timestamp = 0;
        double targetTimestamp = 0;
    };

    virtual ~RefreshSource() = default;
    virtual bool isPaused() const = 0;
    virtual void setPaused(bool paused) = 0;
    /// No refresh is delivered afterwards.
    virtual void invalidate() = 0;
};

/// Makes a running source that calls `onRefresh` on the main thread at every refresh; none when
/// the view is gone.
using RefreshSourceMaker = std::function<std::unique_ptr<RefreshSource>(std::function<void(RefreshSource::Refresh)> onRefresh)>;

} // namespace ov::rendering
