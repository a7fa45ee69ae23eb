#pragma once

#include "ports/system/HeapReturn.h"

namespace ov {

/// The C library allocator's free memory, in every arena, handed back with `malloc_trim`.
class AllocatorHeapReturn final : public HeapReturn {
public:
    void returnFreeMemory() override;
};

} // namespace ov
