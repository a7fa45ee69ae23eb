#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>

namespace ov {

class PixelBuffer;

/// A leased picture buffer with up to two byte sections (for example an encoded picture in two
/// pieces). Its release action runs exactly once over the lease's life: at the first `release()`,
/// from whichever thread, or at destruction when nobody released it. Shared by reference between
/// stages; whoever last needs the bytes releases it as soon as it is done with them.
class FrameLease {
public:
    using Bytes = std::span<const std::uint8_t>;

    explicit FrameLease(std::shared_ptr<PixelBuffer> pixelBuffer)
        : FrameLease(std::move(pixelBuffer), {}, {}, [] {}) {}
    FrameLease(std::shared_ptr<PixelBuffer> pixelBuffer, Bytes firstSection, Bytes secondSection,
               std::move_only_function<void()> onRelease)
        : pixelBuffer_(std::move(pixelBuffer)), firstSection_(firstSection), secondSection_(secondSection),
          releaseAction_(std::move(onRelease)) {}

    FrameLease(const FrameLease&) = delete;
    FrameLease& operator=(const FrameLease&) = delete;
    /// Runs the release action unless it ran already, then drops the pixel buffer.
    ~FrameLease() { release(); }

    const std::shared_ptr<PixelBuffer>& pixelBuffer() const noexcept { return pixelBuffer_; }
    Bytes firstSection() const noexcept { return firstSection_; }
    Bytes secondSection() const noexcept { return secondSection_; }

    bool isReleased() const {
        const std::lock_guard lock(mutex_);
        return released_;
    }

    /// Runs the release action on the calling thread, outside the lock, if it has not run yet.
    void release() {
        std::move_only_function<void()> action;
        {
            const std::lock_guard lock(mutex_);
            if (released_) {
                return;
            }
            released_ = true;
            action = std::move(releaseAction_);
        }
        if (action) {
            action();
        }
    }

private:
    std::shared_ptr<PixelBuffer> pixelBuffer_;
    Bytes firstSection_;
    Bytes secondSection_;
    std::move_only_function<void()> releaseAction_;
    mutable std::mutex mutex_;
    bool released_ = false;
};

} // namespace ov
