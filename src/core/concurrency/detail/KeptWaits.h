#pragma once

#include <asio/associated_executor.hpp>
#include <asio/execution/context.hpp>
#include <asio/execution_context.hpp>
#include <asio/query.hpp>

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace ov::detail {

/// Something that keeps the handlers of waiting operations itself, outside the execution context's
/// own queues (a queue's consumer, a task's waiters).
class WaitKeeper {
public:
    virtual ~WaitKeeper() = default;
    /// `context` shuts down: every wait kept here for it ends unrun, its handler destroyed.
    virtual void dropWaits(const asio::execution_context& context) = 0;

    /// Registers this keeper with the context of `handler`'s executor (once per keeper and context,
    /// however the contexts alternate) and answers that context, which the keeper notes with the
    /// handler. Call it before the handler is kept, without holding the keeper's own lock.
    /// `self` is this keeper, owned by a shared pointer.
    template <class Handler, class Self>
    const asio::execution_context* keptFor(const Handler& handler, Self& self);

    /// `context` has shut down: a context made later at the same address registers afresh.
    void forget(const asio::execution_context& context);

private:
    void registerWith(asio::execution_context& context, std::weak_ptr<WaitKeeper> self);

    /// The context registered last: the common case, one context, takes no lock.
    std::atomic<const void*> lastRegistered_{nullptr};
    std::mutex registrationMutex_;
    /// Every context this keeper is registered with that has not shut down.
    std::vector<const void*> registeredWith_;
};

/// The waits kept outside an execution context's queues, dropped as the context shuts down, the way
/// asio destroys its own pending operations then. A coroutine suspended in a queue that its own
/// frame keeps alive (a follower whose cancellation never ran, as its threads had stopped) is so
/// destroyed with the context instead of living on, unreachable, after it.
///
/// Promises: at shutdown each keeper still alive drops its waits, once; a keeper registered after
/// the shutdown is not called. Registration takes a lock and is made once per keeper and context.
class KeptWaits final : public asio::execution_context::service {
public:
    using key_type = KeptWaits;
    inline static asio::execution_context::id id;

    explicit KeptWaits(asio::execution_context& context) : asio::execution_context::service(context) {}

    /// Registers a keeper; false once the context has shut down, when it is not registered.
    bool add(std::weak_ptr<WaitKeeper> keeper);
    /// The keepers registered, some of which may have expired since.
    std::size_t registeredCount() const;

private:
    void shutdown() override;

    mutable std::mutex mutex_;
    std::vector<std::weak_ptr<WaitKeeper>> keepers_;
    std::size_t pruneAt_ = 16;
    bool isShutDown_ = false;
};

template <class Handler, class Self>
const asio::execution_context* WaitKeeper::keptFor(const Handler& handler, Self& self) {
    asio::execution_context& context = asio::query(asio::get_associated_executor(handler), asio::execution::context);
    if (lastRegistered_.load(std::memory_order_acquire) != &context) {
        registerWith(context, std::weak_ptr<WaitKeeper>(self.weak_from_this()));
    }
    return &context;
}

} // namespace ov::detail
