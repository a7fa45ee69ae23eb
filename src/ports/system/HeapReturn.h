#pragma once

namespace ov {

/// Gives the memory the allocator holds free back to the system. Sessions that end leave their
/// pictures' and decoders' memory in the allocator's per-thread arenas, which keep it for reuse;
/// a display that served many computers would otherwise stay as large as its busiest moment.
/// Callable from any thread; it may take a few milliseconds on a large heap.
class HeapReturn {
public:
    virtual ~HeapReturn() = default;
    virtual void returnFreeMemory() = 0;
};

/// Gives nothing back: the allocator keeps what it holds free.
class NoHeapReturn final : public HeapReturn {
public:
    void returnFreeMemory() override {}
};

} // namespace ov
