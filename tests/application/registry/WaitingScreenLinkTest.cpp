// The link the waiting screen names: the one a computer would reach this display by.

#include "application/registry/DisplayReachability.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace ov::waiting_screen_link_test {
namespace {

// The flags are, in order, an active link, a link-local address and an IPv4 address: true, false,
// true is a connected link reachable over IPv4 only.
ClassifiedInterface link(std::string name, LinkKind kind, bool active, bool linkLocal, bool ipv4) {
    ClassifiedInterface entry;
    entry.interface = NetworkInterfaceID{std::move(name)};
    entry.kind = kind;
    entry.hasActiveLink = active;
    entry.hasLinkLocalAddress = linkLocal;
    entry.hasIPv4Address = ipv4;
    return entry;
}

TEST(WaitingScreenLink, NamesTheLinkAComputerReachesOverIPv6OrIPv4) {
    struct Case {
        std::string what;
        std::vector<ClassifiedInterface> interfaces;
        // Empty when no link is to be named.
        std::optional<LinkKind> named;
    };
    // In the Wi-Fi case the wireless link comes first in the list and has both kinds of address,
    // yet Ethernet is named, so neither list order nor the number of addresses decides.
    const std::vector<Case> cases{
        {"an Ethernet link with IPv6 off, over IPv4", {link("eth0", LinkKind::ethernet, true, false, true)},
         LinkKind::ethernet},
        {"an Ethernet link with its link-local address", {link("eth0", LinkKind::ethernet, true, true, false)},
         LinkKind::ethernet},
        {"a link with no address at all", {link("eth0", LinkKind::ethernet, true, false, false)}, std::nullopt},
        {"a link whose cable is out", {link("eth0", LinkKind::ethernet, false, false, true)}, std::nullopt},
        {"the IPv4-only Ethernet link before Wi-Fi",
         {link("wlan0", LinkKind::wifi, true, true, true), link("eth0", LinkKind::ethernet, true, false, true)},
         LinkKind::ethernet},
        {"no links", {}, std::nullopt},
    };
    // The cable state is the same for each case, so only the interfaces account for a different
    // answer.
    for (const auto& c : cases) {
        EXPECT_EQ(DisplayReachability::listeningLink(LinkFacts::make(CableState::none(), c.interfaces)), c.named)
            << c.what;
    }
}

} // namespace
} // namespace ov::waiting_screen_link_test
