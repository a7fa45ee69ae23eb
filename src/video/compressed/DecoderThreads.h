#pragma once

namespace ov::video {

/// How many threads a software decoder may use: the processors this process may run on (its CPU
/// affinity, which a pinned display or a container narrows), at least 1 and at most `ceiling`.
/// `std::thread::hardware_concurrency()` would count the whole machine and oversubscribe the
/// processors the process actually has.
int usableDecoderThreads(int ceiling) noexcept;

} // namespace ov::video
