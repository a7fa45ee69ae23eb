#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/strand.hpp>

#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace ov {

/// The program's one I/O context, run by a small pool of threads ("ov-io-0", ...). The composition
/// root makes it; services get its executor and make strands on it (every actor owns one).
///
/// Promises: after `start()` the pool runs posted work until `stop()`, even while no work is
/// pending. `stop()` makes the threads return as soon as their current handler ends (work not yet
/// run is abandoned and destroyed with the context); `join()` waits for them, except for the calling
/// thread when that is one of the pool's, which the program's thread reaper joins once it has left
/// the context. Destruction stops and joins. Tasks and actors that use it must be gone before it is.
class IoRuntime {
public:
    explicit IoRuntime(unsigned threadCount = 2);
    IoRuntime(const IoRuntime&) = delete;
    IoRuntime& operator=(const IoRuntime&) = delete;
    ~IoRuntime();

    void start();
    void stop();
    void join();

    asio::any_io_executor executor() { return context_.get_executor(); }
    /// A new strand on the pool: handlers posted to it run one at a time, in order.
    asio::strand<asio::any_io_executor> makeStrand() { return asio::make_strand(executor()); }
    unsigned threadCount() const noexcept { return threadCount_; }

private:
    const unsigned threadCount_;
    asio::io_context context_;
    std::mutex mutex_;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> keepRunning_;
    std::vector<std::jthread> threads_;
};

} // namespace ov
