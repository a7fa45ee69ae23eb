#pragma once

// The promises of every `ConnectionListener`, as a typed test suite. A harness builds a stopped
// listener and plays the system's side:
//
//   struct Harness {
//       StepExecutor steps;
//       ConnectionListener& listener();
//       ListeningPort takenPort();   // a fixed port something else holds
//       void breakListener();        // the listener stops working
//   };

#include "ports/listener/ConnectionListener.h"
#include "ports/support/Drain.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include <gtest/gtest.h>

#include <exception>

namespace ov::testing {

/// Runs a coroutine to its end on the step executor; rethrows what it threw.
template <class T>
T runToEnd(StepExecutor& steps, asio::awaitable<T> awaitable) {
    std::optional<T> result;
    std::exception_ptr error;
    asio::co_spawn(steps.executor(), std::move(awaitable), [&](std::exception_ptr e, T value) {
        error = e;
        result = std::move(value);
    });
    steps.runReady();
    if (error) {
        std::rethrow_exception(error);
    }
    return std::move(*result);
}

inline void runToEnd(StepExecutor& steps, asio::awaitable<void> awaitable) {
    std::exception_ptr error;
    asio::co_spawn(steps.executor(), std::move(awaitable), [&](std::exception_ptr e) { error = e; });
    steps.runReady();
    if (error) {
        std::rethrow_exception(error);
    }
}

template <class Harness>
class ConnectionListenerContract : public ::testing::Test {
protected:
    Harness harness;

    std::vector<std::size_t> eventKinds() {
        std::vector<std::size_t> kinds;
        for (const auto& event : drainReady(harness.listener().events(), harness.steps).values) {
            kinds.push_back(event.value.index());
        }
        return kinds;
    }
};

TYPED_TEST_SUITE_P(ConnectionListenerContract);

TYPED_TEST_P(ConnectionListenerContract, ATakenFixedPortThrowsPortInUse) {
    const auto taken = this->harness.takenPort();
    try {
        (void)runToEnd(this->harness.steps, this->harness.listener().start(ListeningPortChoice::fixed(taken)));
        FAIL() << "started on a taken port";
    } catch (const ListenerFailure& failure) {
        EXPECT_EQ(failure, ListenerFailure::portInUse(taken));
    }
    EXPECT_TRUE(this->eventKinds().empty());
}

TYPED_TEST_P(ConnectionListenerContract, StartingReportsTheListeningPort) {
    const auto port = runToEnd(this->harness.steps, this->harness.listener().start(ListeningPortChoice::automatic()));
    const auto drained = drainReady(this->harness.listener().events(), this->harness.steps);
    ASSERT_EQ(drained.values.size(), 1U);
    const auto* listening = std::get_if<ListenerEvent::Listening>(&drained.values[0].value);
    ASSERT_NE(listening, nullptr);
    EXPECT_EQ(listening->port, port);
}

TYPED_TEST_P(ConnectionListenerContract, AHealthCheckRestartsABrokenListener) {
    (void)runToEnd(this->harness.steps, this->harness.listener().start(ListeningPortChoice::automatic()));
    runToEnd(this->harness.steps, this->harness.listener().checkHealth()); // ready: nothing happens
    this->harness.breakListener();
    runToEnd(this->harness.steps, this->harness.listener().checkHealth());
    // listening, interrupted, listening again
    EXPECT_EQ(this->eventKinds(), (std::vector<std::size_t>{1, 2, 1}));
}

REGISTER_TYPED_TEST_SUITE_P(ConnectionListenerContract, ATakenFixedPortThrowsPortInUse,
                            StartingReportsTheListeningPort, AHealthCheckRestartsABrokenListener);

} // namespace ov::testing
