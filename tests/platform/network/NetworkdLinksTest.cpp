/*
 * Checks how NetworkdLinks decides from a systemd-networkd state file whether a link belongs to
 * networkd, and which file configures it. The first test passes file contents straight to the
 * parser. The second goes through the overload that builds the path from a folder and an interface
 * index, so it also covers files that are missing or too large. Both overloads answer with an
 * optional string.
 */
#include "platform/TemporaryFolder.h"
#include "platform/network/NetworkdLinks.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace ov::networkd_links_test {
namespace {

TEST(NetworkdLinks, ALinkIsNetworkdsWhileItsStateSaysSoWithTheFileItIsConfiguredBy) {
    struct Case {
        std::string what;
        std::string file;
        // The two empty answers differ: nullopt says the link is not networkd's, while an empty
        // string says networkd manages it but no file can be shown.
        std::optional<std::string> configuration;
    };
    // The case with a NUL passes its length, 24, because a plain literal would end at the NUL: 22
    // characters, a newline, then the NUL itself.
    const std::vector<Case> cases{
        {"configured by a file",
         "# This is private data. Do not parse.\nADMIN_STATE=configured\nOPER_STATE=routable\n"
         "NETWORK_FILE=/etc/systemd/network/20-wired.network\n",
         "/etc/systemd/network/20-wired.network"},
        {"still being configured, with a file ending in CR LF",
         "ADMIN_STATE=configuring\r\nNETWORK_FILE=/run/systemd/network/10-netplan-eth0.network\r\n",
         "/run/systemd/network/10-netplan-eth0.network"},
        {"managed, naming no file", "ADMIN_STATE=failed\n", ""},
        {"a file that is no plain absolute path is not shown",
         "ADMIN_STATE=configured\nNETWORK_FILE=relative/x.network\n", ""},
        {"a file with a control character is not shown", "ADMIN_STATE=configured\nNETWORK_FILE=/etc/a\x1b[2J\n", ""},
        {"left alone", "ADMIN_STATE=unmanaged\nNETWORK_FILE=/etc/systemd/network/x.network\n", std::nullopt},
        {"gone", "ADMIN_STATE=linger\n", std::nullopt},
        {"no state", "OPER_STATE=carrier\n", std::nullopt},
        {"a NUL byte", std::string("ADMIN_STATE=configured\n\0", 24), std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NetworkdLinks::managing(c.file), c.configuration) << c.what;
    }
}

TEST(NetworkdLinks, TheStateFileIsFoundByTheLinksIndexAndReadWithinItsLimit) {
    testing::TemporaryFolder folder;
    std::ofstream(folder.path() / "3") << "ADMIN_STATE=configured\nNETWORK_FILE=/etc/systemd/network/eth.network\n";
    // The 23 bytes of the first line come on top of fileLimit, so the file is over the limit
    // although its start alone would parse as managed.
    std::ofstream(folder.path() / "4") << "ADMIN_STATE=configured\n" << std::string(NetworkdLinks::fileLimit, '#');
    EXPECT_EQ(NetworkdLinks::managing(3, folder.path()), "/etc/systemd/network/eth.network");
    EXPECT_EQ(NetworkdLinks::managing(4, folder.path()), std::nullopt) << "larger than any state file";
    EXPECT_EQ(NetworkdLinks::managing(5, folder.path()), std::nullopt) << "no file: not networkd's";
    EXPECT_EQ(NetworkdLinks::managing(0, folder.path()), std::nullopt);
    EXPECT_EQ(NetworkdLinks::managing(3, folder.path() / "missing"), std::nullopt) << "networkd not running";
}

} // namespace
} // namespace ov::networkd_links_test
