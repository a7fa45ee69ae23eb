#include "platform/memory/AllocatorHeapReturn.h"

#include <malloc.h>

namespace ov {

void AllocatorHeapReturn::returnFreeMemory() {
    // Zero padding: every free page of every arena goes back, not only the top of the main heap.
    ::malloc_trim(0);
}

} // namespace ov
