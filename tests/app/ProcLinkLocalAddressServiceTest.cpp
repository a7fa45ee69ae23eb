/*
 * Checks how links without an IPv6 link-local address are found and repaired, using a made-up
 * kernel reading, a temporary folder of per-link settings and scripted network managers. The calls
 * build on each other: servicesWithIPv6Off names the links that lack their address,
 * managedServices learns which of them a network manager keeps, and interfacesToRepair and repair
 * act on the rest. The repair hands a shell batch to an AdministratorBatchRunner whose executor is
 * a function of the test. Tests change the shared fixture state between calls to see which answers
 * are remembered and which are read again.
 */
#include "app/host/ProcLinkLocalAddressService.h"

#include "core/logging/testing/RecordingLogSink.h"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include <net/if.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <utility>

namespace ov::app::proc_link_local_test {
namespace {

using KernelReading = ProcLinkLocalAddressService::KernelReading;

// Pads the leading bytes with zeros up to size and sets the last byte to 1: {0xfe, 0x80} becomes
// fe80::1, and {192, 168, 1} with size 4 becomes 192.168.1.1. The size must not be 0, since back()
// needs an element.
std::vector<std::uint8_t> address(std::initializer_list<std::uint8_t> start, std::size_t size = 16) {
    std::vector<std::uint8_t> bytes(start);
    bytes.resize(size, 0);
    bytes.back() = 1;
    return bytes;
}

// Holds the world the service sees. The service's callbacks read these members at the moment they
// are called, so a test can change kernel, managed or keptByNetworkd after building the service
// and the next question sees the change.
class ProcLinkLocalAddressServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name keeps tests that run side by side in separate processes out of each
        // other's folder. Clearing it first drops what a run that ended early left behind.
        folder = std::filesystem::temp_directory_path() /
                 ("orvane-ipv6-conf-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    void configure(const std::string& interface, int disabled, int generation) {
        std::filesystem::create_directories(folder / interface);
        // Each temporary stream is closed at the end of its statement, so the value is on disk
        // before the service reads it.
        std::ofstream(folder / interface / "disable_ipv6") << disabled << "\n";
        std::ofstream(folder / interface / "addr_gen_mode") << generation << "\n";
    }
    /// A link in the kernel's answer, with these addresses.
    void link(const std::string& name, bool up, std::vector<std::vector<std::uint8_t>> addresses = {}) {
        // Indexes start at 2, as 1 is the loopback's on Linux, so an index differs from the
        // position in kernel.links: the third link sits at position 2 and has index 4.
        const auto index = static_cast<std::uint32_t>(kernel.links.size() + 2);
        netlink::KernelLink entry;
        entry.index = index;
        entry.name = name;
        entry.flags = up ? IFF_UP | IFF_RUNNING : 0;
        kernel.links.push_back(entry);
        for (auto& bytes : addresses) {
            // The length alone decides the family: 4 bytes are IPv4, any other length counts as
            // IPv6. It is taken before the bytes are moved into the entry.
            const auto family = static_cast<std::uint8_t>(bytes.size() == 4 ? AF_INET : AF_INET6);
            kernel.addresses.push_back({index, family, std::move(bytes), 64});
        }
    }
    // The callbacks capture the fixture itself, so the service must not outlive the test. The
    // kernel callback hands out a copy of the reading as it stands at that call.
    ProcLinkLocalAddressService service(std::shared_ptr<AdministratorBatchRunner> runner = nullptr) {
        return ProcLinkLocalAddressService(
            std::move(runner), folder, [this] { return kernel; },
            [this](const std::string& interface) {
                // Questions are recorded as well as answered, so that a test can prove
                // NetworkManager was not asked, which the answer alone would not show.
                asked.push_back(interface);
                return std::find(managed.begin(), managed.end(), interface) != managed.end();
            },
            [this](std::uint32_t index) -> std::optional<std::string> {
                // The question comes by index while the map is keyed by name, so the link is
                // looked up first. An empty path still means that networkd keeps the link; only
                // nullopt means that it does not.
                for (const auto& entry : kernel.links) {
                    if (const auto kept = keptByNetworkd.find(entry.name); entry.index == index && kept != keptByNetworkd.end()) {
                        return kept->second;
                    }
                }
                return std::nullopt;
            });
    }
    /// Runs the service's repair through a runner whose batch always completes; answers the
    /// batches it was given.
    std::vector<std::string> repairBatches(ProcLinkLocalAddressService& repairing) {
        // The handler expects no error even when there is nothing to repair: such a repair ends
        // quietly and the returned list is empty.
        asio::co_spawn(io, repairing.repair(prompt), [](std::exception_ptr error) { EXPECT_FALSE(error); });
        // A context that has run out of work stays stopped, and run() would then return at once
        // without running the repair. The restart is what lets a test repair more than once.
        io.restart();
        io.run();
        // Takes the batches out and leaves the list empty, so that the next call returns its own
        // batches alone.
        return std::exchange(ran, {});
    }
    std::shared_ptr<AdministratorBatchRunner> recordingRunner() {
        AdministratorBatchRunner::Executor scripted = [this](std::string batch) -> asio::awaitable<AdministratorBatchReply> {
            ran.push_back(std::move(batch));
            // The reply is the same whatever the batch holds. A batch for two links also gets the
            // line of step L1 alone, and the tests expect the closing OVDONE line to be enough for
            // success.
            co_return AdministratorBatchReply{AdministratorBatchReply::Output{"OVSTEP:L1 0\nOVDONE 0\n"}};
        };
        // The last callback answers true here; answering false is how
        // TheRunnersOutcomeBecomesTheRepairsFailure brings about the damaged outcome.
        return std::make_shared<AdministratorBatchRunner>(io.get_executor(), false, log, scripted, [] { return true; });
    }

    std::filesystem::path folder;
    KernelReading kernel;
    std::vector<std::string> managed;
    /// The links systemd-networkd keeps, by name, with their configuration files.
    std::map<std::string, std::string> keptByNetworkd;
    // The names NetworkManager was asked about, in order. It keeps growing until a test clears it,
    // so a check covers the calls since the last clear.
    std::vector<std::string> asked;
    std::vector<std::string> ran;
    RecordingLogSink log;
    const PrivilegedPrompt prompt{"repair"};
    // Declared last and so destroyed first: work still waiting in it is dropped while the log, the
    // lists and the prompt it may refer to still exist.
    asio::io_context io;
};

TEST_F(ProcLinkLocalAddressServiceTest, OnlyALinkThatIsUpWithoutItsAddressLacksItAndOnlyAnUnmanagedOneIsRepaired) {
    const auto fe80 = address({0xfe, 0x80});
    // The first columns describe the link, managed is NetworkManager's answer for it, and off is
    // the expected verdict. Whether it is repaired follows from the last two: off and not managed.
    struct Row {
        const char* name;
        bool up;
        std::vector<std::vector<std::uint8_t>> addresses;
        int disabled;
        int generation;
        bool managed;
        bool off;
    };
    // A row is off when the link is up, has no fe80 address, and either disabled or generation is
    // 1. The generation values 0 and 2 with IPv6 on are not off. In usb0's row fec0::1 shares its
    // first byte with fe80::1, so a check of that byte alone would wrongly count it as link-local.
    const Row rows[] = {
        // NetworkManager and systemd-networkd turn generation off and add the address themselves.
        {"wlp2s0", true, {address({192, 168, 1}, 4), fe80}, 0, 1, true, false},
        {"enp0s31f6", true, {fe80}, 0, 1, false, false},
        {"veth0", true, {address({192, 0, 2}, 4)}, 1, 0, false, true},
        // Neither IPv4 link-local, a global address nor a site-local one is the link-local one.
        {"usb0", true, {address({169, 254, 7}, 4), address({0x20, 0x01, 0x0d, 0xb8}), address({0xfe, 0xc0})}, 0, 1,
         false, true},
        // A link that is down has nothing to lack.
        {"eth1", false, {}, 0, 1, false, false},
        {"eth2", false, {}, 1, 0, false, false},
        // Generation on: its address is still to come.
        {"eth0", true, {}, 0, 0, false, false},
        {"usb1", true, {}, 0, 2, false, false},  // stable-privacy addresses: still generated
        // Truly without one, but NetworkManager's: IPv6 is turned on in its settings.
        {"enp5s0", true, {address({10, 0, 0}, 4)}, 0, 1, true, true},
    };
    std::vector<std::string> names;
    std::vector<std::string> off;
    std::vector<std::string> repaired;
    for (const auto& row : rows) {
        configure(row.name, row.disabled, row.generation);
        link(row.name, row.up, row.addresses);
        names.push_back(row.name);
        if (row.managed) {
            managed.push_back(row.name);
        }
        if (row.off) {
            off.push_back(row.name);
            if (!row.managed) {
                repaired.push_back(row.name);
            }
        }
    }
    // Gone from the kernel's links, and not a kernel name.
    configure("gone0", 1, 1);
    // veth0 is asked for a second time here but stands once in the expected list, so a repeated
    // name must not be answered twice. gone0 has settings that would count as off, which shows
    // that a settings folder without a kernel link is not enough.
    names.insert(names.end(), {"gone0", "../all", "veth0"});
    // The service answers in sorted order, not in the order asked: enp5s0, usb0, veth0 for off,
    // and usb0, veth0 for the repair.
    std::sort(off.begin(), off.end());
    std::sort(repaired.begin(), repaired.end());

    auto judging = service(recordingRunner());
    EXPECT_EQ(judging.servicesWithIPv6Off(names), off);
    EXPECT_TRUE(asked.empty()) << "NetworkManager is asked only of links that lack their address";
    EXPECT_EQ(judging.managedServices(off), std::vector<std::string>{"enp5s0"});
    // Cleared after the one call that may ask, so that the check after the repair covers both
    // interfacesToRepair and repair.
    asked.clear();
    EXPECT_EQ(judging.interfacesToRepair(), repaired);
    EXPECT_EQ(judging.secureNeighborState(), SecureNeighborState{});

    const auto batches = repairBatches(judging);
    EXPECT_TRUE(asked.empty()) << "the repair asked NetworkManager, whose answer may wait, again";
    // Both links go into one batch, so the executor runs once for the whole repair.
    ASSERT_EQ(batches.size(), 1u);
    for (const auto& row : rows) {
        // The path before the name and the slash after it are both needed: the row eth0 must not
        // be found inside veth0, which the batch does name.
        const bool named = batches[0].find("net/ipv6/conf/" + std::string(row.name) + "/") != std::string::npos;
        EXPECT_EQ(named, row.off && !row.managed) << row.name << "\n" << batches[0];
    }
}

// Runs the batch through a real /bin/sh, so that the failure comes from the batch's own error
// handling and not from a scripted reply. One link's setting succeeds and the other's fails, and
// the repair as a whole must then count as failed.
TEST_F(ProcLinkLocalAddressServiceTest, ABatchWhoseSettingFailsIsNoRepair) {
    configure("veth0", 1, 0);
    configure("veth1", 1, 0);
    link("veth0", true);
    link("veth1", true);
    // The batch as the administrator's shell runs it, with a stand-in for sysctl that fails for
    // one link (gone meanwhile, or refused) and sets the other.
    const auto standIn = folder / "sysctl";
    // The batch calls sysctl with -q, -w and the setting, so the setting is $3. The complaint goes
    // to standard error, as the real tool's does, and 2>&1 below brings it into the output.
    std::ofstream(standIn) << "#!/bin/sh\ncase \"$3\" in *veth1*) echo \"sysctl: cannot stat $3\" >&2; exit 1;; esac\nexit 0\n";
    std::filesystem::permissions(standIn, std::filesystem::perms::owner_all);
    AdministratorBatchRunner::Executor shell = [&](std::string batch) -> asio::awaitable<AdministratorBatchReply> {
        // The batch is kept as it was given, before the path of sysctl in it is exchanged.
        ran.push_back(batch);
        const std::string real = "/usr/sbin/sysctl ";
        for (auto at = batch.find(real); at != std::string::npos; at = batch.find(real, at)) {
            // The searched text is 17 characters long with its closing space, and 16 are replaced,
            // so the space before the arguments stays. The search then goes on behind the inserted
            // path, so it is not scanned again.
            batch.replace(at, real.size() - 1, standIn.string());
            at += standIn.string().size();
        }
        const auto script = folder / "batch.sh";
        // The stream closes at the end of the statement, so the shell finds the whole script.
        std::ofstream(script) << batch;
        std::string output;
        if (FILE* pipe = ::popen(("/bin/sh " + script.string() + " 2>&1").c_str(), "r")) {
            char buffer[512];
            // fread gives 0 at the end of the output, which ends the loop. The buffer has no
            // terminating null, so the count read is passed on.
            while (const auto got = std::fread(buffer, 1, sizeof buffer, pipe)) {
                output.append(buffer, got);
            }
            ::pclose(pipe);
        }
        // The shell's exit status is not handed over, so the runner must learn of the failure from
        // the printed text. If the pipe could not be opened, that text is empty.
        co_return AdministratorBatchReply{AdministratorBatchReply::Output{output}};
    };
    auto repairing = service(std::make_shared<AdministratorBatchRunner>(io.get_executor(), false, log, shell,
                                                                       [] { return true; }));
    // A repair takes up links that this answer named and that managedServices then found to be
    // nobody's, so both questions must come before it. Without them no batch would run.
    ASSERT_EQ(repairing.servicesWithIPv6Off({"veth0", "veth1"}), (std::vector<std::string>{"veth0", "veth1"}));
    ASSERT_TRUE(repairing.managedServices({"veth0", "veth1"}).empty());
    std::optional<LinkLocalRepairFailure> failure;
    // An error of another type is not caught here: it leaves io.run() and fails the test, rather
    // than passing as a repair without failure.
    asio::co_spawn(io, repairing.repair(prompt), [&](std::exception_ptr error) {
        try {
            if (error) {
                std::rethrow_exception(error);
            }
        } catch (const LinkLocalRepairError& repairError) {
            failure = repairError.which();
        }
    });
    io.restart();
    io.run();
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(failure, LinkLocalRepairFailure::failed) << "a repair whose setting failed was reported as made";
    EXPECT_TRUE(log.contains("IPv6 stays off")) << "the batch's own words are logged";
}

TEST_F(ProcLinkLocalAddressServiceTest, ALinkNetworkdKeepsIsLeftToItAndNamedWithItsConfiguration) {
    for (const char* name : {"veth0", "eth3", "eth4"}) {
        // Both settings stand in the way on each of the three links, so they differ only in who
        // keeps them.
        configure(name, 1, 1);
        link(name, true, {address({192, 0, 2}, 4)});
    }
    keptByNetworkd = {{"eth3", "/etc/systemd/network/20-eth3.network"}, {"eth4", ""}};
    auto judging = service(recordingRunner());
    const auto off = judging.servicesWithIPv6Off({"veth0", "eth3", "eth4"});
    ASSERT_EQ(off, (std::vector<std::string>{"eth3", "eth4", "veth0"}));
    EXPECT_EQ(judging.managedServices(off), (std::vector<std::string>{"eth3", "eth4"}));
    // This holds over both calls above: finding the links asks NetworkManager nothing, and
    // managedServices asks it just once, about the link that networkd did not claim.
    EXPECT_EQ(asked, std::vector<std::string>{"veth0"}) << "NetworkManager is not asked of networkd's links";
    EXPECT_EQ(judging.networkdServices(off),
              (std::vector<NetworkdService>{{"eth3", "/etc/systemd/network/20-eth3.network"}, {"eth4", ""}}));
    EXPECT_EQ(judging.interfacesToRepair(), std::vector<std::string>{"veth0"});
    const auto batches = repairBatches(judging);
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].find("eth3"), std::string::npos) << batches[0];
    EXPECT_EQ(batches[0].find("eth4"), std::string::npos) << batches[0];
}

// Follows one service through its states: nothing named, named but not yet checked for a manager,
// ready for repair, changed meanwhile, and named anew. A repair runs a batch in the third state
// alone.
TEST_F(ProcLinkLocalAddressServiceTest, TheRepairTurnsOnOnlyWhatTheLastAnswerNamedAndStillLacks) {
    configure("veth0", 1, 0);
    configure("veth1", 1, 0);
    configure("usb0", 0, 1);
    link("veth0", true);
    link("veth1", true);
    link("usb0", true);
    auto judging = service(recordingRunner());
    EXPECT_TRUE(repairBatches(judging).empty()) << "nothing named yet: nothing is repaired";

    // Other links lacking theirs are not the ones the row names.
    ASSERT_EQ(judging.servicesWithIPv6Off({"veth0", "usb0"}), (std::vector<std::string>{"usb0", "veth0"}));
    EXPECT_TRUE(repairBatches(judging).empty()) << "no link is known to be kept by no network manager yet";
    EXPECT_TRUE(judging.managedServices({"usb0", "veth0"}).empty());
    auto batches = repairBatches(judging);
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_NE(batches[0].find("net/ipv6/conf/veth0/"), std::string::npos);
    EXPECT_NE(batches[0].find("net/ipv6/conf/usb0/"), std::string::npos);
    EXPECT_EQ(batches[0].find("veth1"), std::string::npos) << batches[0];

    // Between the answer and the repair usb0 got its address and NetworkManager took veth0 over, as
    // the question asked again before a repair finds.
    kernel.addresses.push_back({kernel.links[2].index, AF_INET6, address({0xfe, 0x80}), 64});
    managed = {"veth0"};
    // The two links drop out for different reasons: usb0 now has its address, so it is no longer
    // lacking, while veth0 still lacks its own but is kept by NetworkManager.
    EXPECT_EQ(judging.managedServices({"usb0", "veth0"}), std::vector<std::string>{"veth0"});
    EXPECT_TRUE(judging.interfacesToRepair().empty());
    EXPECT_TRUE(repairBatches(judging).empty());

    // An empty answer leaves nothing for a repair.
    managed.clear();
    // veth0 still has no address, but this answer is about usb0 alone and replaces the one before,
    // so the next repair must not go back to veth0.
    ASSERT_TRUE(judging.servicesWithIPv6Off({"usb0"}).empty());
    EXPECT_TRUE(repairBatches(judging).empty());
}

TEST_F(ProcLinkLocalAddressServiceTest, TheBatchTurnsEachInterfaceBackOnAndTakesOnlyKernelNames) {
    // Two of the five names are accepted. Steps are numbered over the accepted ones, so veth0 is
    // L1, eth0.100 is L2 and there is no L3. The third name would end the quoted setting and start
    // a command of its own if it were let through.
    const auto batch = ProcLinkLocalAddressService::repairBatch({"veth0", "eth0.100", "x'; reboot; '", "", "../lo"});
    // Pins addr_gen_mode as the first setting of the step; the place of disable_ipv6=0 within the
    // batch is left open.
    EXPECT_NE(batch.find("step L1\n/usr/sbin/sysctl -q -w 'net/ipv6/conf/veth0/addr_gen_mode=0'"), std::string::npos)
        << batch;
    EXPECT_NE(batch.find("'net/ipv6/conf/veth0/disable_ipv6=0'"), std::string::npos);
    EXPECT_EQ(batch.find("disable_ipv6=1"), std::string::npos) << "turning IPv6 off drops the link's addresses";
    // With slashes between the parts, sysctl takes the dot in eth0.100 as part of the name and not
    // as a separator.
    EXPECT_NE(batch.find("step L2\n/usr/sbin/sysctl -q -w 'net/ipv6/conf/eth0.100/addr_gen_mode=0'"), std::string::npos);
    EXPECT_EQ(batch.find("reboot"), std::string::npos);
    EXPECT_EQ(batch.find("step L3"), std::string::npos);
    EXPECT_EQ(batch.find("../lo"), std::string::npos);
    EXPECT_TRUE(batch.ends_with("T0))\"\n")) << batch;
    // The fifteen letters up to o pass and the sixteen up to p do not, as Linux keeps a name in 16
    // bytes with its terminating null. The names . and .. would lead to another folder of the
    // settings tree.
    for (const auto& [name, plausible] : std::vector<std::pair<std::string, bool>>{
             {"eth0", true}, {"br-1a2b", true}, {"veth0@if3", true}, {"abcdefghijklmno", true},
             {"abcdefghijklmnop", false}, {".", false}, {"..", false}, {"a/b", false}, {"a b", false}, {"", false}}) {
        EXPECT_EQ(ProcLinkLocalAddressService::isPlausibleInterfaceName(name), plausible) << name;
    }
}

TEST_F(ProcLinkLocalAddressServiceTest, TheRunnersOutcomeBecomesTheRepairsFailure) {
    configure("veth0", 1, 0);
    link("veth0", true);
    // At most one of runner and pkexec is set in a row and chooses the scripted reply; repair is
    // the expected failure, where nullopt means that the repair succeeds.
    struct Row {
        std::optional<DisplayAccountChangeFailure> runner;
        std::optional<LinkLocalRepairFailure> repair;
        /// How pkexec itself ended, where it gave no right: its status and what it printed.
        std::optional<SystemCommandOutput> pkexec = std::nullopt;
    };
    const auto refused = [](std::int32_t status, std::string said) {
        return SystemCommandOutput{status, "", std::move(said)};
    };
    // Status 127 stands in three rows with two different outcomes, so the status alone cannot
    // decide and the text on standard error must. Partly failed and undone batches both become
    // failed: the repair's failure does not tell them apart.
    for (const Row& row :
         {Row{std::nullopt, std::nullopt},
          Row{DisplayAccountChangeFailure::cancelled, LinkLocalRepairFailure::cancelled},
          Row{DisplayAccountChangeFailure::damaged, LinkLocalRepairFailure::damaged},
          Row{DisplayAccountChangeFailure::failedPartly, LinkLocalRepairFailure::failed},
          Row{DisplayAccountChangeFailure::failedAndUndone, LinkLocalRepairFailure::failed},
          Row{std::nullopt, LinkLocalRepairFailure::cancelled, refused(126, "")},
          Row{std::nullopt, LinkLocalRepairFailure::notAuthorized,
              refused(127, "Error executing command as another user: Not authorized\n\nThis incident has been reported.\n")},
          Row{std::nullopt, LinkLocalRepairFailure::notAuthorized,
              refused(127, "==== AUTHENTICATION FAILED ====\nError executing command as another user: Not authorized\n")},
          Row{std::nullopt, LinkLocalRepairFailure::noAuthenticationAgent,
              refused(127, "Error executing command as another user: No authentication agent found.\n")},
          Row{std::nullopt, LinkLocalRepairFailure::failed, refused(1, "/bin/sh: 1: cannot create: Read-only file system\n")}}) {
        std::vector<std::string> batches;
        AdministratorBatchRunner::Executor scripted =
            [&batches, row](std::string batch) -> asio::awaitable<AdministratorBatchReply> {
            batches.push_back(std::move(batch));
            if (row.pkexec) {
                co_return AdministratorBatchRunner::replyOf(*row.pkexec);
            }
            if (row.runner == DisplayAccountChangeFailure::cancelled) {
                co_return AdministratorBatchReply{AdministratorBatchReply::Error{AdministratorBatchReply::Error::cancelledNumber, ""}};
            }
            if (row.runner) {
                co_return AdministratorBatchReply{AdministratorBatchReply::Output{
                    row.runner == DisplayAccountChangeFailure::failedPartly ? "OVSTEP:L1 0\nOVFAIL:partly\n"
                                                                            : "OVSTEP:L1 0\nOVFAILED:L1 1 0\nOVFAIL:undone\n"}};
            }
            co_return AdministratorBatchReply{AdministratorBatchReply::Output{"OVSTEP:L1 0\nOVDONE 0\n"}};
        };
        // For the damaged row this callback answers false. The scripted reply of that row would be
        // the undone one, which gives failed, so damaged can come from the callback alone.
        auto runner = std::make_shared<AdministratorBatchRunner>(
            io.get_executor(), false, log, scripted,
            [damaged = row.runner == DisplayAccountChangeFailure::damaged] { return !damaged; });
        auto repairing = service(runner);
        ASSERT_EQ(repairing.servicesWithIPv6Off({"veth0"}), std::vector<std::string>{"veth0"});
        ASSERT_TRUE(repairing.managedServices({"veth0"}).empty());
        std::optional<LinkLocalRepairFailure> failure;
        asio::co_spawn(io, repairing.repair(prompt), [&failure](std::exception_ptr error) {
            if (!error) {
                return;
            }
            try {
                std::rethrow_exception(error);
            } catch (const LinkLocalRepairError& repair) {
                failure = repair.which();
            }
        });
        io.restart();
        io.run();
        EXPECT_EQ(failure, row.repair) << (row.pkexec ? row.pkexec->standardError : std::string());
    }
}

} // namespace
} // namespace ov::app::proc_link_local_test
