/*
 * Drives the controller on a StepExecutor, so its coroutines advance only while run() or
 * step.runReady() is executing and a test can look at the state in between. A test sets the
 * reader's facts and the installer's steps or failure, calls the controller, then checks what the
 * fakes and hooks recorded. Scenario owns all of these and has already run the controller's
 * start() when its constructor returns. The hooks hold a pointer to the Scenario, which is why it
 * cannot be copied and why the controller must end before the members they use.
 */
#pragma once

// A Display account controller over fakes: a reader, an installer and the application's hooks
// that record what the controller asked and answer as each scenario needs.

#include "application/account/DisplayAccountSetup.h"
#include "core/concurrency/StepExecutor.h"
#include "core/concurrency/VirtualClock.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "ports/account/DisplayAccountPorts.h"
#include "ports/system/SystemPorts.h"

#include <asio/co_spawn.hpp>
#include <gtest/gtest.h>

#include <asio/post.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <algorithm>
#include <deque>

namespace ov::display_account_scenario {

using Failure = DisplayAccountChangeFailure;

/// Facts of a machine ready for a set-up.
inline DisplayAccountFacts readyFacts() {
    DisplayAccountFacts facts;
    facts.diskEncryptionOn = false;
    facts.accountsWithFullName = 0;
    facts.application = {"/usr/lib/orvane", true, true, 1000, 1000};
    facts.currentUser = {"alice", 1000, true};
    facts.powerFailureRestart = PowerFailureRestart::unsupported;
    facts.bluetoothKeyboard = BluetoothKeyValue::value(false);
    facts.bluetoothPointing = BluetoothKeyValue::value(false);
    return facts;
}

/// Facts after a set-up: the record, and the account it names (`ours`) or none.
inline DisplayAccountFacts factsWithRecord(bool accountExists) {
    auto facts = readyFacts();
    const auto guid = *Uuid::fromString("6B1F3C2A-0D4E-4F6A-9B8C-7D6E5F4A3B2C");
    // The installation ID is drawn afresh on each call, so two calls do not give equal records. A
    // test that compares records should keep one and reuse it.
    facts.record = DisplayAccountRecord::make({"orvane", 1001, guid}, WallClockDate(7e8), InstallationID::random(), {});
    // The account gets the same ID and GUID as the record, which makes it the account the record
    // names. Without it the record and the automatic log-in still point to a name that has no
    // account.
    if (accountExists) {
        facts.accountByName = ExistingAccount{1001, guid};
    }
    facts.autoLoginUser = "orvane";
    return facts;
}

class FakeReader final : public DisplayAccountReader {
public:
    // Answers at once from `current`; neither this nor currentUser() is counted in `reads` or held
    // by a gate, as facts() is.
    asio::awaitable<DisplayAccountRecordReading> record() override { co_return DisplayAccountRecordReading{current.record, {}}; }
    asio::awaitable<CurrentUserFacts> currentUser() override { co_return current.currentUser; }
    asio::awaitable<DisplayAccountFacts> facts() override {
        // Counted before the gate, so a test can see that a read has begun while it is still held.
        ++reads;
        if (!gates.empty()) {
            // The gate leaves the queue before the wait, so a second read started meanwhile takes
            // the next gate or passes freely. The local pointer keeps this gate alive until the
            // read resumes.
            auto gate = gates.front();
            gates.pop_front();
            co_await gate->next();
        }
        // `current` is copied after the wait: facts a test changes while the read is held are the
        // ones the read returns.
        co_return current;
    }
    /// Each read waits for its gate, when one is left, to be pushed.
    std::deque<std::shared_ptr<AsyncQueue<int>>> gates;
    DisplayAccountFacts current = readyFacts();
    int reads = 0;
};

class FakeInstaller final : public DisplayAccountInstaller {
public:
    asio::awaitable<void> setUp(DisplayAccountSetUp plan, const PrivilegedPrompt& prompt,
                                std::function<void(DisplayAccountSetUpProgress)> progress) override {
        // Plan and prompt are recorded before anything can fail, so failed attempts are listed as
        // well.
        plans.push_back(plan);
        prompts.push_back(prompt);
        for (auto step : steps) {
            progress(DisplayAccountSetUpProgress{step});
            // Posting to the executor suspends this coroutine and lets work already queued there,
            // such as the controller's answer to the progress, run before its state is sampled
            // below.
            co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
            // One entry is added for each step even when `during` is unset, so entry i belongs to
            // step i.
            statesDuringRun.push_back(during ? during() : std::set<DisplayAccountChange>{});
        }
        // The failure comes after the last step, so a run that fails has still reported all its
        // progress. `failure` stays set until the test resets it, and stop() throws it as well.
        if (failure) {
            throw DisplayAccountChangeError(*failure);
        }
    }
    asio::awaitable<void> stop(DisplayAccountRestore restore, const PrivilegedPrompt&) override {
        restores.push_back(restore);
        if (failure) {
            throw DisplayAccountChangeError(*failure);
        }
        // Makes the body a coroutine, so the error above reaches whoever awaits it instead of
        // being thrown at the call itself.
        co_return;
    }
    std::vector<std::int64_t> steps;
    std::optional<Failure> failure;
    std::vector<DisplayAccountSetUp> plans;
    std::vector<DisplayAccountRestore> restores;
    std::vector<PrivilegedPrompt> prompts;
    std::function<std::set<DisplayAccountChange>()> during;
    std::vector<std::set<DisplayAccountChange>> statesDuringRun;
};

class FakeSystemEvents final : public SystemEventSource {
public:
    AsyncQueue<SystemEvent> events() override {
        AsyncQueue<SystemEvent> queue;
        // Taken before the queue is handed away, as it is the test's way to push into it. A
        // further call to events() replaces it, so pushes then go to the newest stream; before the
        // first call there is none.
        feeder.emplace(queue.feeder());
        return queue;
    }
    std::optional<AsyncQueue<SystemEvent>::Feeder> feeder;
};

struct Scenario {
    explicit Scenario(std::optional<Role> role = Role::display, std::optional<DisplayAccountRecord> atLaunch = std::nullopt)
        : role(role) {
        // The clock is a member, not a heap object, so its shared pointer has a deleter that does
        // nothing. That pointer must not be used after the Scenario is gone.
        DisplayAccountSetup::Services services{reader, installer,
                                               []() -> asio::awaitable<InstallationID> { co_return InstallationID::random(); },
                                               events, std::shared_ptr<ClockService>(&clock, [](ClockService*) {}), log};
        // `this->role` reads the member at each call, so a test can change the role later; the
        // plain name would mean the constructor's parameter, which is not captured.
        DisplayAccountSetup::Application application{
            [this] { return this->role; },
            [this]() -> asio::awaitable<ApplicationState> {
                ++completions;
                // The state from before the change is what the controller gets back. Handing it to
                // the next hook undoes the completion: from `initial`, the state goes to display
                // at power-on and then returns to `initial`.
                const auto before = state;
                state.role = Role::display;
                state.displayStart = DisplayStartChoice::atPowerOn;
                co_return before;
            },
            [this](ApplicationState previous) -> asio::awaitable<void> {
                restored.push_back(previous);
                state = previous;
                co_return;
            },
            [this](bool held) -> asio::awaitable<void> {
                holds.push_back(held);
                co_return;
            },
            [this](const AnalyticsEvent& event) { events_.push_back(event); },
        };
        // The feeder has to be taken first: the next line moves the queue into the controller, and
        // from then on presences are pushed through the feeder alone.
        computersFeeder.emplace(computers.feeder());
        controller = std::make_shared<DisplayAccountSetup>(step.executor(), services, application, std::move(computers), atLaunch);
        run(controller->start());
    }

    /// The controller goes first, and its watches' cancellations are delivered, so that no
    /// coroutine is left waiting on a stream it owns.
    ~Scenario() {
        controller.reset();
        step.runReady();
    }
    Scenario(const Scenario&) = delete;
    Scenario& operator=(const Scenario&) = delete;

    // Runs `work` until nothing is ready and expects it to have ended without an exception. Work
    // that needs a later push, such as a read behind a gate, does not fit here and has to be
    // spawned by the test itself.
    void run(asio::awaitable<void> work) {
        bool ended = false;
        asio::co_spawn(step.executor(), std::move(work), [&](std::exception_ptr error) {
            ended = true;
            EXPECT_FALSE(error);
        });
        step.runReady();
        EXPECT_TRUE(ended);
    }
    DisplayAccountSetupState state_() const { return controller->states().value(); }
    std::size_t count(const AnalyticsEvent& event) const { return static_cast<std::size_t>(std::ranges::count(events_, event)); }

    // The order of the members counts: the clock is built from the executor, so the executor comes
    // first, and both exist before the constructor's body uses them.
    StepExecutor step;
    VirtualClock clock{step};
    std::shared_ptr<FakeReader> reader = std::make_shared<FakeReader>();
    std::shared_ptr<FakeInstaller> installer = std::make_shared<FakeInstaller>();
    std::shared_ptr<FakeSystemEvents> events = std::make_shared<FakeSystemEvents>();
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
    AsyncQueue<ComputerPresence> computers;
    std::optional<AsyncQueue<ComputerPresence>::Feeder> computersFeeder;
    std::optional<Role> role;
    ApplicationState state = ApplicationState::initial;
    int completions = 0;
    std::vector<ApplicationState> restored;
    std::vector<bool> holds;
    std::vector<AnalyticsEvent> events_;
    std::shared_ptr<DisplayAccountSetup> controller;
};

} // namespace ov::display_account_scenario
