/*
 * Sets up the display's side of a discovery test: two simulated hosts with their daemons, a
 * runtime, and an advertiser whose statuses are gathered on the runtime's threads. Tests spawn
 * coroutines through the fixture and block on futures, then poll the recorder or browse from the
 * peer to see the effect. Order matters at both ends: the hosts start before the advertiser
 * exists, and the advertiser is withdrawn while the runtime still runs.
 */
#pragma once

#include "discovery/AvahiServiceRegistrar.h"
#include "discovery/DNSServicePeerAdvertiser.h"
#include "discovery/integration/support/AvahiTools.h"
#include "discovery/integration/support/MdnsHost.h"
#include "discovery/integration/support/Sandbox.h"

#include "core/concurrency/IoRuntime.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "platform/clock/UptimeClock.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/use_future.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <mutex>

namespace ov::sandbox {

using namespace std::chrono_literals;

inline constexpr const char* serviceType = "_orvane._tcp";
// Must be a string that `InstallationID::fromString` accepts, because `announcement()`
// dereferences the result without a check.
inline constexpr const char* installation = "5F0C3B1E-9A2D-4C7B-8E61-0D4A2F9B7C35";

// Takes a copy, so the caller's list keeps its order. It lets TXT strings be compared regardless
// of the order they arrive in.
inline std::vector<std::string> sorted(std::vector<std::string> strings) {
    std::sort(strings.begin(), strings.end());
    return strings;
}

/// Every status the advertiser publishes, gathered as it comes.
class StatusRecorder {
public:
    // The detached coroutine keeps using `this`, so the recorder must outlive its run; the fixture
    // joins the runtime before its members go. The lambda is handed over uncalled so that
    // `co_spawn` keeps its captures, the queue among them, alive for the coroutine.
    void follow(AsyncQueue<AdvertisementStatus> queue, const asio::any_io_executor& executor) {
        asio::co_spawn(
            executor,
            [this, queue = std::move(queue)]() mutable -> asio::awaitable<void> {
                // Ends when the queue answers with no value. The lock is taken after the wait, so
                // it is not held while the coroutine is suspended.
                while (auto status = co_await queue.next(asio::use_awaitable)) {
                    std::lock_guard lock(mutex_);
                    statuses_.push_back(*status);
                }
            },
            asio::detached);
    }
    std::vector<AdvertisementStatus> statuses() const {
        std::lock_guard lock(mutex_);
        return statuses_;
    }
    bool contains(const AdvertisementStatus& status) const {
        // Searches a copy. `statuses()` takes the mutex itself, and the mutex is not recursive, so
        // it must not be locked here as well.
        const auto all = statuses();
        return std::find(all.begin(), all.end(), status) != all.end();
    }

private:
    mutable std::mutex mutex_;
    std::vector<AdvertisementStatus> statuses_;
};

/// The display's advertiser on a fresh pair of simulated computers: the display (this process, its
/// daemon) and a peer on the other end of the link, each with a daemon started for the test.
class AdvertiserOnDaemon : public ::testing::Test {
protected:
    void SetUp() override {
        if (!unavailableReason().empty()) {
            GTEST_SKIP() << unavailableReason();
        }
        display.start();
        peer.start();
        runtime.start();
        // TearDown also runs after a skip or a host that threw while starting; this flag tells it
        // whether there is a runtime to stop and join.
        started = true;
        advertiser = std::make_unique<DNSServicePeerAdvertiser>(runtime.executor(),
                                                             *DNSServiceType::make(serviceType), *clock, *log,
                                                             nullptr, std::make_unique<AvahiServiceRegistrar>());
        // Following begins before a test can advertise, so the recorder is in place for the first
        // announcement.
        recorder.follow(advertiser->statusUpdates(), runtime.executor());
    }

    void TearDown() override {
        // Printed before the withdrawal, so the log ends with what the test did and not with the
        // cleanup.
        if (HasFailure()) {
            for (const auto& entry : log->entries()) {
                std::cerr << "log: " << toToken(entry.category) << ": " << entry.message << "\n";
            }
            std::cerr << display.logs() << peer.logs();
        }
        if (advertiser) {
            // The withdrawal runs on the runtime's threads and must finish before they are
            // stopped.
            run(advertiser->withdraw());
            advertiser.reset();
        }
        if (started) {
            runtime.stop();
            runtime.join();
        }
    }

    // `get()` rethrows what the awaitable threw. A timeout fails the test fatally but returns only
    // from this helper, so the caller carries on.
    void run(asio::awaitable<void> awaitable) {
        auto future = asio::co_spawn(runtime.executor(), std::move(awaitable), asio::use_future);
        ASSERT_EQ(future.wait_for(20s), std::future_status::ready);
        future.get();
    }

    static PeerAnnouncement announcement(std::string name, std::int64_t port) {
        PeerAnnouncement announcement;
        announcement.name = std::move(name);
        announcement.installationID = *InstallationID::fromString(installation);
        announcement.protocolVersion = ProtocolVersion{3};
        announcement.port = *ListeningPort::fromNumber(port);
        return announcement;
    }

    /// The instance as the peer resolves it, once it resolves with that TXT record.
    std::optional<BrowsedService> seenByPeer(const std::string& name, const std::vector<std::string>& text) {
        std::optional<BrowsedService> seen;
        // The result of the wait is dropped: on timeout the caller gets the last sighting, which
        // may be empty or carry other TXT strings, and compares it itself.
        eventually([&] {
            seen = browseFor(peer, serviceType, name);
            return seen && sorted(seen->text) == sorted(text);
        });
        return seen;
    }

    // Counts whole messages equal to `line`, not messages that contain it.
    std::size_t logLines(const std::string& line) const {
        const auto lines = log->messages(LogCategory::discovery);
        return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
    }

    MdnsHost display = MdnsHost::display();
    MdnsHost peer = MdnsHost::peer();
    IoRuntime runtime{2};
    bool started = false;
    // The advertiser is built from `*clock` and `*log`. Members are destroyed in reverse order, so
    // these two, declared earlier, go after it.
    std::shared_ptr<UptimeClock> clock = std::make_shared<UptimeClock>();
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
    StatusRecorder recorder;
    std::unique_ptr<DNSServicePeerAdvertiser> advertiser;
};

} // namespace ov::sandbox
