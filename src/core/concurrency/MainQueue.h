#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace ov {

/// The seam through which services reach the main (user-interface) thread without knowing the
/// toolkit. The application's implementation posts to the toolkit's event loop.
class MainQueue {
public:
    virtual ~MainQueue() = default;

    /// Runs `work` on the main thread after the work posted before it. Callable from any thread;
    /// never runs `work` inline.
    virtual void post(std::move_only_function<void()> work) = 0;
};

/// A main queue for tests: posted work waits until the test calls `pump()` on its own thread.
class ManualMainQueue final : public MainQueue {
public:
    void post(std::move_only_function<void()> work) override;

    /// Runs the posted work in order, including work posted meanwhile, until none is left; returns
    /// how many items ran.
    std::size_t pump();
    std::size_t pendingCount() const;

private:
    mutable std::mutex mutex_;
    std::deque<std::move_only_function<void()>> pending_;
};

} // namespace ov
