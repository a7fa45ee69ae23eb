/*
 * Builds the network that the tests run in, once, before any test starts, and offers the helpers
 * that run commands in it and enter the peer's side. main calls build, which moves the process
 * into new network and mount namespaces and then lays the links with ip. A failure there ends as a
 * text in reason(), not as the end of the program, and unavailableReason() hands that text to the
 * tests so that they can skip. build must run before any other thread starts: unshare moves the
 * calling thread, and later threads inherit its namespaces.
 */
#include "platform/e2e/NetworkNamespace.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <vector>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <thread>

namespace ov::netns {

namespace {

// main writes this text before the tests run; empty means that build went through to its end.
std::string& reason() {
    static std::string text;
    return text;
}

void build() {
    if (::geteuid() != 0) {
        throw std::runtime_error("they need root to make network namespaces");
    }
    if (::access("/usr/sbin/ip", X_OK) != 0 && ::access("/sbin/ip", X_OK) != 0 && ::access("/usr/bin/ip", X_OK) != 0) {
        throw std::runtime_error("ip is not installed (scripts/setup installs iproute2)");
    }
    if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) {
        throw std::runtime_error(std::string("cannot make the namespaces: ") + std::strerror(errno));
    }
    // Everything mounted is made private first, so that the tmpfs on /run does not spread to the
    // machine. ip netns keeps its named namespaces under /run/netns, so the peer's name stays
    // private too.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", "/run", "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0) {
        throw std::runtime_error(std::string("cannot cover /run: ") + std::strerror(errno));
    }
    const std::string peer = Layout::peerNamespaceName;
    const std::string display = Layout::displayInterface;
    const std::string other = Layout::peerInterface;
    // The order counts: the peer's namespace must exist before one end of the veth pair can be
    // made in it, and each interface before it is given an address.
    const std::vector<std::string> commands = {
        "ip link set lo up",
        "ip netns add " + peer,
        "ip link add " + display + " type veth peer name " + other + " netns " + peer,
        "ip address add " + std::string(Layout::displayAddress) + "/24 dev " + display,
        "ip link set " + display + " up",
        "ip -n " + peer + " link set lo up",
        "ip -n " + peer + " address add " + Layout::peerAddress + "/24 dev " + other,
        "ip -n " + peer + " address add " + Layout::offLinkAddress + "/24 dev " + other,
        "ip -n " + peer + " link set " + other + " up",
        "ip tuntap add mode tun name " + std::string(Layout::tunnelInterface),
        "ip address add 203.0.113.1/24 dev " + std::string(Layout::tunnelInterface),
    };
    for (const auto& command : commands) {
        bool ok = false;
        const auto output = run(command + " 2>&1", &ok);
        if (!ok) {
            throw std::runtime_error("`" + command + "` failed: " + output);
        }
    }
    // IPv6 link-local addresses come once duplicate address detection is done (about a second).
    for (int i = 0; i < 100; ++i) {
        // The -tentative filter hides addresses still being checked, so fe80 in both texts means
        // both ends can use theirs. 100 rounds with 50 ms pauses wait at least 5 seconds before
        // giving up.
        const auto shown = run("ip -6 address show dev " + display + " scope link -tentative");
        const auto peerShown = run("ip -n " + peer + " -6 address show dev " + other + " scope link -tentative");
        if (shown.find("fe80") != std::string::npos && peerShown.find("fe80") != std::string::npos) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    throw std::runtime_error("the IPv6 link-local addresses did not come up");
}

} // namespace

const std::string& unavailableReason() { return reason(); }

std::string run(const std::string& command, bool* ok) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        if (ok) {
            *ok = false;
        }
        return output;
    }
    std::array<char, 4096> chunk{};
    while (const auto read = std::fread(chunk.data(), 1, chunk.size(), pipe)) {
        output.append(chunk.data(), read);
    }
    const int status = ::pclose(pipe);
    // pclose returns a wait status, not a bare exit code; 0 means a normal exit with status 0.
    if (ok) {
        *ok = status == 0;
    }
    return output;
}

void inPeer(const std::function<void()>& body) {
    // setns moves the calling thread alone, so a thread made for this enters the peer's namespace
    // and the caller stays where it is. The join keeps what body captured by reference alive while
    // it runs.
    std::thread([&] {
        const int fd = ::open(Layout::peerNamespace, O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0) {
            ADD_FAILURE() << "cannot enter the peer's namespace: " << std::strerror(errno);
            if (fd >= 0) {
                ::close(fd);
            }
            return;
        }
        ::close(fd);
        body();
    }).join();
}

} // namespace ov::netns

int main(int argc, char** argv) {
    try {
        ov::netns::build();
    } catch (const std::exception& error) {
        ov::netns::reason() = std::string("the network namespace tests cannot run: ") + error.what();
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
