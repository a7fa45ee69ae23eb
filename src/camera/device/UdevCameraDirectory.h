#pragma once

#include "camera/device/CameraDirectory.h"

#include <memory>
#include <thread>

namespace ov::camera {

/// The camera nodes as libudev lists them (subsystem "video4linux"), followed through a udev
/// monitor on a small thread of its own that only calls `changed`.
class UdevCameraDirectory final : public CameraDirectory {
public:
    UdevCameraDirectory();
    ~UdevCameraDirectory() override;
    UdevCameraDirectory(const UdevCameraDirectory&) = delete;
    UdevCameraDirectory& operator=(const UdevCameraDirectory&) = delete;

    std::vector<CameraNodeFacts> nodes() override;
    bool follow(std::function<void()> changed) override;
    void stopFollowing() override;

private:
    struct Udev;
    std::unique_ptr<Udev> udev_;
    std::jthread monitor_;
    int wakeup_ = -1;
};

} // namespace ov::camera
