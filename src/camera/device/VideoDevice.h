#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace ov::camera {

/// The calls the capture makes of one opened video device node: its V4L2 controls, the mapping of
/// its buffers and the wait for a filled buffer. The real device forwards them to the kernel; the
/// tests' scripted device answers them itself, so the capture code above this seam is the same.
///
/// Promises of every implementation: `control` and `map` report failures as the errno they would
/// give, never by throwing; `wake` may be called from any thread and ends a `wait` in progress (or
/// the next one) at once.
class VideoDevice {
public:
    /// What a wait found.
    enum class Readiness {
        buffer,  ///< a filled buffer can be dequeued
        event,   ///< an event can be dequeued (a control changed, the source changed)
        timeout, ///< nothing within the time
        woken,   ///< `wake` was called
        gone,    ///< the device reports an error or hang-up: it was unplugged
    };

    virtual ~VideoDevice() = default;
    /// One V4L2 request (`VIDIOC_*`) with its argument; 0, or the errno of the failure.
    virtual int control(unsigned long request, void* argument) = 0;
    /// Maps `length` bytes of the device's buffer memory at `offset` for reading and writing; an
    /// empty span with `error` set on failure.
    virtual std::span<std::uint8_t> map(std::size_t length, std::uint32_t offset, int& error) = 0;
    virtual void unmap(std::span<std::uint8_t> mapping) = 0;
    /// Waits at most `timeout` for a filled buffer or an event (a buffer is reported first).
    virtual Readiness wait(std::chrono::milliseconds timeout) = 0;
    /// Waits at most `timeout` for an event only, on a handle that does not stream (asked for
    /// buffers, a device that does not stream reports an error at once).
    virtual Readiness waitForEvent(std::chrono::milliseconds timeout) = 0;
    virtual void wake() = 0;
};

/// Opens device nodes and says whether this user may.
class VideoDevices {
public:
    virtual ~VideoDevices() = default;
    /// The opened node, or none with `error` set (ENOENT, EACCES, EBUSY, ...).
    virtual std::unique_ptr<VideoDevice> open(const std::string& node, int& error) = 0;
    /// Whether this user may open the node for capture (read and write access); false for a node
    /// that is not there.
    virtual bool mayOpen(const std::string& node) const = 0;
};

} // namespace ov::camera
