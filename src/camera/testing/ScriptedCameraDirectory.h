/*
 * Stands in for the system's camera directory in tests, handing out whatever list the test last
 * set. A mutex guards the list, the follower and the count, and the follower is called outside it.
 */
#pragma once

#include "camera/device/CameraDirectory.h"

#include <mutex>

namespace ov::camera::testing {

/// A camera list the test sets; `change` tells the follower as a udev event would.
class ScriptedCameraDirectory final : public CameraDirectory {
public:
    // Replaces the list silently; only change goes on to tell the follower.
    void setNodes(std::vector<CameraNodeFacts> nodes) {
        const std::lock_guard lock(mutex_);
        nodes_ = std::move(nodes);
    }
    /// Sets the list and tells the follower.
    void change(std::vector<CameraNodeFacts> nodes) {
        setNodes(std::move(nodes));
        std::function<void()> changed;
        {
            const std::lock_guard lock(mutex_);
            // Copied under the lock and called after its release: a follower that calls nodes()
            // from inside the callback would otherwise block on the mutex this thread already
            // holds.
            changed = changed_;
        }
        if (changed) {
            changed();
        }
    }
    std::vector<CameraNodeFacts> nodes() override {
        const std::lock_guard lock(mutex_);
        return nodes_;
    }
    // Keeps one follower, so a second call replaces the first.
    bool follow(std::function<void()> changed) override {
        const std::lock_guard lock(mutex_);
        changed_ = std::move(changed);
        ++follows_;
        return true;
    }
    void stopFollowing() override {
        const std::lock_guard lock(mutex_);
        changed_ = nullptr;
    }
    // Counts the calls to follow; stopFollowing does not lower it.
    int follows() const {
        const std::lock_guard lock(mutex_);
        return follows_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<CameraNodeFacts> nodes_;
    std::function<void()> changed_;
    int follows_ = 0;
};

} // namespace ov::camera::testing
