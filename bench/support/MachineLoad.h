// Whether the machine was quiet or busy while a benchmark ran: the one-minute load average against
// the processors online, read from /proc/loadavg. A ratio measured on a busy machine counts other
// processes' turns in its wall time, so every benchmark that prints one says which it was.
#pragma once

#include <fmt/core.h>

#include <cstdio>
#include <string>

#include <unistd.h>

namespace ov::bench {

inline std::string machineLoad() {
    double load = -1;
    if (std::FILE* file = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(file, "%lf", &load) != 1) {
            load = -1;
        }
        std::fclose(file);
    }
    const long processors = ::sysconf(_SC_NPROCESSORS_ONLN);
    if (load < 0 || processors <= 0) {
        return "machine load unknown";
    }
    // Busy once other work keeps a quarter of the processors going.
    const bool busy = load > static_cast<double>(processors) / 4;
    return fmt::format("load average {:.2f} on {} processors: {}", load, processors, busy ? "busy" : "quiet");
}

} // namespace ov::bench
