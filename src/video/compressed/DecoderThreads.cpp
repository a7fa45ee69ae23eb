#include "video/compressed/DecoderThreads.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace ov::video {

int usableDecoderThreads(int ceiling) noexcept {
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

} // namespace ov::video
