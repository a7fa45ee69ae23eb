#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace ov {

/// A serial executor over one labelled thread: every job runs there, one at a time, in the order
/// it was enqueued. For work that must run on a known queue (the owner-presence session, the
/// camera capture session). The thread is named after the label's last 15 characters. Destruction
/// abandons jobs not yet run and joins the thread.
class QueueExecutor {
public:
    explicit QueueExecutor(std::string label);
    ~QueueExecutor();
    QueueExecutor(const QueueExecutor&) = delete;
    QueueExecutor& operator=(const QueueExecutor&) = delete;

    const std::string& label() const noexcept { return label_; }
    asio::any_io_executor executor() { return context_.get_executor(); }
    void enqueue(std::function<void()> job);
    /// Whether the calling code runs on this executor's thread.
    bool isIsolated() const noexcept { return context_.get_executor().running_in_this_thread(); }

private:
    std::string label_;
    mutable asio::io_context context_{1};
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> keepRunning_;
    std::jthread thread_;
};

} // namespace ov
