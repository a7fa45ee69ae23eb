#pragma once

#include <asio/execution/context.hpp>
#include <asio/execution_context.hpp>
#include <asio/query.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ov {

/// Threads that do blocking work for one execution context and hand their results back to it.
///
/// A detached thread that outlives its context would post into, or destroy a handler bound to, a
/// freed scheduler. Promises: every thread started here has ended before the context's pending work
/// is destroyed, because the context's shutdown joins them first; a result posted meanwhile is
/// queued and destroyed with the rest of the pending work. Shutdown waits for running bodies, so a
/// body must end on its own within a bounded time. Threads that have ended are joined at the next
/// start. Once the context has shut down, a body is dropped without running.
class ContextThreads final : public asio::execution_context::service {
public:
    using key_type = ContextThreads;
    inline static asio::execution_context::id id;

    explicit ContextThreads(asio::execution_context& context) : asio::execution_context::service(context) {}
    ~ContextThreads() override { shutdown(); }

    /// Runs `body` on a new thread named `name` (at most 15 characters), bound to the context of
    /// `executor`.
    template <class Executor> static void start(const Executor& executor, const char* name, std::function<void()> body) {
        asio::use_service<ContextThreads>(asio::query(executor, asio::execution::context)).run(name, std::move(body));
    }

private:
    struct Running {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> ended;
    };

    void run(const char* name, std::function<void()> body);
    void shutdown() override;

    std::mutex mutex_;
    std::vector<Running> threads_;
    bool isShutDown_ = false;
};

} // namespace ov
