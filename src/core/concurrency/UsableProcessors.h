#pragma once

#include <sched.h>

#include <algorithm>
#include <thread>

namespace ov {

/// How many threads work split across processors may use: the processors this process may run on
/// (its CPU affinity, which a pinned display or a container narrows), at least 1 and at most
/// `ceiling`. `std::thread::hardware_concurrency()` would count the whole machine and oversubscribe
/// the processors the process actually has.
inline int usableProcessors(int ceiling) noexcept {
    int usable = 0;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        usable = CPU_COUNT(&set);
    } else {
        // A machine with more processors than the fixed set holds: fall back to the whole machine.
        usable = static_cast<int>(std::thread::hardware_concurrency());
    }
    return std::clamp(usable, 1, std::max(ceiling, 1));
}

} // namespace ov
