#pragma once

#include "camera/device/VideoDevice.h"

#include <optional>

namespace ov::camera {

/// What a video node's poll(2) answer says. Error and hang-up come first: a node whose camera was
/// unplugged is unregistered, and the kernel then answers "event pending, error and hang-up" (its
/// event reads fail with ENODEV), so reading "event pending" first would read events that never
/// come. Then a filled buffer, then an event; none of these: none.
std::optional<VideoDevice::Readiness> readinessOfPoll(short revents);

/// The kernel's video device nodes: open(2) non-blocking, ioctl(2) retried on EINTR, mmap(2)
/// shared, and poll(2) on the node together with an eventfd that `wake` signals.
class PosixVideoDevices final : public VideoDevices {
public:
    std::unique_ptr<VideoDevice> open(const std::string& node, int& error) override;
    bool mayOpen(const std::string& node) const override;
};

} // namespace ov::camera
