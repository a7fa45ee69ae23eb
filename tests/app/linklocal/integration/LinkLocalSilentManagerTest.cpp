// The link-local monitor against a NetworkManager that takes every question and never answers, on a
// private bus: its questions run off the I/O pool, so the pool serves other work meanwhile, and the
// answer (the bus call's own timeout) comes back later as an event.

#include "app/host/ProcLinkLocalAddressService.h"
#include "application/devices/LinkLocalMonitor.h"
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
#include <thread>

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

} // namespace
} // namespace ov::app::link_local_silent_manager_test
