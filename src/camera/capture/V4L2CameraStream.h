#pragma once

#include "camera/capture/CameraFrameConverter.h"
#include "camera/device/V4L2DeviceReading.h"
#include "camera/device/VideoDevice.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

namespace ov::camera {

/// Where a running stream hands what it finds; called on the stream's own thread.
class CameraStreamSink {
public:
    virtual ~CameraStreamSink() = default;
    /// A converted picture and the buffer's time stamp on the monotonic clock, when it has one.
    virtual void streamDidCapture(std::shared_ptr<CameraPicture> picture, std::optional<std::int64_t> presentation) = 0;
    /// No picture came for `V4L2CameraStream::stallAfter`.
    virtual void streamStalled() = 0;
    /// Pictures come again after a stall.
    virtual void streamResumed() = 0;
    /// The device failed mid-stream (ENODEV once unplugged, EIO, ...) in `call` ("VIDIOC_DQBUF",
    /// "poll" when the device went away); the thread has ended.
    virtual void streamEnded(int error, std::string_view call) = 0;
};

/// How many buffers a stream dropped, and why.
struct CameraStreamCounts {
    std::int64_t delivered = 0;
    std::int64_t empty = 0;     ///< used size 0, or the buffer marked in error
    std::int64_t oversized = 0; ///< used size beyond the buffer
    std::int64_t truncated = 0; ///< too short for its format, or a JPEG without its end
    std::int64_t corrupt = 0;   ///< a JPEG the decoder refused
    std::int64_t busy = 0;      ///< every picture still in use downstream
    bool operator==(const CameraStreamCounts&) const = default;
};

/// One opened camera streaming over V4L2 memory-mapped buffers: `configure` sets the format and
/// frame interval, `start` maps the buffers, turns streaming on and starts the thread that waits for
/// filled buffers, converts each into an NV12 picture of the raster and queues the buffer again at
/// once; `stop` ends the thread and streaming and unmaps the buffers.
///
/// Promises: a buffer is handed back to the device before the next one is read, whatever its
/// content; a buffer whose used size is 0 or beyond its length is dropped unread; the raster may
/// change while the stream runs (`setRaster`), taking effect from the next buffer; `stop` returns
/// only once the thread has ended, and no sink call comes after it.
class V4L2CameraStream {
public:
    static constexpr std::uint32_t bufferCount = 4;
    static constexpr std::chrono::milliseconds stallAfter{250};

    explicit V4L2CameraStream(std::unique_ptr<VideoDevice> device);
    ~V4L2CameraStream();
    V4L2CameraStream(const V4L2CameraStream&) = delete;
    V4L2CameraStream& operator=(const V4L2CameraStream&) = delete;

    VideoDevice& device() noexcept { return *device_; }
    /// The format in effect, once configured.
    const std::optional<V4L2Format>& format() const noexcept { return format_; }
    bool isRunning() const noexcept { return thread_.joinable(); }

    /// 0, or the errno: EBUSY while streaming, EINVAL when the device does not take the format.
    int configure(const V4L2Format& format, double framesPerSecond);
    /// 0, or the errno of the buffer set-up or of turning streaming on. `sink` outlives the
    /// capture it starts: it is called on the capture thread until `stop` (or the destructor).
    int start(PixelSize raster, CameraStreamSink& sink);
    /// The call behind the last error `configure` or `start` returned ("VIDIOC_S_FMT",
    /// "VIDIOC_STREAMON", "mmap"); a refusal of the stream's own is named after the call whose
    /// answer it refused.
    std::string_view failedCall() const noexcept { return failedCall_; }
    /// The format the driver answered the last `configure`'s VIDIOC_S_FMT with, when it was another
    /// than the one asked for (drivers answer with the nearest they can give); none otherwise.
    const std::optional<V4L2Format>& substitutedFormat() const noexcept { return substituted_; }
    void setRaster(PixelSize raster);
    void stop();

    CameraStreamCounts counts() const;

private:
    /// `error` from `call`, kept as the last failure.
    int failed(std::string_view call, int error) noexcept {
        failedCall_ = call;
        return error;
    }

    struct Mapped {
        std::span<std::uint8_t> bytes;
    };

    void run(std::stop_token stop);
    /// False when the device failed.
    bool takeBuffer(CameraStreamSink& sink, bool& gotPicture);
    void releaseBuffers();

    std::unique_ptr<VideoDevice> device_;
    std::optional<V4L2Format> format_;
    std::optional<V4L2Format> substituted_;
    std::string_view failedCall_;
    std::size_t bytesPerLine_ = 0;
    bool fullRange_ = false;
    std::vector<Mapped> buffers_;
    bool streaming_ = false;
    std::mutex rasterMutex_;
    PixelSize raster_;
    CameraStreamSink* sink_ = nullptr;
    CameraFrameConverter converter_;
    mutable std::mutex countsMutex_;
    CameraStreamCounts counts_;
    std::jthread thread_;
};

} // namespace ov::camera
