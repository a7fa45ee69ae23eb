#pragma once

#include "core/concurrency/AsyncQueue.h"
#include "core/concurrency/IoRuntime.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "platform/clock/UptimeClock.h"
#include "ports/identity/ConnectionIdentity.h"
#include "ports/listener/DisplayPeerConnection.h"
#include "transport/computer/TestComputer.h"
#include "transport/identity/SigningIdentitySeedFactory.h"
#include "transport/listener/TCPConnectionListener.h"

#include <asio/co_spawn.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/use_future.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

namespace ov::testing {

/// The real listener on a loopback address with an automatic port, its network work on a runtime of
/// two threads, for tests that drive it with the test computer from the test's own thread. A failed
/// test prints the transport's log.
template <class Base = ::testing::Test>
class LoopbackListenerFixture : public Base {
protected:
    void SetUp() override {
        runtime.start();
        listen();
    }
    void TearDown() override {
        stopListener();
        stopRuntime();
    }

    /// A listener (in place of the one before) whose sealed connections replace their keys at `limits`.
    void listen(KeyUpdateLimits limits = KeyUpdateLimits::standard()) {
        TCPConnectionListener::Options options;
        options.keyUpdateLimits = limits;
        listen(std::move(options));
    }
    /// A listener (in place of the one before) with `options`, on the loopback address.
    void listen(TCPConnectionListener::Options options) {
        if (listener) {
            run(listener->stop());
        }
        options.bindAddress = asio::ip::make_address("127.0.0.1");
        listener = TCPConnectionListener::make(runtime.executor(), clock, log, std::move(options));
        port = static_cast<std::uint16_t>(run(listener->start(ListeningPortChoice::automatic())).number());
    }
    void stopListener() {
        if (::testing::Test::HasFailure()) {
            for (const auto& line : log->messages(LogCategory::transport)) {
                std::cerr << "log: " << line << "\n";
            }
        }
        if (listener) {
            run(listener->stop());
        }
        listener.reset();
    }
    void stopRuntime() {
        runtime.stop();
        runtime.join();
    }

    /// Sessions must (or need not) seal their data, under the display's identity.
    void requireEncryption(bool required) {
        ListenerSecurity security;
        security.requiresEncryption = required;
        security.identitySeed = displaySeed;
        security.installationID = installation;
        listener->setSecurity(security);
    }

    /// Runs `awaitable` on the runtime and waits for it; throws when it takes longer than 20 s.
    template <class T>
    T run(asio::awaitable<T> awaitable) {
        auto future = asio::co_spawn(runtime.executor(), std::move(awaitable), asio::use_future);
        if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            throw std::runtime_error("timed out");
        }
        return future.get();
    }
    /// The queue's next value; none once it ended.
    template <class T>
    std::optional<T> next(AsyncQueue<T>& queue) {
        return run([&queue]() -> asio::awaitable<std::optional<T>> { co_return co_await queue.next(asio::use_awaitable); }());
    }
    /// The next session the listener announces; none once the listener ended.
    std::shared_ptr<DisplayPeerConnection> nextAccepted() {
        while (auto event = next(listener->events())) {
            if (auto* accepted = std::get_if<ListenerEvent::Accepted>(&event->value)) {
                return accepted->connection;
            }
        }
        return nullptr;
    }
    /// Whether `condition` holds within 5 s (asked every 10 ms).
    template <class Condition>
    static bool eventually(Condition condition) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > until) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    /// `receiveBuffer`: the computer's receive buffer asked for (SO_RCVBUF; none: the system's).
    std::unique_ptr<computer::TestComputerConnection> connect(
        std::chrono::milliseconds timeout = std::chrono::milliseconds(10'000),
        std::optional<int> receiveBuffer = std::nullopt) {
        return std::make_unique<computer::TestComputerConnection>("127.0.0.1", port, timeout, std::nullopt,
                                                                  receiveBuffer);
    }

    IoRuntime runtime{2};
    std::shared_ptr<UptimeClock> clock = std::make_shared<UptimeClock>();
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
    std::shared_ptr<TCPConnectionListener> listener;
    std::uint16_t port = 0;
    SigningIdentitySeedFactory identities;
    ConnectionIdentitySeed displaySeed = identities.makeSeed();
    PeerIdentityKey displayKey = *identities.identityKey(displaySeed);
    InstallationID installation = InstallationID::random();
};

} // namespace ov::testing
