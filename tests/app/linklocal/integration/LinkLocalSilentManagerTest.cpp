// The link-local monitor against a NetworkManager that takes every question and never answers, on a
// private bus: its questions run off the I/O pool, so the pool serves other work meanwhile, and the
// answer (the bus call's own timeout) comes back later as an event. The repair asks it afresh the
// same way, and the monitor's strand serves other work while it waits.

#include "app/host/ProcLinkLocalAddressService.h"
#include "application/devices/LinkLocalMonitor.h"
#include "core/concurrency/StepExecutor.h"
#include "core/concurrency/Task.h"
#include "core/concurrency/VirtualClock.h"
#include "platform/commands/AdministratorBatchRunner.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "platform/TemporaryFolder.h"
#include "platform/clock/UptimeClock.h"
#include "platform/integration/PrivateBus.h"
#include "platform/integration/ServedConnection.h"
#include "platform/network/NetworkManagerDevices.h"
#include "ports/testing/FakeLinkWatch.h"

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <gtest/gtest.h>
#include <net/if.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ov::app::link_local_silent_manager_test {
namespace {

using namespace std::chrono_literals;

/// NetworkManager as a hung one is: it takes each question and answers none.
class SilentNetworkManager {
public:
    explicit SilentNetworkManager(const std::string& address) : served_(address) {
        if (served_.bus() == nullptr) {
            return;
        }
        sd_bus_add_object_vtable(served_.bus(), nullptr, "/org/freedesktop/NetworkManager",
                                 "org.freedesktop.NetworkManager", table, this);
        isUp_ = served_.serve("org.freedesktop.NetworkManager");
    }
    bool isUp() const { return isUp_; }
    int questions() const { return questions_.load(); }

private:
    static int take(sd_bus_message*, void* self, sd_bus_error*) {
        ++static_cast<SilentNetworkManager*>(self)->questions_;
        return 1;  // handled, and no reply is ever sent
    }
    static constexpr sd_bus_vtable table[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("GetDeviceByIpIface", "s", "o", &SilentNetworkManager::take, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END,
    };

    std::atomic<int> questions_ = 0;
    bool isUp_ = false;
    ov::testing::ServedConnection served_;
};

template <class Done>
bool waitFor(Done done, std::chrono::milliseconds patience = 10s) {
    const auto until = std::chrono::steady_clock::now() + patience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

ClassifiedInterface lacking(std::string name) {
    ClassifiedInterface entry;
    entry.interface = NetworkInterfaceID{std::move(name)};
    entry.kind = LinkKind::ethernet;
    entry.hasActiveLink = true;
    entry.hasIPv4Address = true;
    return entry;
}

/// Links eth7 and eth8 up without their link-local address, IPv6 switched off on both in `folder`.
std::vector<netlink::KernelLink> linksWithIPv6Off(const std::filesystem::path& folder) {
    std::vector<netlink::KernelLink> links;
    for (const std::uint32_t index : {7u, 8u}) {
        const auto name = "eth" + std::to_string(index);
        std::filesystem::create_directories(folder / name);
        std::ofstream(folder / name / "disable_ipv6") << "1\n";
        netlink::KernelLink link;
        link.index = index;
        link.name = name;
        link.flags = IFF_UP | IFF_RUNNING;
        links.push_back(link);
    }
    return links;
}

TEST(LinkLocalSilentManager, AHungNetworkManagerHoldsUpNeitherTheIOPoolNorTheMonitor) {
    const auto daemon = ov::testing::findDbusDaemon();
    if (!daemon) {
        GTEST_SKIP() << "dbus-daemon is not installed (scripts/setup installs dbus)";
    }
    ov::testing::PrivateBus bus(*daemon);
    ASSERT_FALSE(bus.address().empty());
    SilentNetworkManager manager(bus.address());
    ASSERT_TRUE(manager.isUp());

    // Two links up without their link-local address, IPv6 switched off on both.
    ov::testing::TemporaryFolder folder;
    std::vector<netlink::KernelLink> links;
    for (const std::uint32_t index : {7u, 8u}) {
        const auto name = "eth" + std::to_string(index);
        std::filesystem::create_directories(folder.path() / name);
        std::ofstream(folder.path() / name / "disable_ipv6") << "1\n";
        netlink::KernelLink link;
        link.index = index;
        link.name = name;
        link.flags = IFF_UP | IFF_RUNNING;
        links.push_back(link);
    }
    std::atomic<int> inCall = 0;
    std::atomic<bool> markerRan = false;
    std::atomic<bool> markerSawACallWaiting = false;
    const auto address = bus.address();
    auto service = std::make_shared<ProcLinkLocalAddressService>(
        nullptr, folder.path(), [links] { return ProcLinkLocalAddressService::KernelReading{links, {}}; },
        [&inCall, address](const std::string& interface) {
            ++inCall;
            const bool managed = NetworkManagerDevices::manages(interface, address);
            --inCall;
            return managed;
        });

    {
        // The I/O pool, of one thread so that anything that blocks it shows.
        asio::io_context pool;
        auto work = asio::make_work_guard(pool);
        std::thread running([&pool] { pool.run(); });
        auto inspector = std::make_shared<ov::testing::FakeLinkInspector>();
        auto log = std::make_shared<RecordingLogSink>();
        auto monitor = LinkLocalMonitor::make(pool.get_executor(), inspector, service, nullptr,
                                              std::make_shared<ov::testing::FakeSystemEventSource>(),
                                              std::make_shared<UptimeClock>(), nullptr, log);
        monitor->start();
        inspector->publish(LinkFacts::make(CableState::none(), {lacking("eth7"), lacking("eth8")}));

        ASSERT_TRUE(waitFor([&] { return manager.questions() >= 1; })) << "the monitor asked NetworkManager";
        asio::post(pool, [&] {
            markerSawACallWaiting = inCall.load() > 0;
            markerRan = true;
        });
        ASSERT_TRUE(waitFor([&] { return markerRan.load(); }));
        EXPECT_TRUE(markerSawACallWaiting) << "the pool served other work while NetworkManager held the question";

        // Each link's question waits out its bus call's 2 s: beyond the monitor's patience, which
        // says so once, and the late answer still arrives as an event.
        EXPECT_TRUE(waitFor([&] { return log->contains("did not say within 3 s which links have IPv6 off"); }));
        EXPECT_TRUE(waitFor([&] { return log->contains("The network services answered which links have IPv6 off"); }));
        EXPECT_GE(manager.questions(), 2) << "a call for each link";

        monitor->stop();
        monitor.reset();
        work.reset();
        pool.stop();
        running.join();
    }
}

TEST(LinkLocalSilentManager, TheRepairAsksAHungNetworkManagerOffTheMonitorsStrandAndTakesTheAnswerThere) {
    const auto daemon = ov::testing::findDbusDaemon();
    if (!daemon) {
        GTEST_SKIP() << "dbus-daemon is not installed (scripts/setup installs dbus)";
    }
    ov::testing::PrivateBus bus(*daemon);
    ASSERT_FALSE(bus.address().empty());
    SilentNetworkManager manager(bus.address());
    ASSERT_TRUE(manager.isUp());
    ov::testing::TemporaryFolder folder;
    const auto links = linksWithIPv6Off(folder.path());

    // NetworkManager answers at once that it keeps neither link, until it falls silent.
    std::atomic<bool> silent = false;
    std::atomic<int> inCall = 0;
    const auto address = bus.address();
    std::mutex mutex;
    std::vector<std::string> batches;
    auto log = std::make_shared<RecordingLogSink>();
    {
        // The monitor's strand runs on this thread, step by step; its questions run on threads of
        // their own, as the program's do.
        StepExecutor step;
        auto clock = std::make_shared<VirtualClock>(step);
        AdministratorBatchRunner::Executor recording =
            [&mutex, &batches](std::string batch) -> asio::awaitable<AdministratorBatchReply> {
            {
                const std::lock_guard lock(mutex);
                batches.push_back(std::move(batch));
            }
            co_return AdministratorBatchReply{AdministratorBatchReply::Output{"OVDONE 0\n"}};
        };
        auto runner = std::make_shared<AdministratorBatchRunner>(step.executor(), false, *log, recording, [] { return true; });
        auto service = std::make_shared<ProcLinkLocalAddressService>(
            runner, folder.path(), [links] { return ProcLinkLocalAddressService::KernelReading{links, {}}; },
            [&silent, &inCall, address](const std::string& interface) {
                if (!silent.load()) {
                    return false;
                }
                ++inCall;
                const bool managed = NetworkManagerDevices::manages(interface, address);
                --inCall;
                return managed;
            },
            [](std::uint32_t) { return std::optional<std::string>(); },
            // The runner records the batch instead of asking pkexec, which need not be installed.
            [] { return true; });
        auto inspector = std::make_shared<ov::testing::FakeLinkInspector>();
        auto monitor = LinkLocalMonitor::make(step.executor(), inspector, service, nullptr,
                                              std::make_shared<ov::testing::FakeSystemEventSource>(), clock, nullptr, log,
                                              LinkLocalMonitor::threadPerQuestion(step.executor()));
        monitor->start();
        step.runReady();
        inspector->publish(LinkFacts::make(CableState::none(), {lacking("eth7"), lacking("eth8")}));
        // The answers come from the questions' threads while virtual time passes the 15 s a gap must last.
        const auto stepUntil = [&step, &clock](auto done, bool advancing) {
            for (int round = 0; round < 2000; ++round) {
                step.runReady();
                if (done()) {
                    return true;
                }
                std::this_thread::sleep_for(5ms);
                if (advancing && round % 4 == 3) {
                    clock->advance(TimeSpan::seconds(1));
                }
            }
            return false;
        };
        ASSERT_TRUE(stepUntil([&] { return monitor->status().offersRepair(); }, true));
        // The monitor's own questions, answered at once while time stands still, are all in.
        for (int round = 0; round < 100; ++round) {
            step.runReady();
            std::this_thread::sleep_for(2ms);
        }

        // NetworkManager falls silent, and the repair asks it which links it keeps now.
        silent = true;
        bool repaired = false;
        auto repair = spawnTask(step.executor(), [monitor, &repaired]() -> asio::awaitable<void> {
            const PrivilegedPrompt prompt{"Orvane turns IPv6 back on"};
            co_await monitor->repair(prompt);
            repaired = true;
        });
        ASSERT_TRUE(stepUntil([&] { return manager.questions() >= 1; }, false)) << "the repair asked NetworkManager";
        bool strandSawACallWaiting = false;
        bool markerRan = false;
        asio::post(monitor->strand(), [&] {
            strandSawACallWaiting = inCall.load() > 0;
            markerRan = true;
        });
        step.runReady();
        EXPECT_TRUE(markerRan);
        EXPECT_TRUE(strandSawACallWaiting) << "the monitor's strand served other work while NetworkManager held the question";
        EXPECT_TRUE(monitor->status().isRepairing);

        // Unanswered, each link is left to the manager that may keep it: nothing runs.
        ASSERT_TRUE(stepUntil([&] { return repaired; }, false));
        EXPECT_TRUE(log->contains("The link-local repair has nothing to turn on"));
        EXPECT_FALSE(monitor->status().isRepairing);
        {
            const std::lock_guard lock(mutex);
            EXPECT_TRUE(batches.empty());
        }

        // Once NetworkManager answers again that it keeps neither, the repair turns both on.
        silent = false;
        ASSERT_TRUE(stepUntil([&] { return monitor->status().offersRepair(); }, true));
        repaired = false;
        repair = spawnTask(step.executor(), [monitor, &repaired]() -> asio::awaitable<void> {
            const PrivilegedPrompt prompt{"Orvane turns IPv6 back on"};
            co_await monitor->repair(prompt);
            repaired = true;
        });
        ASSERT_TRUE(stepUntil([&] { return repaired; }, true));
        {
            const std::lock_guard lock(mutex);
            ASSERT_EQ(batches.size(), 1u);
            EXPECT_NE(batches[0].find("net/ipv6/conf/eth7/"), std::string::npos) << batches[0];
            EXPECT_NE(batches[0].find("net/ipv6/conf/eth8/"), std::string::npos) << batches[0];
        }

        monitor->stop();
        repair = Task<void>();
        step.runReady();
        monitor.reset();
        step.runReady();
    }
}

} // namespace
} // namespace ov::app::link_local_silent_manager_test
