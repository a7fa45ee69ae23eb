/*
 * Imitates a V4L2 capture device in memory, so that capture code can be tested without hardware.
 * Opening a device yields a Handle that forwards ioctl requests, mapping and waiting to the shared
 * ScriptedVideoDevice, together with an Opener holding that handle's own events and wake flag.
 * Callers follow the usual order of setting a format, requesting, mapping and queueing buffers,
 * then streaming. wait carries out the scripted steps that are not buffers, while dequeuing uses
 * up the buffer steps. One mutex guards the device state, and changes are announced through a
 * condition variable so that waiting threads look again. ScriptedVideoDevices maps node paths to
 * such devices.
 */
#include "camera/testing/ScriptedVideoDevice.h"

#include "camera/device/PosixVideoDevice.h"

#include <linux/videodev2.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace ov::camera::testing {

namespace {

// Gap between the offsets of neighbouring buffers. An offset is just a key for map to decode, not
// a position in one memory block; with at most 8 buffers the largest is 7 * 16777216 = 117440512,
// which fits 32 bits.
constexpr std::uint32_t offsetStep = 1u << 24;
// Room after the largest picture, as real drivers leave, so JPEGs are decoded in place.
constexpr std::size_t spare = 4096;

// One open of the device. It shares ownership of the device, so the device outlives its removal
// from the directory, and it is the lasting owner of the Opener, whose weak entry in the device
// expires with it.
class Handle final : public VideoDevice {
public:
    Handle(std::shared_ptr<ScriptedVideoDevice> device, std::shared_ptr<ScriptedVideoDevice::Opener> opener)
        : device_(std::move(device)), opener_(std::move(opener)) {}
    int control(unsigned long request, void* argument) override { return device_->control(*opener_, request, argument); }
    std::span<std::uint8_t> map(std::size_t length, std::uint32_t offset, int& error) override {
        return device_->map(length, offset, error);
    }
    // Nothing to release: the span points into a buffer the device owns, and that memory goes away
    // with the next VIDIOC_REQBUFS.
    void unmap(std::span<std::uint8_t>) override {}
    Readiness wait(std::chrono::milliseconds timeout) override { return device_->wait(*opener_, timeout); }
    Readiness waitForEvent(std::chrono::milliseconds timeout) override {
        return device_->waitForEvent(*opener_, timeout);
    }
    void wake() override { device_->wake(*opener_); }

private:
    std::shared_ptr<ScriptedVideoDevice> device_;
    std::shared_ptr<ScriptedVideoDevice::Opener> opener_;
};

// Cuts the text to leave room for a final zero, so a 16-byte field takes at most 15 characters.
// The size must be at least 1, or size - 1 would wrap around.
void copyText(__u8* into, std::size_t size, const std::string& text) {
    std::memset(into, 0, size);
    std::memcpy(into, text.data(), std::min(size - 1, text.size()));
}

std::string sizeText(std::uint32_t width, std::uint32_t height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

} // namespace

ScriptedVideoDevice::ScriptedVideoDevice(ScriptedCamera camera) : camera_(std::move(camera)) {}

void ScriptedVideoDevice::add(ScriptedStep step) {
    {
        const std::lock_guard lock(mutex_);
        steps_.push_back(std::move(step));
    }
    // Notified after the lock is released, so a woken thread does not run straight into a held
    // mutex. The other changes to the device follow the same pattern.
    changed_.notify_all();
}

void ScriptedVideoDevice::setPrivacy(bool closed) {
    {
        const std::lock_guard lock(mutex_);
        camera_.privacy = closed;
        // Events are counted per opener, as each handle reads its own. A call counts as an event
        // even if the state stays the same, and openers that never subscribed get none.
        for (const auto& weak : openers_) {
            if (const auto opener = weak.lock(); opener && opener->subscribed) {
                ++opener->pendingEvents;
            }
        }
    }
    changed_.notify_all();
}

// Holds for later opens until it is set again; 0 lets them succeed.
void ScriptedVideoDevice::failOpens(int error) {
    const std::lock_guard lock(mutex_);
    openError_ = error;
}

// Applies to the next such request only, as controlLocked removes the entry when it uses it. A
// second call for the same request before then replaces the error.
void ScriptedVideoDevice::refuse(unsigned long request, int error) {
    const std::lock_guard lock(mutex_);
    refusals_[request] = error;
}

std::vector<std::string> ScriptedVideoDevice::transcript() const {
    const std::lock_guard lock(mutex_);
    return transcript_;
}

std::int64_t ScriptedVideoDevice::buffersServed() const {
    const std::lock_guard lock(mutex_);
    return served_;
}

bool ScriptedVideoDevice::isStreaming() const {
    const std::lock_guard lock(mutex_);
    return streaming_;
}

int ScriptedVideoDevice::openCount() const {
    const std::lock_guard lock(mutex_);
    return opens_;
}

int ScriptedVideoDevice::eventReads() const {
    const std::lock_guard lock(mutex_);
    return eventReads_;
}

void ScriptedVideoDevice::unplug() {
    {
        const std::lock_guard lock(mutex_);
        // Nothing here clears this flag, so the device stays gone: from now on opens, requests and
        // mapping answer ENODEV.
        vanished_ = true;
        streaming_ = false;
    }
    changed_.notify_all();
}

// Answers as poll would on the real node. The caller must hold the mutex. With buffers false, only
// events and a vanished device count.
short ScriptedVideoDevice::pollAnswer(const Opener& opener, bool buffers,
                                      std::chrono::steady_clock::time_point now) const {
    if (vanished_) {
        return POLLPRI | POLLERR | POLLHUP;
    }
    short answer = opener.pendingEvents > 0 ? POLLPRI : 0;
    const bool queued = std::any_of(buffers_.begin(), buffers_.end(), [](const Buffer& b) { return b.queued; });
    // A pending failure makes the device readable even without a stream, because the caller learns
    // the error by dequeuing. A picture needs all three: a running stream, a queued buffer and the
    // due time reached.
    if (buffers && (failNext_ || (streaming_ && queued && now >= due_))) {
        answer |= POLLIN;
    }
    return answer;
}

std::unique_ptr<VideoDevice> ScriptedVideoDevice::open(int& error) {
    const std::lock_guard lock(mutex_);
    // A vanished device outranks a scripted open error.
    error = vanished_ ? ENODEV : openError_;
    if (error != 0) {
        return nullptr;
    }
    // Counts successful opens only, since refused ones have returned above.
    ++opens_;
    auto opener = std::make_shared<Opener>();
    // Closed handles leave expired entries behind; clearing them at each open keeps the list from
    // growing over many opens.
    std::erase_if(openers_, [](const std::weak_ptr<Opener>& weak) { return weak.expired(); });
    openers_.push_back(opener);
    // shared_from_this needs the device to be owned by a shared_ptr already, so it cannot be
    // opened when it lives on the stack.
    return std::make_unique<Handle>(shared_from_this(), std::move(opener));
}

bool ScriptedVideoDevice::hasFormat(std::uint32_t pixelFormat, PixelSize size) const {
    return std::any_of(camera_.formats.begin(), camera_.formats.end(),
                       [&](const V4L2Format& f) { return f.pixelFormat == pixelFormat && f.size == size; });
}

int ScriptedVideoDevice::control(Opener& opener, unsigned long request, void* argument) {
    int result = 0;
    {
        const std::lock_guard lock(mutex_);
        result = controlLocked(opener, request, argument);
    }
    // Notifies after each request, since queueing a buffer or starting the stream can make a wait
    // in another thread ready.
    changed_.notify_all();
    return result;
}

// One piece: a table of the requests a capture device answers, each case the whole of one request.
int ScriptedVideoDevice::controlLocked(Opener& opener, unsigned long request, void* argument) {
    // Counted ahead of the checks below, so reads that fail or find no event are included.
    if (request == VIDIOC_DQEVENT) {
        ++eventReads_;
    }
    if (vanished_) {
        return ENODEV;
    }
    // Comes before the request is handled, so a refused request changes nothing and leaves no line
    // in the transcript.
    if (const auto refused = refusals_.find(request); refused != refusals_.end()) {
        const int error = refused->second;
        refusals_.erase(refused);
        return error;
    }
    switch (request) {
    case VIDIOC_QUERYCAP: {
        auto& capability = *static_cast<v4l2_capability*>(argument);
        capability = {};
        copyText(capability.driver, sizeof capability.driver, camera_.driver);
        copyText(capability.card, sizeof capability.card, camera_.card);
        copyText(capability.bus_info, sizeof capability.bus_info, camera_.busInfo);
        // Both fields are filled because V4L2_CAP_DEVICE_CAPS tells the reader to trust
        // device_caps for this node.
        capability.device_caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
        capability.capabilities = capability.device_caps | V4L2_CAP_DEVICE_CAPS;
        return 0;
    }
    case VIDIOC_ENUM_FMT: {
        auto& description = *static_cast<v4l2_fmtdesc*>(argument);
        // Formats are stored per size, but this request lists each pixel format once, in order of
        // first appearance. With MJPEG 1920x1080, MJPEG 1280x720 and YUYV 640x480, index 0 is
        // MJPEG, 1 is YUYV and 2 ends the listing with EINVAL.
        std::vector<std::uint32_t> seen;
        for (const auto& format : camera_.formats) {
            if (std::find(seen.begin(), seen.end(), format.pixelFormat) == seen.end()) {
                seen.push_back(format.pixelFormat);
            }
        }
        if (description.type != V4L2_BUF_TYPE_VIDEO_CAPTURE || description.index >= seen.size()) {
            return EINVAL;
        }
        description.pixelformat = seen[description.index];
        return 0;
    }
    case VIDIOC_ENUM_FRAMESIZES: {
        auto& size = *static_cast<v4l2_frmsizeenum*>(argument);
        std::uint32_t index = 0;
        for (const auto& format : camera_.formats) {
            // The index advances only on formats of the wanted kind, because && skips the
            // increment otherwise. For YUYV, index 0 thus finds the first YUYV size even when
            // MJPEG entries come before it.
            if (format.pixelFormat == size.pixel_format && index++ == size.index) {
                size.type = V4L2_FRMSIZE_TYPE_DISCRETE;
                size.discrete.width = static_cast<__u32>(format.size.width);
                size.discrete.height = static_cast<__u32>(format.size.height);
                return 0;
            }
        }
        return EINVAL;
    }
    case VIDIOC_ENUM_FRAMEINTERVALS: {
        auto& interval = *static_cast<v4l2_frmivalenum*>(argument);
        for (const auto& format : camera_.formats) {
            if (format.pixelFormat == interval.pixel_format && format.size.width == interval.width &&
                format.size.height == interval.height) {
                if (interval.index >= format.rates.size()) {
                    return EINVAL;
                }
                interval.type = V4L2_FRMIVAL_TYPE_DISCRETE;
                // An interval is the inverse of a rate, in thousandths to keep fractions: 29.97
                // gives 29970.5 after rounding up by a half, cut to 1000/29970 of a second.
                interval.discrete.numerator = 1000;
                interval.discrete.denominator =
                    static_cast<__u32>(format.rates[interval.index].maximum * 1000.0 + 0.5);
                return 0;
            }
        }
        return EINVAL;
    }
    case VIDIOC_G_FMT:
    case VIDIOC_S_FMT: {
        auto& wanted = *static_cast<v4l2_format*>(argument);
        if (wanted.type != V4L2_BUF_TYPE_VIDEO_CAPTURE || camera_.formats.empty()) {
            return EINVAL;
        }
        if (request == VIDIOC_S_FMT) {
            // The format is fixed while buffers exist, as their size was chosen for it. To change
            // it, stop the stream and request 0 buffers first.
            if (streaming_ || !buffers_.empty()) {
                return EBUSY;
            }
            const PixelSize size{wanted.fmt.pix.width, wanted.fmt.pix.height};
            // Like a driver: what it cannot give becomes its first format.
            format_ = camera_.answersEverySetWith          ? *camera_.answersEverySetWith
                      : hasFormat(wanted.fmt.pix.pixelformat, size) ? V4L2Format{wanted.fmt.pix.pixelformat, size, {}}
                                                                     : camera_.formats.front();
            // Records the format granted, not the one asked for.
            transcript_.push_back("S_FMT " + V4L2DeviceReading::fourCCText(format_->pixelFormat) + " " +
                                  sizeText(static_cast<std::uint32_t>(format_->size.width),
                                           static_cast<std::uint32_t>(format_->size.height)));
        }
        // Before any VIDIOC_S_FMT the first format is reported, without being stored as chosen.
        const V4L2Format current = format_.value_or(camera_.formats.front());
        wanted.fmt.pix.pixelformat = current.pixelFormat;
        wanted.fmt.pix.width = static_cast<__u32>(current.size.width);
        wanted.fmt.pix.height = static_cast<__u32>(current.size.height);
        wanted.fmt.pix.field = V4L2_FIELD_NONE;
        // Compressed pictures have no fixed line length, hence 0. YUYV takes two bytes per pixel,
        // so 640 wide gives 1280; other formats count one byte per pixel.
        wanted.fmt.pix.bytesperline = current.pixelFormat == V4L2_PIX_FMT_MJPEG
                                          ? 0
                                          : static_cast<__u32>(current.size.width *
                                                               (current.pixelFormat == V4L2_PIX_FMT_YUYV ? 2 : 1));
        wanted.fmt.pix.quantization =
            current.pixelFormat == V4L2_PIX_FMT_MJPEG ? V4L2_QUANTIZATION_FULL_RANGE : V4L2_QUANTIZATION_LIM_RANGE;
        return 0;
    }
    case VIDIOC_S_PARM: {
        auto& rate = *static_cast<v4l2_streamparm*>(argument);
        const auto& frame = rate.parm.capture.timeperframe;
        // Refused because the division below would fail on it.
        if (frame.numerator == 0) {
            return EINVAL;
        }
        // Logs the rate rounded to the nearest whole number: 1001/30000 gives (30000 + 500) / 1001
        // = 30. The rate does not change the pace, which comes from the camera's frameInterval.
        transcript_.push_back("S_PARM " + std::to_string((frame.denominator + frame.numerator / 2) / frame.numerator));
        return 0;
    }
    case VIDIOC_REQBUFS: {
        auto& wanted = *static_cast<v4l2_requestbuffers*>(argument);
        if (streaming_) {
            return EBUSY;
        }
        // Logs the count asked for, before it is capped at 8. The old buffers go next, and with
        // them the memory behind any spans map gave out.
        transcript_.push_back("REQBUFS " + std::to_string(wanted.count));
        buffers_.clear();
        std::size_t largest = 0;
        if (format_) {
            for (const auto& picture : camera_.frames[format_->pixelFormat]) {
                largest = std::max(largest, picture.size());
            }
            // Room for two bytes per pixel even when the sample pictures are smaller: 640x480
            // needs 614400 bytes, and the spare brings the buffer to 618496.
            largest = std::max<std::size_t>(largest, static_cast<std::size_t>(format_->size.width * format_->size.height * 2));
        }
        wanted.count = std::min<std::uint32_t>(wanted.count, 8);
        for (std::uint32_t index = 0; index < wanted.count; ++index) {
            buffers_.push_back(Buffer{std::vector<std::uint8_t>(largest + spare), false, 0, 0, {}});
        }
        return 0;
    }
    case VIDIOC_QUERYBUF:
    case VIDIOC_QBUF: {
        auto& buffer = *static_cast<v4l2_buffer*>(argument);
        if (buffer.index >= buffers_.size()) {
            return EINVAL;
        }
        if (request == VIDIOC_QBUF) {
            // A buffer must be dequeued before it can be queued again.
            if (buffers_[buffer.index].queued) {
                return EINVAL;
            }
            buffers_[buffer.index].queued = true;
            return 0;
        }
        buffer.length = static_cast<__u32>(buffers_[buffer.index].memory.size());
        // map reverses this: index 2 becomes offset 33554432, which divides back to 2.
        buffer.m.offset = buffer.index * offsetStep;
        return 0;
    }
    case VIDIOC_DQBUF: {
        auto& buffer = *static_cast<v4l2_buffer*>(argument);
        // A scripted failure is handed out once, ahead of any picture and whether or not the
        // stream runs.
        if (failNext_) {
            const int error = *failNext_;
            failNext_.reset();
            return error;
        }
        // Takes the queued buffer with the lowest index, not the one queued longest ago, so
        // callers must go by the index returned.
        for (std::uint32_t index = 0; index < buffers_.size(); ++index) {
            auto& candidate = buffers_[index];
            if (!candidate.queued || !streaming_) {
                continue;
            }
            if (std::chrono::steady_clock::now() < due_) {
                // Too early for the next picture: answers at once, as a node opened non-blocking
                // does, and leaves the waiting to wait.
                return EAGAIN;
            }
            fill(candidate);
            candidate.queued = false;
            buffer.index = index;
            buffer.bytesused = candidate.used;
            buffer.flags = candidate.flags;
            buffer.timestamp = candidate.stamp;
            buffer.length = static_cast<__u32>(candidate.memory.size());
            ++served_;
            // Counted from this dequeue, not from the previous due time, so a slow reader gets no
            // burst of late pictures.
            due_ = std::chrono::steady_clock::now() + camera_.frameInterval;
            return 0;
        }
        return EAGAIN;
    }
    case VIDIOC_STREAMON:
        if (buffers_.empty()) {
            return EINVAL;
        }
        transcript_.push_back("STREAMON");
        streaming_ = true;
        // The first picture is due at once.
        due_ = std::chrono::steady_clock::now();
        return 0;
    case VIDIOC_STREAMOFF:
        transcript_.push_back("STREAMOFF");
        streaming_ = false;
        // Stopping takes all buffers back from the queue, so they must be queued again before the
        // next stream delivers anything.
        for (auto& buffer : buffers_) {
            buffer.queued = false;
        }
        return 0;
    case VIDIOC_G_CTRL: {
        auto& control = *static_cast<v4l2_control*>(argument);
        // A camera without a privacy setting answers as if the control did not exist; otherwise 1
        // means closed.
        if (control.id != V4L2_CID_PRIVACY || !camera_.privacy) {
            return EINVAL;
        }
        control.value = *camera_.privacy ? 1 : 0;
        return 0;
    }
    case VIDIOC_SUBSCRIBE_EVENT: {
        const auto& subscription = *static_cast<v4l2_event_subscription*>(argument);
        if (subscription.type != V4L2_EVENT_CTRL || subscription.id != V4L2_CID_PRIVACY || !camera_.privacy) {
            return EINVAL;
        }
        opener.subscribed = true;
        // The initial event lets a subscriber learn the starting state through the same path as
        // later changes.
        if ((subscription.flags & V4L2_EVENT_SUB_FL_SEND_INITIAL) != 0) {
            ++opener.pendingEvents;
        }
        return 0;
    }
    case VIDIOC_DQEVENT: {
        if (opener.pendingEvents == 0) {
            return ENOENT;
        }
        --opener.pendingEvents;
        // The event says only that the privacy control is concerned; the state itself is read with
        // VIDIOC_G_CTRL.
        auto& event = *static_cast<v4l2_event*>(argument);
        event = {};
        event.type = V4L2_EVENT_CTRL;
        event.id = V4L2_CID_PRIVACY;
        return 0;
    }
    default:
        return ENOTTY;
    }
}

// Fills one buffer from the script or, without a buffer step at the front, from the camera's
// sample pictures. The caller holds the mutex.
void ScriptedVideoDevice::fill(Buffer& buffer) {
    ScriptedStep::Buffer step;
    if (!steps_.empty()) {
        if (auto* scripted = std::get_if<ScriptedStep::Buffer>(&steps_.front().value)) {
            // Moved out before pop_front, which destroys the step it points into.
            step = std::move(*scripted);
            steps_.pop_front();
        }
    }
    std::vector<std::uint8_t> served;
    if (step.bytes) {
        served = std::move(*step.bytes);
    } else if (format_) {
        const auto& pictures = camera_.frames[format_->pixelFormat];
        if (!pictures.empty()) {
            // Goes round the samples: with three pictures the order is 0, 1, 2, 0. Scripted bytes
            // do not advance the counter.
            served = pictures[nextPicture_++ % pictures.size()];
        }
    }
    // Cuts a picture that is larger than the buffer rather than writing past its end.
    const std::size_t copied = std::min(served.size(), buffer.memory.size());
    std::memcpy(buffer.memory.data(), served.data(), copied);
    // A step may report a size other than the one copied, so that a test can show truncated or
    // oversized pictures to the reader.
    buffer.used = step.bytesUsed.value_or(static_cast<std::uint32_t>(copied));
    buffer.flags = V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC | (step.errorFlag ? V4L2_BUF_FLAG_ERROR : 0u);
    std::int64_t stamp = 0;
    if (step.timestampNanoseconds) {
        stamp = *step.timestampNanoseconds;
    } else {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        stamp = static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    }
    // Rounded towards minus infinity, so a negative stamp keeps its microseconds in range.
    std::int64_t seconds = stamp / 1'000'000'000;
    std::int64_t rest = stamp % 1'000'000'000;
    // Division rounds towards zero, so -1 ns gives 0 seconds and rest -1. The correction makes it
    // -1 second and 999999999 ns, stored as 999999 microseconds.
    if (rest < 0) {
        rest += 1'000'000'000;
        seconds -= 1;
    }
    buffer.stamp.tv_sec = static_cast<time_t>(seconds);
    buffer.stamp.tv_usec = static_cast<suseconds_t>(rest / 1000);
}

// Hands out the device's own memory, so what fill writes is visible through the span at once. The
// offset must be one that VIDIOC_QUERYBUF gave; a length shorter than the buffer is accepted.
std::span<std::uint8_t> ScriptedVideoDevice::map(std::size_t length, std::uint32_t offset, int& error) {
    const std::lock_guard lock(mutex_);
    const std::uint32_t index = offset / offsetStep;
    if (vanished_ || offset % offsetStep != 0 || index >= buffers_.size() || length > buffers_[index].memory.size()) {
        error = vanished_ ? ENODEV : EINVAL;
        return {};
    }
    error = 0;
    return {buffers_[index].memory.data(), length};
}

// Waits for an event, a wake or the device vanishing. Buffers are ignored and the script is not
// advanced, so it can run beside a thread that is capturing.
VideoDevice::Readiness ScriptedVideoDevice::waitForEvent(Opener& opener, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // Fixed once, so notifications that bring nothing for this opener do not extend the wait.
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (opener.woken) {
            // Cleared on use: one wake ends one wait. A wake sent before the wait begins is kept,
            // and several such wakes count as one.
            opener.woken = false;
            return VideoDevice::Readiness::woken;
        }
        if (const auto readiness = readinessOfPoll(pollAnswer(opener, false, std::chrono::steady_clock::now()))) {
            return *readiness;
        }
        if (changed_.wait_until(lock, until) == std::cv_status::timeout) {
            return VideoDevice::Readiness::timeout;
        }
    }
}

VideoDevice::Readiness ScriptedVideoDevice::wait(Opener& opener, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (opener.woken) {
            opener.woken = false;
            return VideoDevice::Readiness::woken;
        }
        // Steps that are no buffer take effect when they come up.
        while (!steps_.empty() && !std::holds_alternative<ScriptedStep::Buffer>(steps_.front().value)) {
            auto step = std::move(steps_.front());
            steps_.pop_front();
            if (std::holds_alternative<ScriptedStep::Vanish>(step.value)) {
                vanished_ = true;
                streaming_ = false;
            } else if (const auto* pause = std::get_if<ScriptedStep::Pause>(&step.value)) {
                // Adds to whichever is later, the due time or now: with a picture due in 10 ms, a
                // pause of 50 ms puts it at 60 ms, while an overdue one comes 50 ms from now.
                due_ = std::max(due_, std::chrono::steady_clock::now()) + pause->length;
            } else if (const auto* fail = std::get_if<ScriptedStep::Fail>(&step.value)) {
                failNext_ = fail->error;
            }
        }
        const auto now = std::chrono::steady_clock::now();
        if (const auto readiness = readinessOfPoll(pollAnswer(opener, true, now))) {
            return *readiness;
        }
        const bool queued = std::any_of(buffers_.begin(), buffers_.end(), [](const Buffer& b) { return b.queued; });
        // Tested after readiness, so a timeout of zero still reports a picture that is already
        // due.
        if (now >= until) {
            return VideoDevice::Readiness::timeout;
        }
        auto wakeAt = until;
        if (streaming_ && queued) {
            // Nobody notifies when a picture falls due, so the wait must end by itself then. With
            // a timeout of 1000 ms and a picture due in 33 ms, it sleeps 33 ms and looks again.
            wakeAt = std::min(wakeAt, due_);
        }
        changed_.wait_until(lock, wakeAt);
    }
}

void ScriptedVideoDevice::wake(Opener& opener) {
    {
        const std::lock_guard lock(mutex_);
        opener.woken = true;
    }
    changed_.notify_all();
}

void ScriptedVideoDevices::add(const std::string& node, std::shared_ptr<ScriptedVideoDevice> device) {
    const std::lock_guard lock(mutex_);
    devices_[node] = std::move(device);
}

void ScriptedVideoDevices::remove(const std::string& node) {
    // Only the path is forgotten: handles already open share the device and keep working. A denial
    // set for the node stays as well.
    const std::lock_guard lock(mutex_);
    devices_.erase(node);
}

void ScriptedVideoDevices::denyAccess(const std::string& node, bool denied) {
    const std::lock_guard lock(mutex_);
    denied_[node] = denied;
}

std::unique_ptr<VideoDevice> ScriptedVideoDevices::open(const std::string& node, int& error) {
    std::shared_ptr<ScriptedVideoDevice> device;
    {
        const std::lock_guard lock(mutex_);
        // Denial is tested before existence, so a denied path answers EACCES even when no device
        // is there. An unknown path gets a false entry, which changes nothing.
        if (denied_[node]) {
            error = EACCES;
            return nullptr;
        }
        const auto found = devices_.find(node);
        if (found == devices_.end()) {
            error = ENOENT;
            return nullptr;
        }
        // The shared pointer keeps the device alive after the lock is released, even if another
        // thread removes the node before the open below.
        device = found->second;
    }
    return device->open(error);
}

// Looks only at the path and its denial. A device that was unplugged or told to fail its opens
// still counts as openable here, and open reports the error.
bool ScriptedVideoDevices::mayOpen(const std::string& node) const {
    const std::lock_guard lock(mutex_);
    const auto found = denied_.find(node);
    return devices_.count(node) != 0 && (found == denied_.end() || !found->second);
}

} // namespace ov::camera::testing
