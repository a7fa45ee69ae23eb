#pragma once

#include "camera/device/CameraDirectory.h"
#include "camera/device/VideoDevice.h"
#include "ports/system/PermissionPorts.h"

#include <memory>
#include <utility>

namespace ov::camera {

/// Whether this program may capture the camera, as Linux decides it: by the access rights on the
/// camera's device node (normally membership of the "video" group, or the seat's access list). Linux
/// shows no prompt, so a request answers at once with what the nodes allow; nothing is ever
/// undecided. Granted when no camera node is present: there is nothing to refuse, and the camera
/// source says there is no camera.
class DeviceNodeCameraPermission final : public CameraPermissionService {
public:
    DeviceNodeCameraPermission(std::unique_ptr<CameraDirectory> directory, std::unique_ptr<VideoDevices> devices)
        : directory_(std::move(directory)), devices_(std::move(devices)) {}
    /// Over udev's nodes and the kernel's access check.
    static std::shared_ptr<DeviceNodeCameraPermission> live();

    CameraPermission camera() override;
    asio::awaitable<CameraPermission> requestCamera() override { co_return camera(); }

private:
    std::unique_ptr<CameraDirectory> directory_;
    std::unique_ptr<VideoDevices> devices_;
};

} // namespace ov::camera
