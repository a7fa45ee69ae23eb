/*
 * Keeps each NV12 picture in one block, the chroma plane right behind the luma with the same
 * stride, and recycles such blocks through a pool guarded by one mutex.
 */
#include "camera/capture/CameraPicture.h"

namespace ov::camera {

namespace {

std::int64_t even(std::int64_t side) { return side <= 0 ? 2 : side + (side & 1); }

} // namespace

// Each member is computed from those before it, so their declaration order matters: 1278x719
// becomes 1278x720, stride 1280, 921600 luma bytes and 1382400 in all.
CameraPicture::CameraPicture(PixelSize size)
    : size_{even(size.width), even(size.height)},
      stride_((static_cast<std::size_t>(size_.width) + rowAlignment - 1) / rowAlignment * rowAlignment),
      lumaBytes_(stride_ * static_cast<std::size_t>(size_.height)),
      bytes_(new std::uint8_t[lumaBytes_ + lumaBytes_ / 2]) {}

PixelBuffer::Plane CameraPicture::plane(std::size_t index) const {
    if (index == 0) {
        return {{bytes_.get(), lumaBytes_}, stride_};
    }
    if (index == 1) {
        return {{bytes_.get() + lumaBytes_, lumaBytes_ / 2}, stride_};
    }
    return {};
}

std::shared_ptr<CameraPicture> CameraPicturePool::take(PixelSize size) {
    const std::lock_guard lock(mutex_);
    if (size != size_) {
        pictures_.clear();
        size_ = size;
    }
    for (const auto& picture : pictures_) {
        // A count of 1 means the pool's own reference is the last; it cannot rise meanwhile, as
        // new references are handed out under this lock.
        if (picture.use_count() == 1) {
            return picture;
        }
    }
    if (pictures_.size() >= capacity_) {
        return nullptr;
    }
    pictures_.push_back(std::make_shared<CameraPicture>(size));
    return pictures_.back();
}

} // namespace ov::camera
