/*
 * Lists the video4linux nodes with their udev properties and watches for nodes being added or
 * removed. Listing is a fresh scan on each call and keeps nothing between calls. Following runs a
 * thread that sleeps in poll on the udev monitor and on an eventfd, which `stopFollowing` writes
 * to end it. The callback carries no details, so a caller learns what changed by listing again.
 */
#include "camera/device/UdevCameraDirectory.h"

#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstring>

namespace ov::camera {

// Owns the udev context, which may be null when udev could not be set up; `nodes` then finds
// nothing and `follow` returns false.
struct UdevCameraDirectory::Udev {
    udev* context = udev_new();
    ~Udev() {
        if (context) {
            udev_unref(context);
        }
    }
};

namespace {

// Copies the value, because libudev's text belongs to the device and goes when that is released. A
// missing property reads as empty.
std::string property(udev_device* device, const char* name) {
    const char* value = udev_device_get_property_value(device, name);
    return value ? value : "";
}

bool onFixedPort(udev_device* device) {
    // The parent is borrowed from `device` and is released with it, so it must not be unreferenced
    // here.
    udev_device* usb = udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device");
    if (!usb) {
        return false;
    }
    const char* removable = udev_device_get_sysattr_value(usb, "removable");
    return removable && std::strcmp(removable, "fixed") == 0;
}

} // namespace

UdevCameraDirectory::UdevCameraDirectory() : udev_(std::make_unique<Udev>()) {}

UdevCameraDirectory::~UdevCameraDirectory() { stopFollowing(); }

std::vector<CameraNodeFacts> UdevCameraDirectory::nodes() {
    std::vector<CameraNodeFacts> found;
    if (!udev_->context) {
        return found;
    }
    udev_enumerate* enumeration = udev_enumerate_new(udev_->context);
    if (!enumeration) {
        return found;
    }
    udev_enumerate_add_match_subsystem(enumeration, "video4linux");
    udev_enumerate_scan_devices(enumeration);
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumeration)) {
        udev_device* device = udev_device_new_from_syspath(udev_->context, udev_list_entry_get_name(entry));
        if (!device) {
            continue;
        }
        if (const char* node = udev_device_get_devnode(device)) {
            CameraNodeFacts facts;
            facts.node = node;
            // The bus stays unset rather than becoming an empty text, since
            // `CameraDeviceReading::facts` recognises a loopback device by having no bus.
            if (auto bus = property(device, "ID_BUS"); !bus.empty()) {
                facts.bus = std::move(bus);
            }
            facts.onFixedPort = onFixedPort(device);
            facts.vendor = property(device, "ID_VENDOR_FROM_DATABASE");
            if (facts.vendor.empty()) {
                facts.vendor = property(device, "ID_VENDOR");
            }
            facts.serial = property(device, "ID_SERIAL");
            found.push_back(std::move(facts));
        }
        udev_device_unref(device);
    }
    udev_enumerate_unref(enumeration);
    return found;
}

bool UdevCameraDirectory::follow(std::function<void()> changed) {
    // Ends an earlier following first, so that there is one thread at a time and its eventfd is
    // closed before `wakeup_` is replaced.
    stopFollowing();
    if (!udev_->context) {
        return false;
    }
    udev_monitor* monitor = udev_monitor_new_from_netlink(udev_->context, "udev");
    if (!monitor) {
        return false;
    }
    if (udev_monitor_filter_add_match_subsystem_devtype(monitor, "video4linux", nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor) < 0) {
        udev_monitor_unref(monitor);
        return false;
    }
    wakeup_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeup_ < 0) {
        udev_monitor_unref(monitor);
        return false;
    }
    // From here the thread owns the monitor and releases it on its way out; the failing paths
    // above release it themselves. The eventfd is captured by value but stays owned by this
    // object.
    monitor_ = std::jthread([monitor, wakeup = wakeup_, changed = std::move(changed)](std::stop_token stop) {
        pthread_setname_np(pthread_self(), "CameraMonitor");
        pollfd watched[2] = {{udev_monitor_get_fd(monitor), POLLIN, 0}, {wakeup, POLLIN, 0}};
        while (!stop.stop_requested()) {
            if (::poll(watched, 2, -1) < 0) {
                continue;
            }
            // Checked before the monitor is read, so a stop that arrives along with a device event
            // ends the thread without another callback.
            if (watched[1].revents || stop.stop_requested()) {
                break;
            }
            bool any = false;
            // Takes everything queued until the monitor has no more, so a burst of events leads to
            // one callback. Other actions, such as "change", are read but do not count.
            while (udev_device* device = udev_monitor_receive_device(monitor)) {
                const char* action = udev_device_get_action(device);
                any = any || (action && (std::strcmp(action, "add") == 0 || std::strcmp(action, "remove") == 0));
                udev_device_unref(device);
            }
            if (any) {
                changed();
            }
        }
        udev_monitor_unref(monitor);
    });
    return true;
}

void UdevCameraDirectory::stopFollowing() {
    if (monitor_.joinable()) {
        // The stop is requested before the eventfd is written, so the woken thread finds it set.
        // The request alone would not end a poll that has no timeout.
        monitor_.request_stop();
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wakeup_, &one, sizeof one);
        // The descriptor may be closed only after the join, as the thread still polls it until
        // then. For the same reason `changed` must not call this method: the thread would be
        // joining itself.
        monitor_.join();
    }
    monitor_ = {};
    if (wakeup_ >= 0) {
        ::close(wakeup_);
        // Marks the descriptor as closed, so a second call, such as the destructor's, does
        // nothing.
        wakeup_ = -1;
    }
}

} // namespace ov::camera
