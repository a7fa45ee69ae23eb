// The Display account's session over fake kiosk, screen-lock and log-out ports.

#include "application/account/DisplayAccountSession.h"
#include "core/concurrency/StepExecutor.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "ports/account/DisplayAccountPorts.h"
#include "ports/system/SystemPorts.h"

#include <asio/co_spawn.hpp>
#include <gtest/gtest.h>

#include <algorithm>

namespace ov::display_account_session_test {
namespace {

class FakeKiosk final : public KioskPreferences {
public:
    // The attempt is counted before it may fail, here and in hideMacOS(), so the counters tell how
    // often the session tried, not how often it succeeded.
    asio::awaitable<void> showWallpaper() override {
        ++wallpapers;
        if (failsWallpaper) {
            throw KioskPreferenceError(KioskPreferenceFailure::notWritten);
        }
        co_return;
    }
    asio::awaitable<void> hideMacOS() override {
        ++hides;
        if (failsHide) {
            throw KioskPreferenceError(KioskPreferenceFailure::notWritten);
        }
        co_return;
    }
    asio::awaitable<std::optional<bool>> isMacOSHidden() override { co_return hides > 0; }
    int wallpapers = 0;
    int hides = 0;
    bool failsWallpaper = false;
    bool failsHide = false;
};

class FakeScreenLock final : public ScreenLockSetting {
public:
    // Answers from `off`, which turnOff() leaves alone. After a successful turnOff() this still
    // gives the old answer, so a session that records the lock as off must have taken that from
    // the call's success.
    asio::awaitable<std::optional<bool>> isOff() override { co_return off; }
    asio::awaitable<void> turnOff() override {
        // Counted even when it fails, so a test can tell a refused attempt from one that was not
        // made.
        ++turnOffs;
        if (failure) {
            throw ScreenLockError(*failure);
        }
        co_return;
    }
    std::optional<bool> off = false;
    std::optional<ScreenLockFailure> failure;
    int turnOffs = 0;
};

class FakeLogOut final : public SessionLogOut {
public:
    asio::awaitable<bool> logOut() override {
        // A refusal is an answer of false, not an exception, and it counts as a request like any
        // other.
        ++requests;
        co_return accepts;
    }
    bool accepts = true;
    int requests = 0;
};

class FakeEvents final : public SystemEventSource {
public:
    AsyncQueue<SystemEvent> events() override {
        // Counts the subscriptions, which shows whether a second start opened a second stream. The
        // feeder belongs to the latest one.
        ++streams;
        AsyncQueue<SystemEvent> queue;
        feeder.emplace(queue.feeder());
        return queue;
    }
    std::optional<AsyncQueue<SystemEvent>::Feeder> feeder;
    int streams = 0;
};

struct SessionScenario {
    SessionScenario() {
        // The log-out mark and the analytics hook write into this object, so it has to outlive the
        // session.
        session = std::make_shared<DisplayAccountSession>(
            step.executor(), DisplayAccountSession::Ports{kiosk, screenLock, logOut},
            DisplayAccountSession::Launch{true,
                                          [this]() -> asio::awaitable<void> {
                                              ++cleanMarks;
                                              co_return;
                                          }},
            events, [this](const AnalyticsEvent& event) { recorded.push_back(event); }, log);
    }
    ~SessionScenario() {
        // Releasing the session first and then running what is ready lets its waiting coroutines
        // finish while the fakes and counters still exist.
        session.reset();
        step.runReady();
    }
    std::size_t count(const AnalyticsEvent& event) const { return static_cast<std::size_t>(std::ranges::count(recorded, event)); }

    StepExecutor step;
    std::shared_ptr<FakeKiosk> kiosk = std::make_shared<FakeKiosk>();
    std::shared_ptr<FakeScreenLock> screenLock = std::make_shared<FakeScreenLock>();
    std::shared_ptr<FakeLogOut> logOut = std::make_shared<FakeLogOut>();
    std::shared_ptr<FakeEvents> events = std::make_shared<FakeEvents>();
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
    std::vector<AnalyticsEvent> recorded;
    int cleanMarks = 0;
    std::shared_ptr<DisplayAccountSession> session;
};

TEST(DisplayAccountSession, EachStartIsPreparedOnceAndRecordedWithItsScreenLock) {
    struct Case {
        std::string name;
        std::optional<bool> off;
        std::optional<ScreenLockFailure> failure;
        bool failsHide;
        ScreenLockState recorded;
        int turnOffs;
        std::string warning;
    };
    // A lock that is already off is not touched, hence 0 calls. Otherwise one attempt is made, and
    // when it fails the record falls back on what was read before: false gives `on`, an unread
    // state gives `unknown`. A desktop that cannot be hidden costs a warning only; the lock is
    // still recorded.
    const std::vector<Case> cases = {
        {"already off", true, std::nullopt, false, ScreenLockState::off, 0, ""},
        {"turned off", false, std::nullopt, false, ScreenLockState::off, 1, ""},
        {"no key, state unread", std::nullopt, ScreenLockFailure::noKey, false, ScreenLockState::unknown, 1,
         "the screen lock stays on: noKey"},
        {"refused while on", false, ScreenLockFailure::refused, false, ScreenLockState::on, 1, "the screen lock stays on: refused"},
        {"the desktop not hidden", true, std::nullopt, true, ScreenLockState::off, 0,
         "the desktop could not be hidden: notWritten"},
    };
    for (const auto& c : cases) {
        SessionScenario scenario;
        scenario.screenLock->off = c.off;
        scenario.screenLock->failure = c.failure;
        scenario.kiosk->failsHide = c.failsHide;
        // Both calls come before the executor runs, so the second has to be ignored while the work
        // of the first is still pending, not just once it is done.
        scenario.session->start();
        scenario.session->start();
        scenario.step.runReady();
        EXPECT_EQ(scenario.events->streams, 1) << c.name << ": a second start starts nothing";
        EXPECT_EQ(scenario.kiosk->hides, 1) << c.name;
        EXPECT_EQ(scenario.screenLock->turnOffs, c.turnOffs) << c.name;
        EXPECT_EQ(scenario.count(AnalyticsEvent::displayAccountStarted({true, c.recorded})), 1u) << c.name;
        // An empty warning means the case expects no particular line; it does not check that the
        // log stayed silent.
        if (!c.warning.empty()) {
            EXPECT_TRUE(scenario.log->contains(c.warning)) << c.name;
        }
    }
}

TEST(DisplayAccountSession, OnlyAChangeOfTheScreensPutsTheWallpaperBack) {
    SessionScenario scenario;
    scenario.session->start();
    scenario.step.runReady();
    // Only the last of these three may set the wallpaper. The total of 1 after them also shows
    // that the start itself sets none.
    scenario.events->feeder->push(SystemEvent{SystemEvent::AppBecameActive{}});
    scenario.events->feeder->push(SystemEvent{SystemEvent::NetworkReturned{}});
    scenario.events->feeder->push(SystemEvent{SystemEvent::ScreensChanged{}});
    scenario.step.runReady();
    EXPECT_EQ(scenario.kiosk->wallpapers, 1);
    // The fake counts attempts that fail, so two more changes bring the total from 1 to 3.
    // Reaching 3 requires the watch to survive the first error and go on to the next event.
    scenario.kiosk->failsWallpaper = true;
    scenario.events->feeder->push(SystemEvent{SystemEvent::ScreensChanged{}});
    scenario.events->feeder->push(SystemEvent{SystemEvent::ScreensChanged{}});
    scenario.step.runReady();
    EXPECT_EQ(scenario.kiosk->wallpapers, 3) << "a failure leaves the next change to try again";
    EXPECT_TRUE(scenario.log->contains("the wallpaper was not set after the screens changed: notWritten"));
}

TEST(DisplayAccountSession, ALogOutIsRecordedAndMarkedCleanBeforeItIsAsked) {
    // An accepted and a refused log-out must leave the same traces: one clean mark, one request
    // and one event. Only the answer and the line in the log differ.
    for (const bool accepts : {true, false}) {
        SessionScenario scenario;
        scenario.logOut->accepts = accepts;
        // Stays empty until the coroutine ends, so a log-out that never finishes fails the
        // comparison below for either value of `accepts`.
        std::optional<bool> answer;
        asio::co_spawn(scenario.step.executor(), scenario.session->logOut(DisplayAccountLogOutOrigin::settings),
                       [&](std::exception_ptr, bool accepted) { answer = accepted; });
        scenario.step.runReady();
        EXPECT_EQ(answer, accepts);
        EXPECT_EQ(scenario.cleanMarks, 1);
        EXPECT_EQ(scenario.logOut->requests, 1);
        EXPECT_EQ(scenario.count(AnalyticsEvent::displayAccountLoggedOut(DisplayAccountLogOutOrigin::settings)), 1u);
        // Compares both ways: the line must be there after a refusal and must be absent after an
        // acceptance.
        EXPECT_EQ(scenario.log->contains("the log-out was refused"), !accepts);
    }
}

} // namespace
} // namespace ov::display_account_session_test
