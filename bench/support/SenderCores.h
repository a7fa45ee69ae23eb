// The cores a road benchmark runs on: the last core of the process's set is the sending computer's,
// the others the display's, so that the sender never takes a turn from the road it measures.
#pragma once

#include <optional>

#include <sched.h>

namespace ov::bench {

struct Cores {
    cpu_set_t display;
    cpu_set_t sender;
    int displayCount = 0;

    /// None with fewer than three cores to split.
    static std::optional<Cores> split() {
        cpu_set_t all;
        if (sched_getaffinity(0, sizeof all, &all) != 0 || CPU_COUNT(&all) < 3) {
            return std::nullopt;
        }
        Cores cores{};
        CPU_ZERO(&cores.display);
        CPU_ZERO(&cores.sender);
        int last = -1;
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &all)) {
                last = cpu;
            }
        }
        for (int cpu = 0; cpu < last; ++cpu) {
            if (CPU_ISSET(cpu, &all)) {
                CPU_SET(cpu, &cores.display);
                ++cores.displayCount;
            }
        }
        CPU_SET(last, &cores.sender);
        return cores;
    }
};

inline void pinThisThread(const cpu_set_t& set) { sched_setaffinity(0, sizeof set, &set); }

} // namespace ov::bench
