#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ov {
class LogSink;
}

namespace ov::app {

/// Counts the owner changes of one X selection ("CLIPBOARD" or "PRIMARY") from the X server's
/// XFixes selection events, on an X connection and a thread of its own ("XFixesCounter"). Every
/// program that copies something takes the selection's ownership, so the count rises once per copy,
/// this program's own included.
///
/// Promises: `settled()` answers with the count after every ownership change the server made
/// before the call, so a caller that has just taken the selection sees its own change counted.
/// Answers are posted to the awaiting coroutine's executor, never run on the counter's thread; that
/// executor must outlive the counter.
class XFixesSelectionCounter {
public:
    /// None when there is no X display to reach or it lacks XFixes; says why in the log once.
    static std::unique_ptr<XFixesSelectionCounter> open(const std::string& selection, LogSink& log);
    ~XFixesSelectionCounter();
    XFixesSelectionCounter(const XFixesSelectionCounter&) = delete;
    XFixesSelectionCounter& operator=(const XFixesSelectionCounter&) = delete;

    /// The count as the counter thread last saw it.
    std::int64_t count() const noexcept { return count_.load(); }

    /// The count once the server has told of every change made before the call.
    asio::awaitable<std::int64_t> settled() {
        return asio::async_initiate<const asio::use_awaitable_t<>, void(std::int64_t)>(
            [this](auto handler) {
                auto executor = asio::get_associated_executor(handler);
                request([handler = std::move(handler), executor = std::move(executor)](std::int64_t count) mutable {
                    asio::post(executor, [handler = std::move(handler), count]() mutable { std::move(handler)(count); });
                });
            },
            asio::use_awaitable);
    }

    struct Connection;

private:
    using Answer = std::move_only_function<void(std::int64_t)>;

    explicit XFixesSelectionCounter(std::unique_ptr<Connection> connection);
    void request(Answer answer);
    void run();

    std::unique_ptr<Connection> connection_;
    std::atomic<std::int64_t> count_{0};
    std::mutex mutex_;
    std::vector<Answer> waiting_;
    bool stopping_ = false;
    std::jthread thread_;
};

} // namespace ov::app
