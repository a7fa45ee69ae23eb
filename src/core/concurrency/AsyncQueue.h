#pragma once

#include "core/concurrency/detail/KeptWaits.h"
#include "core/concurrency/detail/PendingCompletion.h"

#include <asio/async_result.hpp>
#include <asio/error.hpp>
#include <asio/use_awaitable.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

namespace ov {

/// How many values a queue keeps for its consumer while the consumer is not waiting. A value pushed
/// while the consumer waits goes straight to it, whatever the policy.
struct StreamBuffering {
    enum class Kind { unbounded, newest, oldest };

    Kind kind = Kind::unbounded;
    std::size_t limit = 0;

    static constexpr StreamBuffering unbounded() noexcept { return {}; }
    /// Keeps the newest `limit` values: a new value pushes out the oldest waiting one.
    static constexpr StreamBuffering bufferingNewest(std::size_t limit) noexcept { return {Kind::newest, limit}; }
    /// Keeps the oldest `limit` values: new values are dropped while `limit` are waiting.
    static constexpr StreamBuffering bufferingOldest(std::size_t limit) noexcept { return {Kind::oldest, limit}; }

    constexpr bool operator==(const StreamBuffering&) const noexcept = default;
};

/// What became of a pushed value.
enum class QueuePush {
    enqueued,       // kept (or handed to the waiting consumer)
    droppedOldest,  // kept, and the oldest waiting value was dropped to make room
    dropped,        // not kept: the queue was full and keeps its oldest values
    closed,         // not kept: the queue is closed or its consumer is gone
};

namespace detail {

template <class T>
class AsyncQueueCore final : public std::enable_shared_from_this<AsyncQueueCore<T>>, public WaitKeeper {
public:
    using Completion = PendingCompletion<std::error_code, std::optional<T>>;

    explicit AsyncQueueCore(StreamBuffering buffering) : buffering_(buffering) {}

    QueuePush push(T value) {
        std::unique_lock lock(mutex_);
        if (closed_) {
            return QueuePush::closed;
        }
        if (waiter_) {
            auto waiter = std::exchange(waiter_, Completion());
            lock.unlock();
            waiter(std::error_code(), std::optional<T>(std::move(value)));
            return QueuePush::enqueued;
        }
        switch (buffering_.kind) {
        case StreamBuffering::Kind::unbounded:
            buffer_.push_back(std::move(value));
            return QueuePush::enqueued;
        case StreamBuffering::Kind::newest:
            if (buffering_.limit == 0) {
                return QueuePush::dropped;
            }
            if (buffer_.size() >= buffering_.limit) {
                // Destroyed once the lock is released; a value's destructor may do anything.
                [[maybe_unused]] T oldest = std::move(buffer_.front());
                buffer_.pop_front();
                buffer_.push_back(std::move(value));
                lock.unlock();
                return QueuePush::droppedOldest;
            }
            buffer_.push_back(std::move(value));
            return QueuePush::enqueued;
        case StreamBuffering::Kind::oldest:
            if (buffer_.size() >= buffering_.limit) {
                return QueuePush::dropped;
            }
            buffer_.push_back(std::move(value));
            return QueuePush::enqueued;
        }
        return QueuePush::dropped;
    }

    /// No more values; the consumer still takes what is buffered, then sees the end.
    void close() { end(false); }

    /// The consumer is gone: buffered values are dropped and a pending wait is aborted.
    void terminate() { end(true); }

    void setOnTermination(std::move_only_function<void()> onTermination) {
        std::unique_lock lock(mutex_);
        if (!terminationRan_) {
            onTermination_ = std::move(onTermination);
            return;
        }
        lock.unlock();
        if (onTermination) {
            onTermination();
        }
    }

    bool isClosed() const {
        const std::lock_guard lock(mutex_);
        return closed_;
    }

    std::size_t bufferedCount() const {
        const std::lock_guard lock(mutex_);
        return buffer_.size();
    }

    template <class Handler>
    void startWait(Handler handler) {
        const std::uint64_t id = nextWaitID_.fetch_add(1, std::memory_order_relaxed) + 1;
        whenCancelled(handler, [weak = this->weak_from_this(), id] {
            if (auto self = weak.lock()) {
                self->cancelWait(id);
            }
        });
        const auto* context = this->keptFor(handler, *this);
        Completion completion(std::move(handler));
        std::unique_lock lock(mutex_);
        if (!buffer_.empty()) {
            std::optional<T> value(std::move(buffer_.front()));
            buffer_.pop_front();
            lock.unlock();
            completion(std::error_code(), std::move(value));
        } else if (closed_) {
            lock.unlock();
            completion(std::error_code(), std::nullopt);
        } else if (waiter_) {
            lock.unlock();
            completion(asio::error::already_started, std::nullopt);
        } else {
            waiter_ = std::move(completion);
            waitID_ = id;
            waiterContext_ = context;
        }
    }

    void dropWaits(const asio::execution_context& context) override {
        // Destroyed unrun once the lock is released: the consumer's frame may own this queue.
        Completion dropped;
        const std::lock_guard lock(mutex_);
        if (waiter_ && waiterContext_ == &context) {
            dropped = std::exchange(waiter_, Completion());
        }
    }

private:
    void cancelWait(std::uint64_t id) {
        std::unique_lock lock(mutex_);
        if (!waiter_ || waitID_ != id) {
            return;
        }
        auto waiter = std::exchange(waiter_, Completion());
        lock.unlock();
        waiter(asio::error::operation_aborted, std::nullopt);
    }

    void end(bool consumerGone) {
        std::deque<T> dropped;
        std::unique_lock lock(mutex_);
        closed_ = true;
        if (consumerGone) {
            dropped.swap(buffer_);
        }
        auto waiter = std::exchange(waiter_, Completion());
        std::move_only_function<void()> onTermination;
        if (!terminationRan_) {
            terminationRan_ = true;
            onTermination = std::exchange(onTermination_, nullptr);
        }
        lock.unlock();
        if (waiter) {
            waiter(consumerGone ? std::error_code(asio::error::operation_aborted) : std::error_code(), std::nullopt);
        }
        if (onTermination) {
            onTermination();
        }
    }

    const StreamBuffering buffering_;
    mutable std::mutex mutex_;
    std::deque<T> buffer_;
    bool closed_ = false;
    bool terminationRan_ = false;
    Completion waiter_;
    std::uint64_t waitID_ = 0;
    const asio::execution_context* waiterContext_ = nullptr;
    std::atomic<std::uint64_t> nextWaitID_{0};
    std::move_only_function<void()> onTermination_;
};

} // namespace detail

/// The project's mailbox and asynchronous stream: values pushed from any thread, taken in push order
/// by one consumer through an awaitable `next()`. Pushing never blocks; what is kept while the
/// consumer is busy follows the queue's `StreamBuffering`.
///
/// The queue object is the consuming end and owns the stream: destroying it (the consumer stopped or
/// its task was cancelled and unwound) ends the stream, drops what is buffered and runs the
/// termination callback. `feeder()` hands out feeding ends for producers. `close()` ends the stream
/// for producers: the consumer still receives every buffered value, then the end (`std::nullopt`).
/// The termination callback runs exactly once, at the first of `close()` or the consumer's end.
///
/// `next()` completes on the awaiting coroutine's own executor, never inline in a producer. A
/// cancelled `next()` completes with `operation_aborted` and loses no value; the queue stays open.
template <class T>
class AsyncQueue {
    using Core = detail::AsyncQueueCore<T>;

public:
    /// A producer's handle on a queue; copyable, usable from any thread, outlives nothing.
    class Feeder {
    public:
        Feeder() = default;

        QueuePush push(T value) const { return core_ ? core_->push(std::move(value)) : QueuePush::closed; }
        void close() const {
            if (core_) {
                core_->close();
            }
        }
        bool isClosed() const { return !core_ || core_->isClosed(); }
        /// Runs once when the stream ends for any reason; at once if it already ended.
        void onTermination(std::move_only_function<void()> callback) const {
            if (core_) {
                core_->setOnTermination(std::move(callback));
            }
        }

    private:
        friend class AsyncQueue;
        explicit Feeder(std::shared_ptr<Core> core) : core_(std::move(core)) {}
        std::shared_ptr<Core> core_;
    };

    explicit AsyncQueue(StreamBuffering buffering = StreamBuffering::unbounded())
        : core_(std::make_shared<Core>(buffering)) {}

    AsyncQueue(AsyncQueue&&) noexcept = default;
    AsyncQueue& operator=(AsyncQueue&& other) noexcept {
        if (this != &other) {
            release();
            core_ = std::move(other.core_);
        }
        return *this;
    }
    AsyncQueue(const AsyncQueue&) = delete;
    AsyncQueue& operator=(const AsyncQueue&) = delete;
    ~AsyncQueue() { release(); }

    Feeder feeder() const { return Feeder(core_); }

    QueuePush push(T value) const { return core_->push(std::move(value)); }
    void close() const { core_->close(); }
    bool isClosed() const { return core_->isClosed(); }
    std::size_t bufferedCount() const { return core_->bufferedCount(); }

    /// Waits for the next value; `std::nullopt` once the queue is closed and drained. Completion
    /// signature `void(std::error_code, std::optional<T>)`; one wait at a time.
    template <class Token = asio::use_awaitable_t<>>
    auto next(Token&& token = {}) {
        return asio::async_initiate<Token, void(std::error_code, std::optional<T>)>(
            [](auto handler, std::shared_ptr<Core> core) { core->startWait(std::move(handler)); }, token, core_);
    }

private:
    void release() {
        if (core_) {
            core_->terminate();
            core_.reset();
        }
    }

    std::shared_ptr<Core> core_;
};

} // namespace ov
