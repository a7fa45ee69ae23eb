#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <thread>

namespace ov::testsupport {

/// The threads of this process that still run, as the kernel lists them (a thread that has ended
/// is gone from the list whether or not it was joined).
inline std::size_t liveThreads() {
    std::size_t count = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator task("/proc/self/task", error), end; !error && task != end;
         task.increment(error)) {
        ++count;
    }
    return count;
}

/// The live threads to compare later counts with. A sanitizer may start a helper thread of its own
/// along with the process's first thread, so one thread is started and joined before counting.
inline std::size_t threadBaseline() {
    std::thread([] {}).join();
    return liveThreads();
}

/// Waits until at most `count` threads run; the limit only guards against a hang (a thread that
/// never ends), so a test states no timing with it.
inline bool threadsComeDownTo(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (liveThreads() > count) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace ov::testsupport
