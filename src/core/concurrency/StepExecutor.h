#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/io_context.hpp>

#include <cstddef>

namespace ov {

/// An executor for tests that runs only when the test says so, on the test's own thread: work
/// posted to it waits until `runReady()`. Together with `VirtualClock` it makes asynchronous code
/// deterministic: post, step, check.
class StepExecutor {
public:
    StepExecutor() = default;
    StepExecutor(const StepExecutor&) = delete;
    StepExecutor& operator=(const StepExecutor&) = delete;

    asio::any_io_executor executor() { return context_.get_executor(); }
    asio::io_context& context() noexcept { return context_; }

    /// Runs every handler that is ready, including those that become ready meanwhile, and returns
    /// how many ran. Never waits.
    std::size_t runReady();

private:
    asio::io_context context_{1};
};

} // namespace ov
