#pragma once

#include "camera/device/VideoDevice.h"

namespace ov::camera {

/// The kernel's video device nodes: open(2) non-blocking, ioctl(2) retried on EINTR, mmap(2)
/// shared, and poll(2) on the node together with an eventfd that `wake` signals.
class PosixVideoDevices final : public VideoDevices {
public:
    std::unique_ptr<VideoDevice> open(const std::string& node, int& error) override;
    bool mayOpen(const std::string& node) const override;
};

} // namespace ov::camera
