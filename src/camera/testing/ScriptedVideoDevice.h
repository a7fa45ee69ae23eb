#pragma once

#include "camera/device/V4L2DeviceReading.h"
#include "camera/device/VideoDevice.h"

#include <sys/time.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ov::camera::testing {

/// What a scripted camera offers and serves.
struct ScriptedCamera {
    std::string driver = "uvcvideo";
    std::string card = "Scripted Camera";
    std::string busInfo = "usb-0000:00:14.0-1";
    std::vector<V4L2Format> formats;
    /// The pictures served for each pixel format, in turn (raw ones of the format's size).
    std::map<std::uint32_t, std::vector<std::vector<std::uint8_t>>> frames;
    std::optional<bool> privacy;
    /// Every VIDIOC_S_FMT is answered with this format, listed or not, as a driver that lists
    /// formats it cannot give answers with the one it can.
    std::optional<V4L2Format> answersEverySetWith;
    /// Time between two filled buffers; zero serves one as soon as a buffer is queued.
    std::chrono::nanoseconds frameInterval{0};
};

/// One step of what the device does next, taken in order before the served pictures resume.
struct ScriptedStep {
    /// One buffer, with whatever the fields say differently from the next served picture.
    struct Buffer {
        std::optional<std::vector<std::uint8_t>> bytes;
        std::optional<std::uint32_t> bytesUsed; ///< 0, or beyond the buffer's length
        std::optional<std::int64_t> timestampNanoseconds;
        bool errorFlag = false;
    };
    /// No buffer for this long.
    struct Pause {
        std::chrono::milliseconds length;
    };
    /// Unplugged, in turn with the served pictures: see `unplug()`.
    struct Vanish {};
    /// The next dequeue fails with this errno (EIO).
    struct Fail {
        int error;
    };
    std::variant<Buffer, Pause, Vanish, Fail> value;
};

/// A camera that speaks the V4L2 streaming protocol through the device seam: capabilities, formats,
/// sizes and intervals, S_FMT/G_FMT, S_PARM, REQBUFS/QUERYBUF/QBUF/DQBUF over buffers it maps
/// itself, STREAMON/STREAMOFF, the privacy control and its events. It keeps a transcript of the
/// requests that change it ("S_FMT MJPG 640x360", "S_PARM 30", "REQBUFS 4", "STREAMON",
/// "STREAMOFF") and can be perturbed from any thread while a stream reads it.
class ScriptedVideoDevice final : public std::enable_shared_from_this<ScriptedVideoDevice> {
public:
    explicit ScriptedVideoDevice(ScriptedCamera camera);

    void add(ScriptedStep step);
    void vanish() { add({ScriptedStep::Vanish{}}); }
    /// Unplugged now, as the kernel unregisters the node: every handle's wait finds an event
    /// pending, an error and a hang-up, and every call (event reads too) fails with ENODEV.
    void unplug();
    /// Flips the privacy switch and raises a control event for every handle subscribed to it.
    void setPrivacy(bool closed);
    /// The open fails with this errno from now on (0: opens again).
    void failOpens(int error);
    /// The next `request` (VIDIOC_STREAMON, VIDIOC_REQBUFS, ...) of any handle fails with this
    /// errno, as a driver refuses it (uvcvideo's STREAMON gives ENOSPC when the USB bus has no
    /// bandwidth left), and changes nothing.
    void refuse(unsigned long request, int error);

    std::vector<std::string> transcript() const;
    std::int64_t buffersServed() const;
    bool isStreaming() const;
    int openCount() const;
    /// Event dequeues asked of any handle, answered or not.
    int eventReads() const;

    /// A handle on this device as one opened node.
    std::unique_ptr<VideoDevice> open(int& error);

    /// What belongs to one opened handle, as the kernel keeps it per file: its event
    /// subscription, the events queued for it, and its wake-up.
    struct Opener {
        bool subscribed = false;
        int pendingEvents = 0;
        bool woken = false;
    };

    // The handle's calls.
    int control(Opener& opener, unsigned long request, void* argument);
    std::span<std::uint8_t> map(std::size_t length, std::uint32_t offset, int& error);
    VideoDevice::Readiness wait(Opener& opener, std::chrono::milliseconds timeout);
    VideoDevice::Readiness waitForEvent(Opener& opener, std::chrono::milliseconds timeout);
    void wake(Opener& opener);

private:
    struct Buffer {
        std::vector<std::uint8_t> memory;
        bool queued = false;
        std::uint32_t used = 0;
        std::uint32_t flags = 0;
        timeval stamp{};
    };

    int controlLocked(Opener& opener, unsigned long request, void* argument);
    /// What poll(2) would answer for the handle now: a filled buffer only where `buffers` asks.
    short pollAnswer(const Opener& opener, bool buffers, std::chrono::steady_clock::time_point now) const;
    bool hasFormat(std::uint32_t pixelFormat, PixelSize size) const;
    void fill(Buffer& buffer);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    ScriptedCamera camera_;
    std::deque<ScriptedStep> steps_;
    std::vector<std::string> transcript_;
    std::vector<Buffer> buffers_;
    std::optional<V4L2Format> format_;
    std::size_t nextPicture_ = 0;
    std::int64_t served_ = 0;
    bool streaming_ = false;
    bool vanished_ = false;
    std::vector<std::weak_ptr<Opener>> openers_;
    int openError_ = 0;
    int opens_ = 0;
    int eventReads_ = 0;
    std::optional<int> failNext_;
    std::map<unsigned long, int> refusals_;
    std::chrono::steady_clock::time_point due_;
};

/// Video devices by node path, each a scripted camera; a node without one is not there (ENOENT).
class ScriptedVideoDevices final : public VideoDevices {
public:
    void add(const std::string& node, std::shared_ptr<ScriptedVideoDevice> device);
    void remove(const std::string& node);
    void denyAccess(const std::string& node, bool denied);

    std::unique_ptr<VideoDevice> open(const std::string& node, int& error) override;
    bool mayOpen(const std::string& node) const override;

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<ScriptedVideoDevice>> devices_;
    std::map<std::string, bool> denied_;
};

} // namespace ov::camera::testing
