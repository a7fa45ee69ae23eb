#include "app/host/HostSystemInformation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace ov::app::host_adapters_test {
namespace {

TEST(HostSystemInformation, TheComputerNameIsThePrettyHostNameElseTheHostName) {
    struct Case {
        std::string_view machineInfo;
        std::string_view hostName;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"PRETTY_HOSTNAME=\"Studio Display\"\nCHASSIS=desktop\n", "studio", "Studio Display"},
        {"CHASSIS=desktop\nPRETTY_HOSTNAME='Den'\n", "den", "Den"},
        {"PRETTY_HOSTNAME=Plain\n", "x", "Plain"},
        {"PRETTY_HOSTNAME=\"\"\n", "workbench", "workbench"},
        {"", " lab ", "lab"},
        {"", "", "Linux"},
    };
    for (const auto& [info, host, expected] : cases) {
        EXPECT_EQ(HostSystemInformation::computerName(info, host), expected) << info << " / " << host;
    }
}

TEST(HostSystemInformation, TheSystemVersionIsTheKernelReleasesLeadingNumbers) {
    EXPECT_EQ(HostSystemInformation::kernelVersion("6.1.0-18-amd64"), (SystemVersion{6, 1, 0}));
    EXPECT_EQ(HostSystemInformation::kernelVersion("5.15.133.1-microsoft-standard-WSL2"), (SystemVersion{5, 15, 133}));
    EXPECT_EQ(HostSystemInformation::kernelVersion("6.8"), (SystemVersion{6, 8, 0}));
    EXPECT_EQ(HostSystemInformation::kernelVersion("rolling"), (SystemVersion{0, 0, 0}));
}

} // namespace
} // namespace ov::app::host_adapters_test
