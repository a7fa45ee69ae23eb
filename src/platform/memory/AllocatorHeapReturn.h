#pragma once

#include "ports/system/HeapReturn.h"

namespace ov {

/// The C library allocator's free memory, in every arena, handed back with `malloc_trim`.
class AllocatorHeapReturn final : public HeapReturn {
public:
    void returnFreeMemory() override;

    /// Fixes the allocator's thresholds for giving blocks their own mapping and for trimming, before
    /// any thread starts. Left to themselves they rise with every large block freed, and the free
    /// space then left at the top of a thread's arena is beyond `malloc_trim`'s reach: the memory of
    /// computers that left stayed resident.
    static void fixThresholds() noexcept;
};

} // namespace ov
