// Wake calls through the real listener on 127.0.0.1: datagrams of 148 bytes (a signed wake call's
// size) sent by a thread of their own in windows of 32 and counted as the listener publishes them,
// the acceptance rule included (its link cache reads the kernel once every 3 s).
//
// The figure is set against the machine's own floor in the same run: the same sender into a plain
// UDP socket on loopback drained by a thread with blocking recv() into one reused buffer. Both are
// datagrams handled per second of wall time; the ratio is the listener's share of what loopback
// carries here. Rounds, the fastest kept (the machine is shared). Nothing here asserts a time.

#include "core/logging/testing/QuietLogSink.h"
#include "platform/network/WakeCallListener.h"
#include "platform/store/JsonDocumentFile.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/use_awaitable.hpp>
#include <fmt/format.h>

#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::size_t callLength = 148;
constexpr int window = 32;
constexpr int perRound = 20'000;

/// Sends `perRound` datagrams to the port in windows, each window once the previous one arrived
/// (or 20 ms passed: loopback may drop); datagrams handled per second.
double sendRound(std::uint16_t port, const std::atomic<std::int64_t>& arrived) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<std::uint8_t> call(callLength, 0x5a);
    const auto before = arrived.load();
    const auto start = Clock::now();
    for (int sent = 0; sent < perRound; sent += window) {
        for (int i = 0; i < window; ++i) {
            ::sendto(fd, call.data(), call.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        }
        const auto until = Clock::now() + 20ms;
        while (arrived.load() - before < sent + window && Clock::now() < until) {
            std::this_thread::yield();
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ::close(fd);
    return static_cast<double>(arrived.load() - before) / seconds;
}

double floorRate(int rounds) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any);
    socklen_t length = sizeof any;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&any), &length);
    std::atomic<std::int64_t> arrived = 0;
    std::atomic<bool> stop = false;
    std::thread receiver([&] {
        timeval wait{0, 100'000};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        std::vector<std::uint8_t> buffer(2048);
        while (!stop) {
            if (::recv(fd, buffer.data(), buffer.size(), 0) > 0) {
                arrived.fetch_add(1);
            }
        }
    });
    double best = 0;
    for (int round = 0; round < rounds; ++round) {
        best = std::max(best, sendRound(ntohs(any.sin_port), arrived));
    }
    stop = true;
    receiver.join();
    ::close(fd);
    return best;
}

double listenerRate(int rounds) {
    asio::io_context context;
    auto work = asio::make_work_guard(context);
    std::thread runner([&] { context.run(); });
    const auto folder = std::filesystem::temp_directory_path() / fmt::format("orvane-bench-wake-{}", ::getpid());
    std::filesystem::create_directories(folder);
    const std::uint32_t loopback = if_nametoindex("lo");
    auto sources = std::make_shared<ov::WakeCallSources>([loopback] {
        return ov::WakeCallSources::Links{{loopback, {ov::InterfaceAddresses::Subnet{{127, 0, 0, 0}, {255, 0, 0, 0}}}}};
    });
    ov::QuietLogSink log;
    auto listener = std::make_unique<ov::WakeCallListener>(
        context.get_executor(), std::make_shared<ov::JsonDocumentFile>(folder / "defaults.json"), sources, log);
    std::atomic<std::int64_t> arrived = 0;
    asio::io_context counting;
    auto counted = asio::make_work_guard(counting);
    asio::co_spawn(
        counting,
        [calls = listener->calls().makeStream(), &arrived]() mutable -> asio::awaitable<void> {
            while (auto call = co_await calls.next(asio::use_awaitable)) {
                arrived.fetch_add(1);
            }
        },
        asio::detached);
    std::thread counter([&] { counting.run(); });
    const auto port = listener->openPort();
    double best = 0;
    for (int round = 0; port && round < rounds; ++round) {
        best = std::max(best, sendRound(*port, arrived));
    }
    listener.reset();
    counted.reset();
    counting.stop();
    counter.join();
    work.reset();
    runner.join();
    std::filesystem::remove_all(folder);
    return best;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const double floor = floorRate(rounds);
    const double listener = listenerRate(rounds);
    fmt::print("loopback floor (plain socket, blocking recv) {:10.0f} datagrams/s\n", floor);
    fmt::print("wake-call listener                          {:10.0f} datagrams/s = {:5.2f} x floor\n", listener,
               floor > 0 ? listener / floor : 0.0);
    return 0;
}
