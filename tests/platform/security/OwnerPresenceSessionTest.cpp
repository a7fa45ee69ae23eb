/*
 * Drives an OwnerPresenceSession through prompts that stay open until a test answers them and a
 * clock that a test sets by hand, so that sharing, expiry and cancellation are checked without
 * waiting for trust to lapse. A test starts a confirmation on a caller thread, waits until the
 * fake context holds the prompt, answers it from the test thread and then reads the future. The
 * contexts given to the session point at one shared record, so prompts and counts don't depend on
 * which context asked. The last two tests need no fixture: one checks a mapping table, the other a
 * session built with its defaults.
 */
#include "platform/security/OwnerPresenceOutcome.h"
#include "platform/security/OwnerPresenceSession.h"
#include "platform/security/SystemOwnerPresenceCheck.h"
#include "ports/support/Await.h"

#include <asio/executor_work_guard.hpp>
#include <asio/use_future.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

namespace ov::owner_presence_session_test {
namespace {

using testing::awaitResult;
using Policy = OwnerPresencePolicy;
constexpr std::uint64_t second = 1'000'000'000;

/// A context whose prompts stay open until the test answers them.
class FakeContext final : public OwnerPresenceContext {
public:
    // Kept apart from the context because the session's factory makes contexts when it wants them.
    // Each gets this same record, so a test can inspect and answer prompts without holding a
    // context.
    struct Shared {
        std::mutex mutex;
        // Unanswered prompts in the order they were asked, each with the reply that ends it.
        std::vector<std::pair<Policy, Reply>> open;
        // Goes up with each evaluation and does not fall when a prompt ends, so a test can tell
        // reused trust from a second prompt.
        int prompts = 0;
        bool passcodeSet = true;
        bool biometryReady = true;
        BiometryType biometry = BiometryType::fingerprint;
    };
    explicit FakeContext(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

    Capability canEvaluate(Policy policy) override {
        const std::lock_guard lock(shared_->mutex);
        // Looked at before biometry, so without a passcode the error is passcodeNotSet whichever
        // policy is asked.
        if (!shared_->passcodeSet) {
            return {false, OwnerPresenceError{true, OwnerPresenceError::passcodeNotSet}};
        }
        // Biometry that is not ready stops only the biometric policy; the device owner policy
        // still passes.
        if (policy == Policy::deviceOwnerAuthenticationWithBiometrics && !shared_->biometryReady) {
            return {false, OwnerPresenceError{true, OwnerPresenceError::biometryNotAvailable}};
        }
        return {true, std::nullopt};
    }
    void evaluate(Policy policy, const std::string&, Reply reply) override {
        const std::lock_guard lock(shared_->mutex);
        ++shared_->prompts;
        // The reply is stored, not called, which is what keeps the prompt open after this method
        // returns.
        shared_->open.emplace_back(policy, std::move(reply));
    }
    void invalidate() override {
        std::vector<std::pair<Policy, Reply>> ended;
        {
            const std::lock_guard lock(shared_->mutex);
            // The replies are taken out under the lock and called after it is released. If one
            // came back into this context while the lock was held, the non-recursive mutex would
            // deadlock. The swap also empties the list, so answer() cannot give these replies a
            // second time.
            ended.swap(shared_->open);
        }
        for (auto& [policy, reply] : ended) {
            reply(false, OwnerPresenceError{true, OwnerPresenceError::appCancel});
        }
    }
    BiometryType biometryType() const override { return shared_->biometry; }

private:
    std::shared_ptr<Shared> shared_;
};

class OwnerPresenceSessionTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeContext::Shared> shared = std::make_shared<FakeContext::Shared>();
    // The session's clock, in nanoseconds. It is atomic because the test sets it while another
    // thread may read it.
    std::atomic<std::uint64_t> now{0};

    asio::io_context callers;
    // Without this guard run() would return as soon as it found no work, perhaps before the first
    // start(), and later coroutines would not run.
    asio::executor_work_guard<asio::io_context::executor_type> keep{callers.get_executor()};
    // Declared after the context and the guard, so it starts once both exist and joins before
    // either is destroyed.
    std::jthread callerThread{[this] { callers.run(); }};

    // Declared after the callers' context, so it goes first: its queue thread may still be handing a
    // result to a caller's coroutine, and that hand-off must find the context alive.
    OwnerPresenceSession session{[this] { return std::make_shared<FakeContext>(shared); }, [this] { return now.load(); }};

    ~OwnerPresenceSessionTest() override {
        // This body runs before any member is destroyed, so run() has been told to return by the
        // time the thread is joined. With the guard still held and no stop, that join would wait
        // forever.
        keep.reset();
        callers.stop();
    }

    // Returns at once and leaves the test thread free to answer the prompt.
    std::future<OwnerPresenceResult> start(Policy policy) {
        return asio::co_spawn(callers, session.confirm(policy, "reason"), asio::use_future);
    }
    // Blocks the test thread until the result is in, so it suits only requests that should finish
    // without a prompt: nobody would be left to answer one.
    OwnerPresenceResult confirm(Policy policy) { return awaitResult(session.confirm(policy, "reason")); }

    int openPrompts() {
        const std::lock_guard lock(shared->mutex);
        return static_cast<int>(shared->open.size());
    }
    // Polls, because the prompt opens on another thread: up to 5000 rounds of at least a
    // millisecond each. The final check also fails when more prompts are open than expected.
    void waitForOpenPrompts(int count) {
        for (int i = 0; i < 5000 && openPrompts() < count; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(openPrompts(), count);
    }
    void answer(bool success) {
        std::pair<Policy, OwnerPresenceContext::Reply> prompt;
        {
            const std::lock_guard lock(shared->mutex);
            ASSERT_FALSE(shared->open.empty());
            // Removes the oldest prompt under the lock; its reply is called only after the lock is
            // released, as in invalidate().
            prompt = std::move(shared->open.front());
            shared->open.erase(shared->open.begin());
        }
        prompt.second(success, success ? std::nullopt
                                       : std::optional(OwnerPresenceError{true, OwnerPresenceError::userCancel}));
    }
    /// One confirmation by prompt, answered.
    OwnerPresenceResult confirmByPrompt(Policy policy, bool success) {
        // Needs a fixture with no other prompt open, since it waits for exactly one and answers
        // the front of the list.
        auto result = start(policy);
        waitForOpenPrompts(1);
        answer(success);
        return result.get();
    }
};

TEST_F(OwnerPresenceSessionTest, ConcurrentRequestsForOnePolicyShareOnePrompt) {
    auto first = start(Policy::deviceOwnerAuthentication);
    // The first prompt must be open before the second request starts, so that the second is the
    // one that joins.
    waitForOpenPrompts(1);
    auto second = start(Policy::deviceOwnerAuthentication);
    // The second request waits for the first prompt rather than opening its own.
    EXPECT_EQ(second.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
    answer(true);
    EXPECT_EQ(first.get(), OwnerPresenceResult::confirmed);
    EXPECT_EQ(second.get(), OwnerPresenceResult::confirmed);
    EXPECT_EQ(shared->prompts, 1);
}

TEST_F(OwnerPresenceSessionTest, TrustEndsAFixedWindowAfterItsFirstConfirmation) {
    // The times below are written for a window of 300 seconds and mean nothing if it changes, so
    // the test stops here in that case.
    ASSERT_EQ(OwnerPresenceSession::trustNanoseconds, 300 * second);
    ASSERT_EQ(confirmByPrompt(Policy::deviceOwnerAuthenticationWithBiometrics, true), OwnerPresenceResult::confirmed);
    EXPECT_EQ(confirm(Policy::deviceOwnerAuthentication), OwnerPresenceResult::confirmed)
        << "a biometric confirmation covers the device owner";
    now = 200 * second;
    // Still the first trust: another policy joins it without moving its start.
    EXPECT_EQ(confirm(Policy::deviceOwnerAuthenticationWithBiometrics), OwnerPresenceResult::confirmed);
    // The last nanosecond of the window. Trust began at 0, so 299'999'999'999 is still covered,
    // while 300'000'000'000 opens a new prompt.
    now = 300 * second - 1;
    EXPECT_EQ(confirm(Policy::deviceOwnerAuthentication), OwnerPresenceResult::confirmed);
    EXPECT_EQ(shared->prompts, 1);
    now = 300 * second;  // asleep or awake, the window is over
    auto again = start(Policy::deviceOwnerAuthentication);
    waitForOpenPrompts(1);
    answer(true);
    EXPECT_EQ(again.get(), OwnerPresenceResult::confirmed);
    EXPECT_EQ(shared->prompts, 2);
}

TEST_F(OwnerPresenceSessionTest, ADeviceOwnerConfirmationLeavesBiometryToPrompt) {
    ASSERT_EQ(confirmByPrompt(Policy::deviceOwnerAuthentication, true), OwnerPresenceResult::confirmed);
    // Well inside the window that began at 0, yet the biometric policy still opens a second
    // prompt: a device owner confirmation does not cover it.
    now = 10 * second;
    ASSERT_EQ(confirmByPrompt(Policy::deviceOwnerAuthenticationWithBiometrics, true), OwnerPresenceResult::confirmed);
    EXPECT_EQ(shared->prompts, 2);
    // Only 290 seconds after the biometric answer but 300 after the first one. The window is
    // counted from the first, so a third prompt opens.
    now = 300 * second;
    auto expired = start(Policy::deviceOwnerAuthenticationWithBiometrics);
    waitForOpenPrompts(1);
    answer(false);
    EXPECT_EQ(expired.get(), OwnerPresenceResult::cancelled) << "the later confirmation did not extend the window";
}

TEST_F(OwnerPresenceSessionTest, WithoutAPasscodeNoPromptAndTheBodyRuns) {
    shared->passcodeSet = false;
    // The blocking confirm() can be used because the missing passcode settles the result before
    // any prompt.
    EXPECT_EQ(confirm(Policy::deviceOwnerAuthentication), OwnerPresenceResult::noLock);
    // The first callable gives the policy, the second the reason and the third is the body. The
    // body's 7 comes back in an optional, because an empty one stands for a check that was not
    // passed.
    const auto ran = awaitResult(session.run<int>([] { return std::optional(Policy::deviceOwnerAuthentication); },
                                                  [] { return std::string("reason"); },
                                                  [this](OwnerPresenceContext&) {
                                                      EXPECT_TRUE(session.executor().isIsolated());
                                                      return 7;
                                                  }));
    EXPECT_EQ(ran, 7);
    EXPECT_EQ(shared->prompts, 0);
}

TEST_F(OwnerPresenceSessionTest, EndingTrustDuringAPromptCancelsItAndLeavesNoTrust) {
    auto open = start(Policy::deviceOwnerAuthentication);
    waitForOpenPrompts(1);
    SystemOwnerPresenceCheck check(session);
    // Nobody calls answer() for the open prompt, so its cancelled result has to come from ending
    // the trust. The wait for exactly one prompt further down also relies on the fake's
    // invalidate() having emptied the list.
    awaitResult(check.endTrust());
    EXPECT_EQ(open.get(), OwnerPresenceResult::cancelled);

    // A late "yes" for a forgotten prompt earns nothing either.
    auto late = start(Policy::deviceOwnerAuthentication);
    waitForOpenPrompts(1);
    std::pair<Policy, OwnerPresenceContext::Reply> stale;
    {
        const std::lock_guard lock(shared->mutex);
        // Taken out by hand so that the coming invalidate() finds nothing to cancel and the caller
        // goes on waiting for this reply.
        stale = std::move(shared->open.front());
        shared->open.clear();
    }
    awaitResult(session.invalidate());
    stale.second(true, std::nullopt);
    EXPECT_EQ(late.get(), OwnerPresenceResult::confirmed) << "its caller still hears the answer";
    // Had the late success been remembered, this request would be confirmed without a prompt. A
    // third prompt, answered with a refusal, shows that it was not.
    auto next = start(Policy::deviceOwnerAuthentication);
    waitForOpenPrompts(1);
    answer(false);
    EXPECT_EQ(next.get(), OwnerPresenceResult::cancelled);
    EXPECT_EQ(shared->prompts, 3);
}

TEST_F(OwnerPresenceSessionTest, ACancelledCheckDoesNotRunTheBody) {
    bool ran = false;
    auto result = asio::co_spawn(callers,
                                 session.run<int>([] { return std::optional(Policy::deviceOwnerAuthentication); },
                                                  [] { return std::string("reason"); },
                                                  [&ran](OwnerPresenceContext&) {
                                                      ran = true;
                                                      return 1;
                                                  }),
                                 asio::use_future);
    waitForOpenPrompts(1);
    answer(false);
    // get() waits for the coroutine to finish, so ran is read only after the body has had its
    // chance to run.
    EXPECT_EQ(result.get(), std::nullopt);
    EXPECT_FALSE(ran);
}

TEST(OwnerPresenceOutcome, MethodFromPasscodeAndBiometry) {
    struct Case {
        bool passcodeSet;
        bool biometryReady;
        BiometryType type;
        OwnerPresenceMethod expected;
    };
    // The passcode decides first: without one the method is noLock even with biometry ready. With
    // a passcode, biometry that is not ready or has type none falls back to accountPassword;
    // otherwise the biometry type names the method.
    const Case cases[] = {
        {false, true, BiometryType::fingerprint, OwnerPresenceMethod::noLock},
        {true, false, BiometryType::face, OwnerPresenceMethod::accountPassword},
        {true, true, BiometryType::fingerprint, OwnerPresenceMethod::fingerprint},
        {true, true, BiometryType::face, OwnerPresenceMethod::face},
        {true, true, BiometryType::iris, OwnerPresenceMethod::iris},
        {true, true, BiometryType::none, OwnerPresenceMethod::accountPassword},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(OwnerPresenceOutcome::method(item.passcodeSet, item.biometryReady, item.type), item.expected);
    }
}

TEST(SystemOwnerPresenceCheck, NoCheckIsAvailableOnThisSystem) {
    // Built without a context factory or a clock, so the session's own defaults are what is
    // tested.
    OwnerPresenceSession session;
    SystemOwnerPresenceCheck check(session);
    EXPECT_EQ(check.method(), OwnerPresenceMethod::noLock);
    EXPECT_EQ(awaitResult(check.confirm("reason")), OwnerPresenceResult::noLock);
}

} // namespace
} // namespace ov::owner_presence_session_test
