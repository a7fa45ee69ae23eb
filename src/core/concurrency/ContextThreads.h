#pragma once

#include <asio/execution/context.hpp>
#include <asio/execution_context.hpp>
#include <asio/query.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

namespace ov {

/// Threads that do blocking work for one execution context and hand their results back to it.
///
/// A detached thread that outlives its context would post into, or destroy a handler bound to, a
/// freed scheduler. Promises: every thread started here has ended before the context's pending work
/// is destroyed, because the context's shutdown joins them first; a result posted meanwhile is
/// queued and destroyed with the rest of the pending work. Shutdown sets every body's stop token,
/// then waits for the bodies, so a body must end within a bounded time once its token is set.
/// Threads that have ended are joined at the next start. Once the context has shut down, a body is
/// dropped without running.
///
/// Work that may hang where nothing can interrupt it (inside a library) starts `unwaited` instead:
/// its thread is the program's thread reaper's, and the context's shutdown, rather than waiting,
/// runs the work's `abandon`, which makes sure that the work's late end touches nothing of the
/// context.
class ContextThreads final : public asio::execution_context::service {
public:
    using key_type = ContextThreads;
    inline static asio::execution_context::id id;

    explicit ContextThreads(asio::execution_context& context) : asio::execution_context::service(context) {}
    ~ContextThreads() override { shutdown(); }

    /// Runs `body` on a new thread named `name` (at most 15 characters), bound to the context of
    /// `executor`.
    template <class Executor> static void start(const Executor& executor, const char* name, std::function<void()> body) {
        start(executor, name, [body = std::move(body)](std::stop_token) mutable { body(); });
    }
    /// The same for a body that stops early once its stop token is set (the context shuts down).
    template <class Executor>
    static void start(const Executor& executor, const char* name, std::function<void(std::stop_token)> body) {
        asio::use_service<ContextThreads>(asio::query(executor, asio::execution::context)).run(name, std::move(body));
    }

    /// Runs `body` on a thread of the program's thread reaper that the context does not wait for.
    /// If the body has not returned when the context shuts down, `abandon` runs then (once, before
    /// the context's pending work is destroyed); it must cut every path by which the body would
    /// later post to the context or touch a handler of it. Once the body has returned, `abandon`
    /// is dropped unrun. Once the context has shut down, neither runs.
    template <class Executor>
    static void startUnwaited(const Executor& executor, const char* name, std::function<void()> body,
                              std::function<void()> abandon) {
        asio::use_service<ContextThreads>(asio::query(executor, asio::execution::context))
            .runUnwaited(name, std::move(body), std::move(abandon));
    }

private:
    /// The abandon steps of the unwaited work still running; shared with its threads, which may
    /// outlive this service.
    struct Unwaited {
        std::mutex mutex;
        bool isShutDown = false;
        std::uint64_t lastID = 0;
        std::vector<std::pair<std::uint64_t, std::function<void()>>> abandons;
    };

    struct Running {
        std::jthread thread;
        std::shared_ptr<std::atomic<bool>> ended;
    };

    void run(const char* name, std::function<void(std::stop_token)> body);
    void runUnwaited(const char* name, std::function<void()> body, std::function<void()> abandon);
    void shutdown() override;

    std::mutex mutex_;
    std::vector<Running> threads_;
    bool isShutDown_ = false;
    const std::shared_ptr<Unwaited> unwaited_ = std::make_shared<Unwaited>();
};

} // namespace ov
