/*
 * Sends work through a RegistryHop by its three ways, run, call and post, while the owner it was
 * built from is alive, already gone, or let go with work still queued. Each test first queues its
 * work and then calls step.runReady(), which runs it on the test's own terms, so the checks that
 * follow need no waiting. Work that gives a result is awaited from a separate task that writes it
 * into an optional; an optional still empty afterwards means the awaiting task never got its
 * answer.
 */
#include "application/registry/RegistryHop.h"

#include "core/concurrency/StepExecutor.h"
#include "core/concurrency/Task.h"

#include <gtest/gtest.h>

#include <asio/strand.hpp>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ov::registry_hop_test {
namespace {

/// Stands for the registry: what the hop holds while work runs.
struct Owner {
    std::vector<std::string> done;
};

// Members are destroyed in reverse order, so the tasks go before the strand and the executor they
// were spawned on.
class RegistryHopTest : public ::testing::Test {
protected:
    RegistryHop hopFor(const std::shared_ptr<Owner>& held) { return RegistryHop(held, strand); }

    /// Awaits `work` from a task of its own, as a part's reader or timer does.
    template <class R>
    void awaitFromTask(asio::awaitable<R> work, std::optional<R>& result) {
        // The task writes through a reference, so the optional must outlive the last runReady().
        // The lambda is mutable because the captured awaitable is moved out of it when awaited.
        tasks.push_back(spawnTask(step.executor(), [work = std::move(work), &result]() mutable -> asio::awaitable<void> {
            result = co_await std::move(work);
        }));
    }

    StepExecutor step;
    Actor::Strand strand = asio::make_strand(step.executor());
    std::vector<Task<void>> tasks;
};

TEST_F(RegistryHopTest, WhileTheRegistryLivesWorkRunsOnItsStrandAndGivesItsResult) {
    auto owner = std::make_shared<Owner>();
    const auto hop = hopFor(owner);
    std::optional<int> answer;
    awaitFromTask(hop.run<int>([&]() -> asio::awaitable<int> {
                      owner->done.push_back(strand.running_in_this_thread() ? "run on the strand" : "run elsewhere");
                      co_return 7;
                  }),
                  answer);
    std::optional<bool> called;
    // The hop and the owner are passed as parameters, which are kept in the coroutine's frame.
    // Captures would live in the temporary lambda, which is gone before the coroutine first runs.
    // Returning true after the await shows that call came back.
    awaitFromTask(
        [](RegistryHop hop, std::shared_ptr<Owner> owner) -> asio::awaitable<bool> {
            co_await hop.call([&] {
                owner->done.push_back(hop.strand().running_in_this_thread() ? "call on the strand" : "call elsewhere");
            });
            co_return true;
        }(hop, owner),
        called);
    hop.post([&] { owner->done.push_back(strand.running_in_this_thread() ? "post on the strand" : "post elsewhere"); });
    step.runReady();

    EXPECT_EQ(answer, 7);
    EXPECT_EQ(called, true);
    // The three are not ordered among themselves: the tasks start once the executor runs them.
    std::ranges::sort(owner->done);
    // Comparing the whole list also shows that each piece of work ran exactly once.
    EXPECT_EQ(owner->done, (std::vector<std::string>{"call on the strand", "post on the strand", "run on the strand"}));
}

TEST_F(RegistryHopTest, OnceTheRegistryHasGoneNoWorkRunsAndRunGivesTheEmptyResult) {
    auto owner = std::make_shared<Owner>();
    const auto hop = hopFor(owner);
    std::weak_ptr<Owner> watched = owner;
    owner.reset();
    // The hop still exists here, so expiry proves that it does not keep the registry alive by
    // itself.
    ASSERT_TRUE(watched.expired());

    int ran = 0;
    // Two levels tell two outcomes apart: an empty optional means run never answered, a null
    // pointer inside it means run answered without doing the work.
    std::optional<std::shared_ptr<int>> session;
    awaitFromTask(hop.run<std::shared_ptr<int>>([&]() -> asio::awaitable<std::shared_ptr<int>> {
                      ++ran;
                      co_return std::make_shared<int>(1);
                  }),
                  session);
    std::optional<bool> called;
    awaitFromTask(
        [](RegistryHop hop, int& ran) -> asio::awaitable<bool> {
            co_await hop.call([&] { ++ran; });
            co_return true;
        }(hop, ran),
        called);
    hop.post([&] { ++ran; });
    step.runReady();

    EXPECT_EQ(ran, 0);
    ASSERT_TRUE(session.has_value()) << "the caller is answered, not left waiting";
    EXPECT_EQ(*session, nullptr);
    EXPECT_EQ(called, true);
}

TEST_F(RegistryHopTest, WorkUnderWayHoldsTheRegistryThoughItsOwnerLetsGo) {
    auto owner = std::make_shared<Owner>();
    const auto hop = hopFor(owner);
    std::weak_ptr<Owner> watched = owner;
    std::vector<bool> aliveDuring;
    // Posted while the registry lives, run after its owner let go: the posted work holds it.
    hop.post([&] { aliveDuring.push_back(!watched.expired()); });
    // Started while it lives: the registry is held across the hop onto the strand.
    std::optional<int> answer;
    awaitFromTask(hop.run<int>([&]() -> asio::awaitable<int> {
                      aliveDuring.push_back(!watched.expired());
                      co_return 1;
                  }),
                  answer);
    step.runReady();
    ASSERT_EQ(answer, 1);

    hop.post([&] { aliveDuring.push_back(!watched.expired()); });
    // The test's own reference goes while the posted work is still queued, so the third true can
    // only come from a reference held by that work.
    owner.reset();
    step.runReady();

    EXPECT_EQ(aliveDuring, (std::vector<bool>{true, true, true}));
    EXPECT_TRUE(watched.expired()) << "once the work ran the registry is let go";
}

} // namespace
} // namespace ov::registry_hop_test
