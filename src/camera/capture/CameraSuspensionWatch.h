#pragma once

#include "camera/device/VideoDevice.h"

#include <functional>
#include <memory>
#include <thread>

namespace ov::camera {

/// Follows the chosen camera's privacy switch, capturing or not: a handle of its own on the device,
/// subscribed to the switch's control events with the current value asked for at once, read on a
/// thread of its own that says only that the switch may have changed; the caller reads the switch.
///
/// Promises: `changed` is called on the watch's thread, first for the value at the subscription,
/// then after each change, and never once the destructor has returned (it joins the thread).
class CameraSuspensionWatch {
public:
    /// None when the camera has no switch that raises events (it refuses the subscription).
    static std::unique_ptr<CameraSuspensionWatch> follow(std::unique_ptr<VideoDevice> device,
                                                         std::function<void()> changed);
    ~CameraSuspensionWatch();
    CameraSuspensionWatch(const CameraSuspensionWatch&) = delete;
    CameraSuspensionWatch& operator=(const CameraSuspensionWatch&) = delete;

    CameraSuspensionWatch(std::unique_ptr<VideoDevice> device, std::function<void()> changed);

private:
    void run(std::stop_token stop);

    std::unique_ptr<VideoDevice> device_;
    std::function<void()> changed_;
    std::jthread thread_;
};

} // namespace ov::camera
