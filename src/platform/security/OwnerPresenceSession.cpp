/*
 * Runs owner checks on one executor thread, which is why the shared context, trust and pending
 * prompts need no lock. A request first looks for live trust, then for an open prompt of its
 * policy, and only then prompts itself. The context's reply is posted back to the executor, where
 * settle updates the trust before the waiters resume.
 */
#include "platform/security/OwnerPresenceSession.h"

#include "core/concurrency/detail/PendingCompletion.h"
#include "core/session/RemoteLimits.h"

#include <asio/async_result.hpp>
#include <asio/post.hpp>

#include <ctime>
#include <vector>

namespace ov {

/// One prompt in progress; everyone who asked for its policy meanwhile waits for its result.
struct OwnerPresenceSession::Prompt {
    std::optional<OwnerPresenceResult> result;
    std::vector<detail::PendingCompletion<OwnerPresenceResult>> waiters;

    // Stores the result first, so a later wait on this prompt returns at once. The list is emptied
    // before the waiters are called, so nothing they do can change the vector being walked.
    void complete(OwnerPresenceResult value) {
        result = value;
        for (auto& waiter : std::exchange(waiters, {})) {
            waiter(value);
        }
    }
};

const std::uint64_t OwnerPresenceSession::trustNanoseconds =
    static_cast<std::uint64_t>(RemoteLimits::ownerCheckReuse.nanoseconds());

namespace {

std::uint64_t bootTimeNanoseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000U + static_cast<std::uint64_t>(now.tv_nsec);
}

// A failure without an error, or with one of another origin, counts as cancelled. The distinction
// matters because run goes on after noLock but stops after cancelled.
OwnerPresenceResult resultOf(bool success, const std::optional<OwnerPresenceError>& error) {
    if (success) {
        return OwnerPresenceResult::confirmed;
    }
    return error && error->meansNoLock() ? OwnerPresenceResult::noLock : OwnerPresenceResult::cancelled;
}

} // namespace

OwnerPresenceSession::OwnerPresenceSession()
    : OwnerPresenceSession([] { return std::make_shared<LinuxOwnerPresenceContext>(); }, bootTimeNanoseconds) {}

OwnerPresenceSession::OwnerPresenceSession(MakeContext makeContext, Now now)
    : makeContext_(std::move(makeContext)), now_(std::move(now)), context_(makeContext_()) {}

asio::awaitable<void> OwnerPresenceSession::invalidate() {
    auto job = [this]() -> asio::awaitable<void> {
        invalidateHere();
        co_return;
    };
    co_await asio::co_spawn(executor_.executor(), std::move(job), asio::use_awaitable);
}

asio::awaitable<OwnerPresenceResult> OwnerPresenceSession::confirm(OwnerPresencePolicy policy, std::string reason) {
    return asio::co_spawn(
        executor_.executor(),
        [this, policy, reason = std::move(reason)]() mutable { return confirmHere(policy, std::move(reason)); },
        asio::use_awaitable);
}

asio::awaitable<OwnerPresenceResult> OwnerPresenceSession::confirmHere(OwnerPresencePolicy policy, std::string reason) {
    if (isTrusted(policy)) {
        co_return OwnerPresenceResult::confirmed;
    }
    // Joins the open prompt; the reason text of this later request is not shown.
    if (const auto found = pending_.find(policy); found != pending_.end()) {
        co_return co_await wait(found->second);
    }
    const auto capability = context_->canEvaluate(policy);
    if (!capability.canEvaluate) {
        co_return capability.error && capability.error->meansNoLock() ? OwnerPresenceResult::noLock
                                                                        : OwnerPresenceResult::cancelled;
    }
    auto prompt = std::make_shared<Prompt>();
    pending_[policy] = prompt;
    auto context = context_;
    // The reply may come on another thread, or even before evaluate returns, as with
    // LinuxOwnerPresenceContext. It therefore touches no session state itself and posts the work.
    context->evaluate(policy, reason, [this, policy, context, prompt](bool success, std::optional<OwnerPresenceError> error) {
        const auto result = resultOf(success, error);
        asio::post(executor_.executor(), [this, policy, context, prompt, result] {
            // Must come before complete: after a confirmation run loops back to isTrusted, and
            // without the trust in place it would prompt again.
            settle(policy, result, context);
            prompt->complete(result);
        });
    });
    co_return co_await wait(std::move(prompt));
}

asio::awaitable<OwnerPresenceResult> OwnerPresenceSession::wait(std::shared_ptr<Prompt> prompt) {
    co_return co_await asio::async_initiate<const asio::use_awaitable_t<>, void(OwnerPresenceResult)>(
        [](auto handler, std::shared_ptr<Prompt> prompt) {
            detail::PendingCompletion<OwnerPresenceResult> completion(std::move(handler));
            if (prompt->result) {
                completion(*prompt->result);
            } else {
                prompt->waiters.push_back(std::move(completion));
            }
        },
        asio::use_awaitable, std::move(prompt));
}

void OwnerPresenceSession::settle(OwnerPresencePolicy policy, OwnerPresenceResult result,
                                  const std::shared_ptr<OwnerPresenceContext>& on) {
    // A run that was waiting then finds no trust and asks again on the new context.
    if (on != context_) {
        return;  // invalidated meanwhile: the answer reaches its callers but earns no trust
    }
    pending_.erase(policy);
    if (result == OwnerPresenceResult::confirmed) {
        const auto now = now_();
        // A confirmation inside the window joins the existing trust and leaves its start alone.
        // With a window W begun at 0, a second policy confirmed at W/2 still expires at W.
        if (!trust_ || now >= trust_->since + trustNanoseconds) {
            trust_ = Trust{now, {}};
        }
        trust_->policies.insert(policy);
        // Biometry also satisfies the policy that accepts biometry or password. The reverse does
        // not hold, so a password confirmation never covers a biometry-only request.
        if (policy == OwnerPresencePolicy::deviceOwnerAuthenticationWithBiometrics) {
            trust_->policies.insert(OwnerPresencePolicy::deviceOwnerAuthentication);
        }
        return;
    }
    // Starts over with a fresh context after a failed check, unless trust still rests on this one
    // or another policy's prompt is open on it, which invalidating would cancel.
    if (!trust_ && pending_.empty()) {
        invalidateHere();
    }
}

void OwnerPresenceSession::expireTrust() {
    if (!trust_ || now_() < trust_->since + trustNanoseconds) {
        return;
    }
    // An open prompt needs the current context, so only the trust is dropped here.
    if (!pending_.empty()) {
        trust_.reset();
    } else {
        invalidateHere();
    }
}

bool OwnerPresenceSession::isTrusted(OwnerPresencePolicy policy) {
    expireTrust();
    return trust_ && trust_->policies.contains(policy);
}

void OwnerPresenceSession::invalidateHere() {
    // The new context is in place before the old one is invalidated, so the old prompt's reply no
    // longer matches context_ in settle. Clearing pending_ strands no waiter, because the reply
    // holds its prompt too.
    auto old = std::exchange(context_, makeContext_());
    trust_.reset();
    pending_.clear();
    old->invalidate();
}

} // namespace ov
