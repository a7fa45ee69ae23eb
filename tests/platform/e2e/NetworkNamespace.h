#pragma once

#include <functional>
#include <string>

namespace ov::netns {

/// Where these tests run: a network and mount namespace of their own (a private /run), made before
/// any test starts, holding this machine's side of one veth link; the peer's side lives in the
/// network namespace `peerNamespace`. Addresses come from the documentation ranges.
struct Layout {
    static constexpr const char* displayInterface = "ov-display";
    static constexpr const char* displayAddress = "192.0.2.1";
    static constexpr const char* peerInterface = "ov-peer";
    static constexpr const char* peerAddress = "192.0.2.2";
    /// An address the peer also holds, on no subnet of the display's.
    static constexpr const char* offLinkAddress = "198.51.100.2";
    static constexpr const char* peerNamespaceName = "orvane-wake-peer";
    static constexpr const char* peerNamespace = "/run/netns/orvane-wake-peer";
    /// A tunnel: it carries no wake traffic and is no link.
    static constexpr const char* tunnelInterface = "ov-tunnel";
};

/// Empty when the namespaces are up; otherwise why these tests cannot run here.
const std::string& unavailableReason();

/// Runs `command` through /bin/sh (fixed test commands only); its standard output, or none when it
/// failed.
std::string run(const std::string& command, bool* ok = nullptr);

/// Runs `body` on a thread that entered the peer's network namespace (sockets it makes stay there).
void inPeer(const std::function<void()>& body);

} // namespace ov::netns
