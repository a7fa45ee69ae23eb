/*
 * Streams pictures from a V4L2 capture device through memory-mapped buffers. `configure` settles
 * format and rate, `start` maps and queues the buffers and launches a thread, and `stop` undoes
 * this in reverse. The thread takes each filled buffer, converts it into a picture of its own,
 * gives the buffer back to the driver and then calls the sink. The raster and the counts are
 * shared with other threads under a mutex each; the format and the buffer list need none, because
 * they stay unchanged while the thread runs. The sink is called on the capture thread, so it must
 * not call `stop`, which joins that thread.
 */
#include "camera/capture/V4L2CameraStream.h"

#include <linux/videodev2.h>
#include <pthread.h>

#include <cerrno>
#include <cmath>

namespace ov::camera {

namespace {

// Bounds how late a stall is noticed when no buffer arrives. Stopping does not depend on it, since
// `stop` wakes the device.
constexpr std::chrono::milliseconds waitSlice{50};

} // namespace

V4L2CameraStream::V4L2CameraStream(std::unique_ptr<VideoDevice> device) : device_(std::move(device)) {}

V4L2CameraStream::~V4L2CameraStream() { stop(); }

int V4L2CameraStream::configure(const V4L2Format& format, double framesPerSecond) {
    // The capture thread reads the format fields without a lock, so they may not change under it.
    if (streaming_) {
        return failed("VIDIOC_S_FMT", EBUSY);
    }
    v4l2_format wanted{};
    wanted.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    wanted.fmt.pix.width = static_cast<__u32>(format.size.width);
    wanted.fmt.pix.height = static_cast<__u32>(format.size.height);
    wanted.fmt.pix.pixelformat = format.pixelFormat;
    wanted.fmt.pix.field = V4L2_FIELD_NONE;
    substituted_.reset();
    if (const int error = device_->control(VIDIOC_S_FMT, &wanted); error != 0) {
        return failed("VIDIOC_S_FMT", error);
    }
    // Drivers answer a format they cannot give with the nearest one they can: that is no match.
    if (wanted.fmt.pix.pixelformat != format.pixelFormat || wanted.fmt.pix.width != format.size.width ||
        wanted.fmt.pix.height != format.size.height) {
        // With no format held, `start` refuses until a later `configure` succeeds; the driver's
        // counter-offer is kept in `substituted_`.
        format_.reset();
        substituted_ = V4L2Format{wanted.fmt.pix.pixelformat, {wanted.fmt.pix.width, wanted.fmt.pix.height}, {}};
        return failed("VIDIOC_S_FMT", EINVAL);
    }
    bytesPerLine_ = wanted.fmt.pix.bytesperline;
    fullRange_ = wanted.fmt.pix.quantization == V4L2_QUANTIZATION_FULL_RANGE;

    v4l2_streamparm rate{};
    rate.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // The interval is a fraction of a second in thousandths, so that fractional rates survive:
    // 29.97 frames per second becomes 1000/29970. Rates below 1, and NaN through `fmax`, count as
    // 1.
    rate.parm.capture.timeperframe.numerator = 1000;
    rate.parm.capture.timeperframe.denominator =
        static_cast<__u32>(std::lround(std::fmax(framesPerSecond, 1.0) * 1000.0));
    const int rateError = device_->control(VIDIOC_S_PARM, &rate);
    // A driver without frame-interval control runs at its one rate.
    if (rateError != 0 && rateError != ENOTTY) {
        return failed("VIDIOC_S_PARM", rateError);
    }
    format_ = format;
    return 0;
}

int V4L2CameraStream::start(PixelSize raster, CameraStreamSink& sink) {
    // Ends any earlier run first, so a restart never meets buffers or a thread left over from it.
    stop();
    if (!format_) {
        return failed("VIDIOC_S_FMT", EINVAL);
    }
    setRaster(raster);
    v4l2_requestbuffers request{};
    request.count = bufferCount;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (const int error = device_->control(VIDIOC_REQBUFS, &request); error != 0) {
        return failed("VIDIOC_REQBUFS", error);
    }
    // The driver may grant a different number than was asked for, so the loop below goes by
    // `request.count`. With a single buffer the driver would have none to fill while the thread
    // holds it.
    if (request.count < 2) {
        releaseBuffers();
        return failed("VIDIOC_REQBUFS", ENOMEM);
    }
    for (std::uint32_t index = 0; index < request.count; ++index) {
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = index;
        // Follows the step in progress, so that the error reported names the call that failed.
        std::string_view call = "VIDIOC_QUERYBUF";
        int error = device_->control(VIDIOC_QUERYBUF, &buffer);
        if (error == 0) {
            call = "mmap";
            auto bytes = device_->map(buffer.length, buffer.m.offset, error);
            if (error == 0) {
                // Recorded before it is queued, so that `releaseBuffers` unmaps it too if queueing
                // fails. The list's order matches the driver's indices, which `takeBuffer` relies
                // on.
                buffers_.push_back({bytes});
                call = "VIDIOC_QBUF";
                error = device_->control(VIDIOC_QBUF, &buffer);
            }
        }
        if (error != 0) {
            releaseBuffers();
            return failed(call, error);
        }
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (const int error = device_->control(VIDIOC_STREAMON, &type); error != 0) {
        releaseBuffers();
        return failed("VIDIOC_STREAMON", error);
    }
    streaming_ = true;
    sink_ = &sink;
    // Started last, because `run` dereferences `sink_` at once and reads the buffers without a
    // lock. The sink must outlive the thread, that is, until `stop` returns.
    thread_ = std::jthread([this](std::stop_token stop) { run(std::move(stop)); });
    return 0;
}

void V4L2CameraStream::setRaster(PixelSize raster) {
    const std::lock_guard lock(rasterMutex_);
    raster_ = raster;
}

void V4L2CameraStream::stop() {
    // The thread is joined before anything is torn down, as it may be converting from a mapped
    // buffer. It may also have ended by itself after `streamEnded`; it is still joinable then, and
    // streaming is turned off and the buffers released only here.
    if (thread_.joinable()) {
        thread_.request_stop();
        device_->wake();
        thread_.join();
    }
    thread_ = {};
    sink_ = nullptr;
    if (streaming_) {
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        device_->control(VIDIOC_STREAMOFF, &type);
        streaming_ = false;
    }
    releaseBuffers();
}

void V4L2CameraStream::releaseBuffers() {
    const bool hadBuffers = !buffers_.empty();
    // Unmapping comes before the request for zero buffers, since a driver may refuse to free
    // buffers that are still mapped.
    for (auto& buffer : buffers_) {
        device_->unmap(buffer.bytes);
    }
    buffers_.clear();
    if (hadBuffers) {
        v4l2_requestbuffers none{};
        none.count = 0;
        none.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        none.memory = V4L2_MEMORY_MMAP;
        device_->control(VIDIOC_REQBUFS, &none);
    }
}

CameraStreamCounts V4L2CameraStream::counts() const {
    const std::lock_guard lock(countsMutex_);
    return counts_;
}

void V4L2CameraStream::run(std::stop_token stop) {
    pthread_setname_np(pthread_self(), "CameraCapture");
    auto& sink = *sink_;
    using Clock = std::chrono::steady_clock;
    // Counts from the start of the thread, so a camera that never delivers a first picture is
    // reported as stalled too.
    auto lastPicture = Clock::now();
    bool stalled = false;
    while (!stop.stop_requested()) {
        const auto readiness = device_->wait(waitSlice);
        // Checked again after the wait, so a wake-up from `stop` leads to no further sink call
        // from this round.
        if (stop.stop_requested()) {
            return;
        }
        switch (readiness) {
        case VideoDevice::Readiness::gone:
            sink.streamEnded(ENODEV, "poll");
            return;
        case VideoDevice::Readiness::buffer: {
            bool gotPicture = false;
            if (!takeBuffer(sink, gotPicture)) {
                return;
            }
            // Only a picture restarts the stall clock; buffers that are dropped, for whatever
            // reason, do not.
            if (gotPicture) {
                lastPicture = Clock::now();
                if (stalled) {
                    stalled = false;
                    sink.streamResumed();
                }
            }
            break;
        }
        case VideoDevice::Readiness::event: // the stream subscribes to none: the privacy switch has its own watch
        case VideoDevice::Readiness::timeout:
        case VideoDevice::Readiness::woken:
            break;
        }
        // `stalled` makes this one report per stall; the next picture clears it and reports the
        // resumption.
        if (!stalled && Clock::now() - lastPicture >= stallAfter) {
            stalled = true;
            sink.streamStalled();
        }
    }
}

bool V4L2CameraStream::takeBuffer(CameraStreamSink& sink, bool& gotPicture) {
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    if (const int error = device_->control(VIDIOC_DQBUF, &buffer); error != 0) {
        // Nothing was ready or the call was interrupted: not an error of the stream, so the loop
        // simply waits again.
        if (error == EAGAIN || error == EINTR) {
            return true;
        }
        sink.streamEnded(error, "VIDIOC_DQBUF");
        return false;
    }
    // The index comes from the driver and is checked before it selects a mapping.
    if (buffer.index >= buffers_.size()) {
        sink.streamEnded(EIO, "VIDIOC_DQBUF");
        return false;
    }
    const auto mapped = buffers_[buffer.index].bytes;
    CameraFrameConverter::Result result;
    // Points at the counter for the reason a frame was dropped; null means it was converted and
    // counts as delivered.
    std::int64_t CameraStreamCounts::*dropped = nullptr;
    if ((buffer.flags & V4L2_BUF_FLAG_ERROR) || buffer.bytesused == 0) {
        dropped = &CameraStreamCounts::empty;
    } else if (buffer.bytesused > mapped.size()) {
        // More bytes claimed than are mapped would make `mapped.first` reach past the buffer.
        dropped = &CameraStreamCounts::oversized;
    } else {
        PixelSize raster;
        {
            // Copied under the lock and used outside it, so `setRaster` never waits for a
            // conversion and takes effect with the next frame converted.
            const std::lock_guard lock(rasterMutex_);
            raster = raster_;
        }
        // MJPEG counts as full range whatever the driver reported. The last argument is how many
        // mapped bytes lie behind the used ones.
        const CameraBufferView view{format_->pixelFormat, format_->size, bytesPerLine_,
                                    fullRange_ || format_->pixelFormat == V4L2_PIX_FMT_MJPEG,
                                    mapped.first(buffer.bytesused), mapped.size() - buffer.bytesused};
        result = converter_.convert(view, raster);
        switch (result.outcome) {
        case CameraFrameConverter::Outcome::converted:
            break;
        case CameraFrameConverter::Outcome::truncated:
        case CameraFrameConverter::Outcome::unsupported:
            dropped = &CameraStreamCounts::truncated;
            break;
        case CameraFrameConverter::Outcome::corrupt:
            dropped = &CameraStreamCounts::corrupt;
            break;
        case CameraFrameConverter::Outcome::noPictureFree:
            dropped = &CameraStreamCounts::busy;
            break;
        }
    }
    {
        const std::lock_guard lock(countsMutex_);
        counts_.*(dropped ? dropped : &CameraStreamCounts::delivered) += 1;
    }
    std::optional<std::int64_t> presentation;
    // Only stamps from the monotonic clock are used; with other clocks the sink gets the picture
    // without a time. 12 s and 345678 µs give 12,345,678,000 ns, with `seconds` already holding
    // nanoseconds after the multiplication.
    if ((buffer.flags & V4L2_BUF_FLAG_TIMESTAMP_MASK) == V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC) {
        std::int64_t seconds = 0;
        std::int64_t nanoseconds = 0;
        // A stamp beyond the clock's range counts as none.
        if (buffer.timestamp.tv_usec >= 0 && buffer.timestamp.tv_usec < 1'000'000 &&
            !__builtin_mul_overflow(static_cast<std::int64_t>(buffer.timestamp.tv_sec), std::int64_t{1'000'000'000},
                                    &seconds) &&
            !__builtin_add_overflow(seconds, static_cast<std::int64_t>(buffer.timestamp.tv_usec) * 1'000, &nanoseconds)) {
            presentation = nanoseconds;
        }
    }
    // The picture is the converter's own: the device's buffer goes back before anyone sees it.
    if (const int error = device_->control(VIDIOC_QBUF, &buffer); error != 0) {
        sink.streamEnded(error, "VIDIOC_QBUF");
        return false;
    }
    if (result.picture) {
        gotPicture = true;
        sink.streamDidCapture(std::move(result.picture), presentation);
    }
    return true;
}

} // namespace ov::camera
