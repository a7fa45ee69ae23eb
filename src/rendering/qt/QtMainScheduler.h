#pragma once

#include "rendering/MainScheduler.h"

namespace ov::rendering {

/// The main thread as Qt's event loop: work items are queued to the application object, delays and
/// wakes are precise timers (whole milliseconds, rounded up, as Qt's timers count). Posting works
/// from any thread; the application object must exist.
class QtMainScheduler final : public MainScheduler {
public:
    void post(std::move_only_function<void()> work) override;
    void postAfter(TimeSpan after, std::move_only_function<void()> work) override;
    std::unique_ptr<RefreshWake> makeWake(std::function<void()> fired) override;
};

} // namespace ov::rendering
