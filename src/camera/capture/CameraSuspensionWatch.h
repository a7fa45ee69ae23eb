#pragma once

#include "camera/device/VideoDevice.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace ov::camera {

/// Follows the chosen camera's privacy switch, capturing or not: a handle of its own on the device,
/// subscribed to the switch's control events with the current value asked for at once, read on a
/// thread of its own that says only that the switch may have changed; the caller reads the switch.
///
/// Promises: `changed` is called on the watch's thread, first for the value at the subscription,
/// then after each change, and never once the destructor has returned (it joins the thread). The
/// watch ends at the first error or hang-up of the device, or failed event read: its camera was
/// unplugged. It then calls `gone`, once, on its thread, and follows nothing more; a camera
/// plugged in again takes a new watch.
class CameraSuspensionWatch {
public:
    /// None when the camera has no switch that raises events (it refuses the subscription).
    static std::unique_ptr<CameraSuspensionWatch> follow(std::unique_ptr<VideoDevice> device,
                                                         std::function<void()> changed,
                                                         std::function<void()> gone = {});
    ~CameraSuspensionWatch();
    CameraSuspensionWatch(const CameraSuspensionWatch&) = delete;
    CameraSuspensionWatch& operator=(const CameraSuspensionWatch&) = delete;

    CameraSuspensionWatch(std::unique_ptr<VideoDevice> device, std::function<void()> changed,
                          std::function<void()> gone = {});

    /// Whether the device went away, so the watch follows nothing more.
    bool hasEnded() const noexcept { return hasEnded_.load(); }

private:
    void run(std::stop_token stop);
    void end(const std::stop_token& stop);

    std::unique_ptr<VideoDevice> device_;
    std::function<void()> changed_;
    std::function<void()> gone_;
    std::atomic<bool> hasEnded_{false};
    std::jthread thread_;
};

} // namespace ov::camera
