/*
 * Lists the camera nodes and asks for each whether it may be opened, afresh at each call, so
 * changed rights or a new camera show in the next answer. One node that may be opened is enough,
 * even if others refuse.
 */
#include "camera/capture/DeviceNodeCameraPermission.h"

#include "camera/device/PosixVideoDevice.h"
#include "camera/device/UdevCameraDirectory.h"

namespace ov::camera {

std::shared_ptr<DeviceNodeCameraPermission> DeviceNodeCameraPermission::live() {
    return std::make_shared<DeviceNodeCameraPermission>(std::make_unique<UdevCameraDirectory>(),
                                                        std::make_unique<PosixVideoDevices>());
}

CameraPermission DeviceNodeCameraPermission::camera() {
    const auto nodes = directory_->nodes();
    if (nodes.empty()) {
        return CameraPermission::granted;
    }
    for (const auto& node : nodes) {
        if (devices_->mayOpen(node.node)) {
            return CameraPermission::granted;
        }
    }
    return CameraPermission::denied;
}

} // namespace ov::camera
