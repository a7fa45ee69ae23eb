/*
 * Recycles encoded-frame buffers through a mutex-guarded idle list, with each buffer holding a
 * weak pointer to its pool so that `give` can find the way back or free the buffer.
 */
#include "video/encoder/EncodedBufferPool.h"

namespace ov::video {

std::shared_ptr<EncodedBufferPool> EncodedBufferPool::make() {
    // The constructor is private, so `std::make_shared` could not reach it.
    auto pool = std::shared_ptr<EncodedBufferPool>(new EncodedBufferPool());
    pool->idle_.reserve(keptBuffers);
    return pool;
}

EncodedBufferPool::~EncodedBufferPool() {
    // Buffers still out with a taker are not in this list; `give` frees them once their weak
    // pointer has expired.
    for (auto* buffer : idle_) {
        delete buffer;
    }
}

EncodedBufferPool::Buffer* EncodedBufferPool::take() {
    {
        const std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            auto* buffer = idle_.back();
            idle_.pop_back();
            buffer->bytes.clear();
            return buffer;
        }
    }
    auto* buffer = new Buffer;
    buffer->pool = weak_from_this();
    return buffer;
}

void EncodedBufferPool::give(Buffer* buffer) noexcept {
    if (buffer == nullptr) {
        return;
    }
    // The locked pointer keeps the pool alive during `keep`. If it is the last owner, the pool is
    // destroyed right after and frees the buffer it has just kept.
    if (const auto pool = buffer->pool.lock()) {
        pool->keep(buffer);
        return;
    }
    delete buffer;
}

void EncodedBufferPool::keep(Buffer* buffer) noexcept {
    {
        const std::lock_guard lock(mutex_);
        if (idle_.size() < keptBuffers) {
            idle_.push_back(buffer); // never reallocates: reserved for `keptBuffers`
            return;
        }
    }
    delete buffer;
}

std::size_t EncodedBufferPool::idleCount() const {
    const std::lock_guard lock(mutex_);
    return idle_.size();
}

} // namespace ov::video
