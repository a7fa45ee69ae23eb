#pragma once

#include "platform/security/OwnerPresenceContext.h"
#include "platform/security/QueueExecutor.h"
#include "ports/security/OwnerPresence.h"

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/use_awaitable.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace ov {

/// Asks whether the owner is present and reuses a confirmation for a fixed window, so that a
/// series of protected operations asks once. All state lives on the session's own executor
/// ("app.orvane.owner-presence"); concurrent requests for one policy share one prompt, and a prompt
/// that ends after `invalidate()` never creates trust. The trust window always ends
/// `trustNanoseconds` after the first confirmation of the trust, asleep or not.
///
/// Contexts reply on their own threads; the session must outlive its prompts.
class OwnerPresenceSession {
public:
    using MakeContext = std::function<std::shared_ptr<OwnerPresenceContext>()>;
    using Now = std::function<std::uint64_t()>;

    static const std::uint64_t trustNanoseconds;

    /// This system's context (no check available) and a clock that counts time asleep.
    OwnerPresenceSession();
    OwnerPresenceSession(MakeContext makeContext, Now now);

    QueueExecutor& executor() noexcept { return executor_; }
    const MakeContext& makeContext() const noexcept { return makeContext_; }

    /// Ends the current context (and a prompt on it), starts a new one and drops the trust.
    asio::awaitable<void> invalidate();
    asio::awaitable<OwnerPresenceResult> confirm(OwnerPresencePolicy policy, std::string reason);

    /// Runs `body` with the session's context once the owner check `checking` asks for passes: at
    /// once with no policy or while trust covers it; after a prompt otherwise. `noLock` runs it
    /// without trust; `cancelled` returns none without running it.
    template <class T>
    asio::awaitable<std::optional<T>> run(std::function<std::optional<OwnerPresencePolicy>()> checking,
                                          std::function<std::string()> reason,
                                          std::function<T(OwnerPresenceContext&)> body) {
        return asio::co_spawn(
            executor_.executor(),
            [this, checking = std::move(checking), reason = std::move(reason),
             body = std::move(body)]() -> asio::awaitable<std::optional<T>> {
                while (true) {
                    const auto policy = checking();
                    if (!policy) {
                        co_return body(*context_);
                    }
                    if (isTrusted(*policy)) {
                        co_return body(*context_);
                    }
                    const auto result = co_await confirmHere(*policy, reason());
                    if (result == OwnerPresenceResult::cancelled) {
                        co_return std::nullopt;
                    }
                    if (result == OwnerPresenceResult::noLock) {
                        co_return body(*context_);
                    }
                }
            },
            asio::use_awaitable);
    }

private:
    struct Trust {
        std::uint64_t since = 0;
        std::set<OwnerPresencePolicy> policies;
    };
    struct Prompt;

    // These run on the executor only.
    asio::awaitable<OwnerPresenceResult> confirmHere(OwnerPresencePolicy policy, std::string reason);
    asio::awaitable<OwnerPresenceResult> wait(std::shared_ptr<Prompt> prompt);
    void settle(OwnerPresencePolicy policy, OwnerPresenceResult result, const std::shared_ptr<OwnerPresenceContext>& on);
    void expireTrust();
    bool isTrusted(OwnerPresencePolicy policy);
    void invalidateHere();

    MakeContext makeContext_;
    Now now_;
    /// Also kept by each prompt's reply, which comes on the context's own thread, maybe after an
    /// invalidation replaced it.
    std::shared_ptr<OwnerPresenceContext> context_;
    std::optional<Trust> trust_;
    /// Each also kept by its waiters and by the reply that completes it.
    std::map<OwnerPresencePolicy, std::shared_ptr<Prompt>> pending_;
    QueueExecutor executor_{"app.orvane.owner-presence"};
};

} // namespace ov
