/*
 * Waits on a V4L2 device for control events and turns them into two callbacks, one for a possible
 * change and one for the device's end. `follow` subscribes first and builds a watch only if that
 * succeeds; the constructor then starts the thread, which loops in `run` until it is stopped or
 * the device fails. Both callbacks run on that thread, so neither may destroy the watch: the
 * destructor would join its own thread.
 */
#include "camera/capture/CameraSuspensionWatch.h"

#include <linux/videodev2.h>
#include <pthread.h>

#include <cerrno>
#include <chrono>

namespace ov::camera {

std::unique_ptr<CameraSuspensionWatch> CameraSuspensionWatch::follow(std::unique_ptr<VideoDevice> device,
                                                                     std::function<void()> changed,
                                                                     std::function<void()> gone) {
    if (!device) {
        return nullptr;
    }
    v4l2_event_subscription privacy{};
    privacy.type = V4L2_EVENT_CTRL;
    privacy.id = V4L2_CID_PRIVACY;
    // The first event carries the value at the subscription: a change between the choice's reading
    // and the subscription is not missed.
    privacy.flags = V4L2_EVENT_SUB_FL_SEND_INITIAL;
    if (device->control(VIDIOC_SUBSCRIBE_EVENT, &privacy) != 0) {
        return nullptr;
    }
    return std::make_unique<CameraSuspensionWatch>(std::move(device), std::move(changed), std::move(gone));
}

CameraSuspensionWatch::CameraSuspensionWatch(std::unique_ptr<VideoDevice> device, std::function<void()> changed,
                                             std::function<void()> gone)
    : device_(std::move(device)), changed_(std::move(changed)), gone_(std::move(gone)),
      thread_([this](std::stop_token stop) { run(std::move(stop)); }) {}

CameraSuspensionWatch::~CameraSuspensionWatch() {
    // The stop request comes before the wake-up, so the woken loop finds it set and leaves; the
    // other way round it could go back to waiting for a whole slice.
    thread_.request_stop();
    device_->wake();
    thread_.join();
}

void CameraSuspensionWatch::end(const std::stop_token& stop) {
    // Set before the callback, so that `gone` already sees `hasEnded()` true. A watch being
    // destroyed reports nothing.
    hasEnded_ = true;
    if (gone_ && !stop.stop_requested()) {
        gone_();
    }
}

void CameraSuspensionWatch::run(std::stop_token stop) {
    pthread_setname_np(pthread_self(), "CameraSwitch");
    // The wait ends at once when woken; the slice only bounds a wake-up lost to a failing device.
    constexpr std::chrono::milliseconds waitSlice{1000};
    while (!stop.stop_requested()) {
        switch (device_->waitForEvent(waitSlice)) {
        case VideoDevice::Readiness::event: {
            bool controlChanged = false;
            v4l2_event event{};
            int read = 0;
            // Drains the whole queue, so several queued changes make one `changed` call. ENOENT is
            // how V4L2 says that no event is left, the normal way out of this loop.
            while ((read = device_->control(VIDIOC_DQEVENT, &event)) == 0) {
                controlChanged = controlChanged || event.type == V4L2_EVENT_CTRL;
                event = {};
            }
            if (controlChanged && !stop.stop_requested()) {
                changed_();
            }
            if (read != ENOENT) {
                end(stop); // no event can be read: the device went away
                return;
            }
            break;
        }
        case VideoDevice::Readiness::gone:
            end(stop);
            return;
        case VideoDevice::Readiness::buffer:
        case VideoDevice::Readiness::timeout:
        case VideoDevice::Readiness::woken:
            break;
        }
    }
}

} // namespace ov::camera
