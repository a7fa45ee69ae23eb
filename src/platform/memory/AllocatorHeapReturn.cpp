#include "platform/memory/AllocatorHeapReturn.h"

#include <malloc.h>

namespace ov {

void AllocatorHeapReturn::returnFreeMemory() {
    // Zero padding: every free page of every arena goes back, not only the top of the main heap.
    ::malloc_trim(0);
}

void AllocatorHeapReturn::fixThresholds() noexcept {
    // Fixed at twice glibc's starting values; stating them at all turns off their rising.
    constexpr int threshold = 256 * 1024;
    ::mallopt(M_MMAP_THRESHOLD, threshold);
    ::mallopt(M_TRIM_THRESHOLD, threshold);
}

} // namespace ov
