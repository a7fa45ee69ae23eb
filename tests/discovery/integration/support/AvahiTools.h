#pragma once

#include "discovery/integration/support/ChildProcess.h"
#include "discovery/integration/support/MdnsHost.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <string>
#include <vector>

namespace ov::sandbox {

/// One resolved service as `avahi-browse --parsable --resolve` reports it, the name unescaped.
struct BrowsedService {
    std::string interface;
    std::string name;
    std::string type;
    std::string hostName;
    std::string address;
    std::uint16_t port = 0;
    /// The TXT record's strings.
    std::vector<std::string> text;
};

/// `avahi-browse -rpt <type>` on the host's daemon: every resolved instance of the type.
std::vector<BrowsedService> browse(const MdnsHost& host, const std::string& type);

/// The resolved instance of that name, when the host's daemon sees one.
std::optional<BrowsedService> browseFor(const MdnsHost& host, const std::string& type, const std::string& name);

/// A service published with `avahi-publish` on a host's daemon for as long as the object lives.
class PublishedService {
public:
    /// Waits until the daemon has established the name; throws std::runtime_error otherwise.
    PublishedService(const MdnsHost& host, const std::string& name, const std::string& type, std::uint16_t port);

private:
    std::unique_ptr<ChildProcess> process_;
};

/// Polls `condition` every 100 ms until it holds or `timeout` passed; answers whether it held.
template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (condition()) {
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

} // namespace ov::sandbox
