#include "app/host/ProcLinkLocalAddressService.h"

#include "core/logging/testing/RecordingLogSink.h"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include <fstream>

namespace ov::app::proc_link_local_test {
namespace {

class ProcLinkLocalAddressServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() /
                 ("orvane-ipv6-conf-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    void configure(const std::string& interface, int disabled, int generation) {
        std::filesystem::create_directories(folder / interface);
        std::ofstream(folder / interface / "disable_ipv6") << disabled << "\n";
        std::ofstream(folder / interface / "addr_gen_mode") << generation << "\n";
    }

    std::filesystem::path folder;
    asio::io_context io;
};

TEST_F(ProcLinkLocalAddressServiceTest, InterfacesWithIPv6OrAddressGenerationOff) {
    configure("all", 1, 0);
    configure("lo", 1, 0);
    configure("eth0", 0, 0);
    configure("veth0", 1, 0);
    configure("wlan0", 0, 1);
    configure("usb0", 0, 2); // stable-privacy addresses: still generated
    ProcLinkLocalAddressService service(nullptr, folder);
    EXPECT_EQ(service.interfacesWithIPv6Off(), (std::vector<std::string>{"veth0", "wlan0"}));
    EXPECT_EQ(service.servicesWithIPv6Off({"wlan0", "eth0", "gone0", "../all", "veth0"}),
              (std::vector<std::string>{"veth0", "wlan0"}));
    EXPECT_EQ(service.secureNeighborState(), SecureNeighborState{});
}

TEST_F(ProcLinkLocalAddressServiceTest, TheBatchTurnsEachInterfaceBackOnAndTakesOnlyKernelNames) {
    const auto batch = ProcLinkLocalAddressService::repairBatch({"veth0", "eth0.100", "x'; reboot; '", "", "../lo"});
    EXPECT_NE(batch.find("step L1\n/usr/sbin/sysctl -q -w 'net/ipv6/conf/veth0/addr_gen_mode=0'"), std::string::npos)
        << batch;
    EXPECT_NE(batch.find("'net/ipv6/conf/veth0/disable_ipv6=1'"), std::string::npos);
    EXPECT_NE(batch.find("'net/ipv6/conf/veth0/disable_ipv6=0'"), std::string::npos);
    EXPECT_NE(batch.find("step L2\n/usr/sbin/sysctl -q -w 'net/ipv6/conf/eth0.100/addr_gen_mode=0'"), std::string::npos);
    EXPECT_EQ(batch.find("reboot"), std::string::npos);
    EXPECT_EQ(batch.find("step L3"), std::string::npos);
    EXPECT_EQ(batch.find("../lo"), std::string::npos);
    EXPECT_TRUE(batch.ends_with("T0))\"\n")) << batch;
    for (const auto& [name, plausible] : std::vector<std::pair<std::string, bool>>{
             {"eth0", true}, {"br-1a2b", true}, {"veth0@if3", true}, {"abcdefghijklmno", true},
             {"abcdefghijklmnop", false}, {".", false}, {"..", false}, {"a/b", false}, {"a b", false}, {"", false}}) {
        EXPECT_EQ(ProcLinkLocalAddressService::isPlausibleInterfaceName(name), plausible) << name;
    }
}

TEST_F(ProcLinkLocalAddressServiceTest, TheRunnersOutcomeBecomesTheRepairsFailure) {
    configure("veth0", 1, 0);
    struct Row {
        std::optional<DisplayAccountChangeFailure> runner;
        std::optional<LinkLocalRepairFailure> repair;
    };
    for (const Row& row : {Row{std::nullopt, std::nullopt},
                           Row{DisplayAccountChangeFailure::cancelled, LinkLocalRepairFailure::cancelled},
                           Row{DisplayAccountChangeFailure::damaged, LinkLocalRepairFailure::damaged},
                           Row{DisplayAccountChangeFailure::failedPartly, LinkLocalRepairFailure::failed},
                           Row{DisplayAccountChangeFailure::failedAndUndone, LinkLocalRepairFailure::failed}}) {
        std::vector<std::string> batches;
        AdministratorBatchRunner::Executor scripted =
            [&batches, row](std::string batch) -> asio::awaitable<AdministratorBatchReply> {
            batches.push_back(std::move(batch));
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
        RecordingLogSink log;
        auto runner = std::make_shared<AdministratorBatchRunner>(
            io.get_executor(), false, log, scripted,
            [damaged = row.runner == DisplayAccountChangeFailure::damaged] { return !damaged; });
        ProcLinkLocalAddressService service(runner, folder);
        std::optional<LinkLocalRepairFailure> failure;
        const PrivilegedPrompt prompt{"repair"};
        asio::co_spawn(io, service.repair(prompt), [&failure](std::exception_ptr error) {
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
        EXPECT_EQ(failure, row.repair);
    }
}

} // namespace
} // namespace ov::app::proc_link_local_test
