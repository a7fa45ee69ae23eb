#pragma once

#include <string>

namespace ov::sandbox {

/// Where the daemon tests run: a network, mount and process namespace of their own, made before
/// any test starts. Two simulated computers share one veth link and nothing else:
///   - this one (the display): the test process, its own system bus and mDNS daemon, on
///     `displayInterface` with `displayAddress`;
///   - the peer: its own network namespace `peerNamespace`, bus and mDNS daemon, on `peerInterface`.
/// The machine's own interfaces and bus are out of reach (its /run is covered), and when the test
/// process ends, for whatever reason, the kernel takes every daemon, namespace and file with it.
struct Layout {
    static constexpr const char* root = "/run/orvane-daemon-tests";
    static constexpr const char* displayInterface = "ov-display";
    static constexpr const char* displayAddress = "192.0.2.1";
    static constexpr const char* peerInterface = "ov-peer";
    static constexpr const char* peerAddress = "192.0.2.2";
    static constexpr const char* peerNamespaceName = "orvane-peer";
    static constexpr const char* peerNamespace = "/run/netns/orvane-peer";
    /// The runtime folder that avahi-daemon insists on; each daemon gets a private one.
    static constexpr const char* avahiRuntimeFolder = "/run/avahi-daemon";
};

/// Empty when the sandbox is up; otherwise why the daemon tests cannot run here.
const std::string& unavailableReason();

/// Makes the sandbox and runs the tests inside it (or, when it cannot be made, runs them so that
/// they skip with the reason). Returns the exit code of the test run.
int runTests(int argc, char** argv);

} // namespace ov::sandbox
