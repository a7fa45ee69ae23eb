// In a network namespace of its own: a veth pair whose first end has IPv6 switched off. The
// Permissions tab names the interface; the repair batch (run as root here, not behind the prompt)
// brings its link-local address back, and the tab clears. Needs root; skips and says why without.

#include "CommandOutput.h"

#include "app/host/InterfaceAddressInspector.h"
#include "app/host/ProcLinkLocalAddressService.h"
#include "application/settings/LivePermissionsSettingsFacade.h"
#include "application/settings/SettingsFacadeFixture.h"
#include "core/concurrency/VirtualClock.h"
#include "platform/account/HostDisplayAccountReader.h"
#include "platform/commands/SystemCommandRunner.h"
#include "ports/testing/FakeLinkWatch.h"

#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace ov::app::link_local_repair_test {
namespace {

using namespace settingsfacadetest;

class NoLocalNetworkQuestion final : public PermissionService {
public:
    asio::awaitable<ScreenRecordingPermission> screenRecording() override { co_return ScreenRecordingPermission::granted; }
    AsyncQueue<ScreenRecordingPermission> screenRecordingUpdates() override { return AsyncQueue<ScreenRecordingPermission>(); }
    asio::awaitable<void> requestScreenRecording() override { co_return; }
    asio::awaitable<LocalNetworkAccess> localNetworkAccess() override { co_return LocalNetworkAccess::notRequired; }
};

using linklocaltest::output;

class LinkLocalRepairTest : public SettingsFacadeFixture {
protected:
    /// Runs the step executor until `done` holds or about `seconds` passed in real time.
    template <class Done>
    bool runUntil(Done done, int seconds = 20) {
        for (int round = 0; round < seconds * 100; ++round) {
            step.runReady();
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
};

TEST_F(LinkLocalRepairTest, TheTabNamesTheInterfaceAndTheRepairBringsItsAddressBack) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "making a network namespace needs root";
    }
    // Before any thread exists: every thread and process made later lives in the new namespace.
    if (unshare(CLONE_NEWNET) != 0) {
        GTEST_SKIP() << "no network namespace could be made here";
    }
    ASSERT_EQ(std::system("/usr/bin/ip link set lo up && /usr/bin/ip link add veth0 type veth peer name veth1 && "
                          "/usr/sbin/sysctl -q -w net.ipv6.conf.veth0.disable_ipv6=1 && "
                          "/usr/bin/ip addr add 192.0.2.1/24 dev veth0 && /usr/bin/ip addr add 192.0.2.2/24 dev veth1 && "
                          "/usr/bin/ip link set veth0 up && /usr/bin/ip link set veth1 up"),
              0);
    // Beside it a link kept as a network manager keeps it (address generation off, the link-local
    // address added by hand) and one that is down with IPv6 off: the repair leaves both as they are.
    ASSERT_EQ(std::system("/usr/bin/ip link add veth2 type veth peer name veth3 && "
                          "/usr/sbin/sysctl -q -w net.ipv6.conf.veth2.addr_gen_mode=1 && "
                          "/usr/bin/ip addr add 192.0.2.5/24 dev veth2 && /usr/bin/ip addr add fe80::5/64 dev veth2 && "
                          "/usr/bin/ip link set veth2 up && /usr/bin/ip link set veth3 up && "
                          "/usr/bin/ip link add veth4 type veth peer name veth5 && "
                          "/usr/sbin/sysctl -q -w net.ipv6.conf.veth4.disable_ipv6=1 && "
                          "/usr/bin/ip addr add 192.0.2.7/24 dev veth4"),
              0);

    auto sink = std::make_shared<RecordingLogSink>();
    auto clock = std::make_shared<VirtualClock>(step);
    auto inspector = InterfaceAddressInspector::make(step.executor(), clock);
    // As root the batch runs as it is, through env instead of the prompt.
    AdministratorBatchRunner::Executor asRoot = [](std::string batch) -> asio::awaitable<AdministratorBatchReply> {
        auto invocation = AdministratorBatchRunner::shellInvocation(std::move(batch), "/usr/bin/env");
        const auto ran = co_await SystemCommandRunner::execute(std::move(invocation));
        co_return AdministratorBatchRunner::replyOf(ran);
    };
    auto runner =
        std::make_shared<AdministratorBatchRunner>(step.executor(), false, *sink, asRoot, [] { return true; });
    // The runner runs the batch itself, so the repair can be asked for whether pkexec is installed or not.
    auto addresses = std::make_shared<ProcLinkLocalAddressService>(
        runner, "/proc/sys/net/ipv6/conf", ProcLinkLocalAddressService::readKernel,
        ProcLinkLocalAddressService::networkManagerManages, ProcLinkLocalAddressService::networkdManages, [] { return true; });
    auto events = std::make_shared<testing::FakeSystemEventSource>();
    // The test runs as root, who administers the machine.
    // Its questions run at once, so that the virtual seconds below find them answered.
    auto monitor = LinkLocalMonitor::make(step.executor(), inspector, addresses, std::make_shared<HostDisplayAccountReader>(),
                                          events, clock, {}, sink, [](std::function<void()> question) { question(); });

    auto& controller = makeSettings(Role::display);
    servicetest::RecordingSettingsOpener opener;
    NoLocalNetworkQuestion permissions;
    auto facade = LivePermissionsSettingsFacade::make(step.executor(), {.display = DisplayPermissionInputs{},
                                                                        .settings = controller,
                                                                        .clock = clock,
                                                                        .linkLocal = monitor,
                                                                        .permissions = permissions,
                                                                        .evidence = {},
                                                                        .systemSettings = opener,
                                                                        .systemEvents = *events,
                                                                        .analytics = analytics,
                                                                        .relaunchApplication = {}});
    monitor->start();
    ASSERT_TRUE(run(facade->start()));
    // The gap must last 15 s before it is reported.
    for (int second = 0; second < 20; ++second) {
        clock->advance(TimeSpan::seconds(1));
        step.runReady();
    }
    EXPECT_EQ(facade->snapshot().linkLocal.verdict,
              LinkLocalVerdict::missing({"veth0"}, LinkLocalCause::ipv6Off({"veth0"})));
    ASSERT_TRUE(facade->snapshot().linkLocal.offersRepair());

    bool repaired = false;
    auto repair = spawnTask(step.executor(), [&facade, &repaired]() -> asio::awaitable<void> {
        const PrivilegedPrompt prompt{"Orvane turns IPv6 back on"};
        co_await facade->repairLinkLocalAddresses(prompt);
        repaired = true;
    });
    ASSERT_TRUE(runUntil([] { return output("/bin/cat /proc/sys/net/ipv6/conf/veth0/disable_ipv6") == "0\n"; }));
    EXPECT_TRUE(facade->snapshot().linkLocal.isRepairing);
    // The kernel makes the address within moments; then the settling wait runs out.
    ASSERT_TRUE(runUntil([] { return output("/usr/bin/ip -j addr show dev veth0").find("\"fe80::") != std::string::npos; }));
    for (int second = 0; second < 60 && !repaired; ++second) {
        runUntil([] { return false; }, 0);
        step.runReady();
        clock->advance(TimeSpan::seconds(1));
        step.runReady();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(repaired);

    EXPECT_NE(output("/usr/bin/ip -j addr show dev veth0").find("\"local\":\"fe80::"), std::string::npos);
    EXPECT_EQ(output("/bin/cat /proc/sys/net/ipv6/conf/veth2/addr_gen_mode"), "1\n");
    EXPECT_EQ(output("/bin/cat /proc/sys/net/ipv6/conf/veth4/disable_ipv6"), "1\n");
    EXPECT_EQ(facade->snapshot().linkLocal.verdict, LinkLocalVerdict::ok());
    EXPECT_FALSE(facade->snapshot().linkLocal.isRepairing);
    EXPECT_FALSE(facade->snapshot().linkLocal.repairDidNotHelp);
    EXPECT_TRUE(sink->contains("The link-local repair worked"));
    // Everything goes, and its cancelled waits are run out, before the clock and the executor go.
    monitor->stop();
    repair = Task<void>();
    facade.reset();
    monitor.reset();
    inspector.reset();
    step.runReady();
}

} // namespace
} // namespace ov::app::link_local_repair_test
