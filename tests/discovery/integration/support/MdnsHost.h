#pragma once

#include "discovery/integration/support/ChildProcess.h"

#include <memory>
#include <string>

namespace ov::sandbox {

/// One simulated computer's DNS Service Discovery stack: a system-style message bus of its own and
/// an mDNS daemon on that bus, confined to one interface of the sandbox, publishing nothing of its
/// own but the address of its host name (which resolving a service needs).
class MdnsHost {
public:
    /// The display's stack: this process's network namespace; the test process's bus.
    static MdnsHost display();
    /// The other computer on the link: its own network namespace.
    static MdnsHost peer();

    MdnsHost(MdnsHost&&) noexcept;
    ~MdnsHost();

    /// Starts the bus and the daemon and waits until the daemon has its host name.
    void start();
    void stopDaemon();
    /// Starts the daemon again on the running bus.
    void startDaemon();

    /// For DBUS_SYSTEM_BUS_ADDRESS.
    std::string busAddress() const;
    const std::string& hostName() const { return hostName_; }
    const std::string& networkNamespace() const { return networkNamespace_; }
    /// Bus and daemon output, for a failing test's report.
    std::string logs() const;

private:
    MdnsHost(std::string name, std::string hostName, std::string interface, std::string networkNamespace);
    void writeConfiguration() const;
    std::string folder() const;

    std::string name_;
    std::string hostName_;
    std::string interface_;
    std::string networkNamespace_;
    std::unique_ptr<ChildProcess> bus_;
    std::unique_ptr<ChildProcess> daemon_;
};

/// An Avahi command-line tool run against a host's bus, in that host's network namespace.
SpawnOptions avahiTool(const MdnsHost& host, std::vector<std::string> arguments, const std::string& outputPath = {});

} // namespace ov::sandbox
