#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace ov::video {

/// Byte buffers for encoded frames, reused once the frame's lease lets its buffer go, so encoding
/// a steady stream allocates nothing per frame after the first few frames.
///
/// Promises: a taken buffer belongs to its taker until `give` hands it back; at most
/// `keptBuffers` idle buffers are kept (the rest are freed); buffers handed back after the pool is
/// gone are freed. Callable from any thread.
class EncodedBufferPool : public std::enable_shared_from_this<EncodedBufferPool> {
public:
    static constexpr std::size_t keptBuffers = 8;

    /// One pooled buffer; `bytes` keeps its capacity between uses.
    struct Buffer {
        std::vector<std::uint8_t> bytes;
        std::weak_ptr<EncodedBufferPool> pool;
    };

    static std::shared_ptr<EncodedBufferPool> make();
    ~EncodedBufferPool();
    EncodedBufferPool(const EncodedBufferPool&) = delete;
    EncodedBufferPool& operator=(const EncodedBufferPool&) = delete;

    /// An empty buffer, reused when one is idle.
    Buffer* take();
    /// Returns a buffer to its pool, or frees it when the pool is gone or full.
    static void give(Buffer* buffer) noexcept;

    std::size_t idleCount() const;

private:
    EncodedBufferPool() = default;
    void keep(Buffer* buffer) noexcept;

    mutable std::mutex mutex_;
    std::vector<Buffer*> idle_;
};

} // namespace ov::video
