#pragma once

#include "ports/link/LinkPorts.h"

#include <filesystem>

namespace ov::app {

/// The link port without a cable inventory: no cable or Thunderbolt facts are read (the facts stay
/// `LinkFacts::unread()` and never change), and a connection's link kind comes from the medium its
/// path reported or, failing that, from the interface itself: Wi-Fi when the kernel calls it
/// wireless, Ethernet otherwise (loopback included, which only tests use).
class InterfaceLinkInspector final : public LinkInspector {
public:
    explicit InterfaceLinkInspector(std::filesystem::path networkClassFolder = "/sys/class/net")
        : folder_(std::move(networkClassFolder)) {}

    asio::awaitable<LinkFacts> currentFacts() override;
    AsyncQueue<LinkFacts> factUpdates() override;
    asio::awaitable<LinkKind> linkKind(NetworkInterfaceID of, std::optional<InterfaceMedium> reportedAs) override;

    /// The kind, decided without waiting.
    LinkKind kindOf(const NetworkInterfaceID& interface, std::optional<InterfaceMedium> reportedAs) const;

private:
    std::filesystem::path folder_;
};

} // namespace ov::app
