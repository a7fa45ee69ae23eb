/*
 * Simulates one computer on the link with a private message bus and an mDNS daemon attached to it,
 * both child processes configured from files in the host's own folder. Starting writes the
 * configuration, brings up the bus, waits until it accepts connections and only then starts the
 * daemon, which is ready once its log says so. Tools reach a particular host through its bus
 * address and network namespace. The daemon can be stopped and started again while the bus keeps
 * running.
 */
#include "discovery/integration/support/MdnsHost.h"

#include "discovery/integration/support/Sandbox.h"

#include <fmt/format.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace ov::sandbox {

using namespace std::chrono_literals;

namespace {

constexpr auto startTimeout = 20s;
// Matched against the daemon's log word for word; a different wording would make each start run
// into the timeout.
constexpr const char* readyLine = "Server startup complete";

// Connecting is the test because the socket file proves little: one left by an earlier run may
// exist with nobody listening.
bool acceptsConnections(const std::string& socketPath) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The struct is zeroed and the last byte is left out of the copy, so the path stays
    // null-terminated.
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

std::size_t occurrences(const std::string& text, const std::string& fragment) {
    std::size_t count = 0;
    for (auto at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at + 1)) {
        ++count;
    }
    return count;
}

} // namespace

// The empty namespace leaves this daemon in the test process's own network, where the display's
// code runs.
MdnsHost MdnsHost::display() { return MdnsHost("display", "orvane-display", Layout::displayInterface, ""); }

MdnsHost MdnsHost::peer() {
    return MdnsHost("peer", "orvane-peer", Layout::peerInterface, Layout::peerNamespace);
}

MdnsHost::MdnsHost(std::string name, std::string hostName, std::string interface, std::string networkNamespace)
    : name_(std::move(name)), hostName_(std::move(hostName)), interface_(std::move(interface)),
      networkNamespace_(std::move(networkNamespace)) {}

MdnsHost::MdnsHost(MdnsHost&&) noexcept = default;

// The daemon goes first, while the bus it is connected to is still there.
MdnsHost::~MdnsHost() {
    daemon_.reset();
    bus_.reset();
}

std::string MdnsHost::folder() const { return std::string(Layout::root) + "/" + name_; }

std::string MdnsHost::busAddress() const { return "unix:path=" + folder() + "/bus"; }

// The folder may already exist, so the result of `mkdir` is not looked at; if there is no folder,
// writing the first file throws. The parent folder has to exist beforehand.
void MdnsHost::writeConfiguration() const {
    ::mkdir(folder().c_str(), 0755);
    // A system-type bus that lets everyone own and call anything: only these tests use it.
    writeFile(folder() + "/bus.conf", fmt::format(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path={}/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
)",
                                                  folder()));
    // Only the sandbox interface; nothing of the machine is published, no wide-area lookups, no
    // reflecting. The address records stay on: resolving a service needs its host's address.
    writeFile(folder() + "/avahi-daemon.conf", fmt::format(R"([server]
host-name={}
domain-name=local
use-ipv4=yes
use-ipv6=no
allow-interfaces={}
enable-dbus=yes

[wide-area]
enable-wide-area=no

[publish]
disable-publishing=no
disable-user-service-publishing=no
publish-addresses=yes
publish-hinfo=no
publish-workstation=no
publish-domain=no
publish-aaaa-on-ipv4=no
publish-a-on-ipv6=no
publish-resolv-conf-dns-servers=no

[reflector]
enable-reflector=no
)",
                                                           hostName_, interface_));
}

void MdnsHost::start() {
    writeConfiguration();
    // The children append to their logs, so old ones are removed to keep an earlier run's lines
    // out of this one.
    for (const char* log : {"/bus.log", "/avahi-daemon.log"}) {
        ::unlink((folder() + log).c_str());
    }
    const std::string socket = folder() + "/bus";
    // `--nofork` keeps the bus as the direct child; if it went to the background, `poll()` would
    // see it end and stopping would miss it.
    bus_ = std::make_unique<ChildProcess>(SpawnOptions{
        .arguments = {"dbus-daemon", "--config-file=" + folder() + "/bus.conf", "--nofork", "--nopidfile",
                      "--nosyslog"},
        .outputPath = folder() + "/bus.log",
    });
    const auto deadline = std::chrono::steady_clock::now() + startTimeout;
    while (!acceptsConnections(socket)) {
        // A bus that exited, for instance over a bad configuration, is reported at once and not
        // after the full 20 s.
        if (bus_->poll() || std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("the " + name_ + " bus did not start: " + bus_->output());
        }
        std::this_thread::sleep_for(10ms);
    }
    startDaemon();
}

void MdnsHost::startDaemon() {
    const std::string log = folder() + "/avahi-daemon.log";
    // The log goes on across a restart, so the ready line may be there already. With one from the
    // first start, the wait below lasts until there are two.
    const std::size_t readyBefore = occurrences(readFile(log), readyLine);
    // The new process is started before the assignment lets go of an old one, so a restart calls
    // `stopDaemon()` first. The private folder is needed because both hosts' daemons use the same
    // runtime path.
    daemon_ = std::make_unique<ChildProcess>(SpawnOptions{
        .arguments = {"avahi-daemon", "--file=" + folder() + "/avahi-daemon.conf", "--no-drop-root", "--no-chroot",
                      "--no-rlimits", "--no-proc-title"},
        .environment = {{"DBUS_SYSTEM_BUS_ADDRESS", busAddress()}},
        .outputPath = log,
        .networkNamespace = networkNamespace_,
        .privateFolders = {Layout::avahiRuntimeFolder},
    });
    const auto deadline = std::chrono::steady_clock::now() + startTimeout;
    // Compares counts and not mere presence, so a line from before the restart does not pass for
    // readiness.
    while (occurrences(readFile(log), readyLine) == readyBefore) {
        if (daemon_->poll() || std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("the " + name_ + " mDNS daemon did not start: " + readFile(log));
        }
        std::this_thread::sleep_for(20ms);
    }
}

// Stops the daemon and waits for its end. The bus and the log stay, which `startDaemon()` relies
// on.
void MdnsHost::stopDaemon() { daemon_.reset(); }

// Usable at any time, even after a failed start, since a log that cannot be read comes out empty.
std::string MdnsHost::logs() const {
    return fmt::format("--- {} bus ---\n{}--- {} mDNS daemon ---\n{}", name_, readFile(folder() + "/bus.log"), name_,
                       readFile(folder() + "/avahi-daemon.log"));
}

SpawnOptions avahiTool(const MdnsHost& host, std::vector<std::string> arguments, const std::string& outputPath) {
    // The bus address alone decides which daemon a tool talks to, so the same tool can be pointed
    // at either host.
    return SpawnOptions{
        .arguments = std::move(arguments),
        .environment = {{"DBUS_SYSTEM_BUS_ADDRESS", host.busAddress()}},
        .outputPath = outputPath,
        // The tools name interfaces by looking their indexes up where they run.
        .networkNamespace = host.networkNamespace(),
    };
}

} // namespace ov::sandbox
