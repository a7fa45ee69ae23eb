#pragma once

#include "camera/device/CameraDeviceRule.h"

#include <functional>
#include <vector>

namespace ov::camera {

/// The video device nodes of this machine and their comings and goings.
class CameraDirectory {
public:
    virtual ~CameraDirectory() = default;
    /// The video4linux nodes present now, in the system's order.
    virtual std::vector<CameraNodeFacts> nodes() = 0;
    /// From now on, `changed` is called (on any thread) whenever a node was added or removed. It
    /// must only note the change. False when changes cannot be followed here.
    virtual bool follow(std::function<void()> changed) = 0;
    /// No `changed` call starts after this returns.
    virtual void stopFollowing() = 0;
};

} // namespace ov::camera
