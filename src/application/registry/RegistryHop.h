#pragma once

#include "core/concurrency/Actor.h"
#include "core/concurrency/Task.h"

#include <asio/awaitable.hpp>
#include <asio/post.hpp>

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace ov {

/// How a part of the registry reaches the registry's strand from a task of its own: work runs
/// there only while the registry lives, and the registry is held until the work is done, so the
/// part (a member of the registry) may be touched from it. A copyable value; any thread may use it.
class RegistryHop {
public:
    RegistryHop(std::weak_ptr<void> registry, Actor::Strand strand)
        : registry_(std::move(registry)), strand_(std::move(strand)) {}

    /// The registry's strand, for tasks of the part that must run there from their start.
    const Actor::Strand& strand() const noexcept { return strand_; }
    /// The registry while it lives: work holding it may touch the part.
    std::shared_ptr<void> lock() const { return registry_.lock(); }

    /// Runs `work` on the strand and gives its result; `R{}` without running it once the registry
    /// has gone.
    template <class R, class F>
    asio::awaitable<R> run(F work) const {
        return runWhileAlive<R>(registry_, strand_, detail::AwaitableMaker<R>(std::move(work)));
    }
    /// Runs the plain function `work` on the strand and waits for it; nothing once the registry has
    /// gone.
    template <class F>
    asio::awaitable<void> call(F work) const {
        return run<void>(detail::CallAsAwaitable<void>{std::move(work)});
    }
    /// Runs `work` on the strand later, the registry held until then; nothing once it has gone.
    /// Returns at once.
    template <class F>
    void post(F work) const {
        if (auto held = registry_.lock()) {
            asio::post(strand_, [held = std::move(held), work = std::move(work)]() mutable { work(); });
        }
    }

private:
    template <class R>
    static asio::awaitable<R> runWhileAlive(std::weak_ptr<void> registry, Actor::Strand strand,
                                            detail::AwaitableMaker<R> work) {
        const auto held = registry.lock();
        if (!held) {
            if constexpr (std::is_void_v<R>) {
                co_return;
            } else {
                co_return R{};
            }
        }
        if constexpr (std::is_void_v<R>) {
            co_await detail::awaitOnStrand<R>(strand, std::move(work));
        } else {
            co_return co_await detail::awaitOnStrand<R>(strand, std::move(work));
        }
    }

    std::weak_ptr<void> registry_;
    Actor::Strand strand_;
};

} // namespace ov
