/*
 * Drives a WakeCallListener over real UDP sockets on loopback and checks the port it opens and
 * keeps, its fallback to IPv4 and the datagrams it lets through. The listener works on a context
 * run by a background thread, while the test thread sends datagrams and polls a stream made from
 * calls(). Tests that expect calls make the stream before opening the port, so nothing sent later
 * can come ahead of it. The chosen port is stored in a defaults file in the fixture's folder, so a
 * second listener made from the same fixture plays the next launch of the program.
 */
#include "core/logging/testing/RecordingLogSink.h"
#include "platform/TemporaryFolder.h"
#include "platform/network/WakeCallListener.h"
#include "platform/store/JsonDocumentFile.h"

#include <gtest/gtest.h>

#include <asio/bind_executor.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace ov::wake_call_listener_test {
namespace {

using namespace std::chrono_literals;

/// A listener on a context run by a thread of its own, hearing senders on loopback (or none).
class ListenerFixture {
public:
    // With hearsLoopback false the links are empty, so no sender counts as local. The thread
    // starts in the body, once every member it uses exists, and the work guard keeps run() from
    // returning while there is nothing to do yet.
    explicit ListenerFixture(bool hearsLoopback = true)
        : defaults(std::make_shared<JsonDocumentFile>(folder.path() / "defaults.json")),
          log(std::make_shared<RecordingLogSink>()) {
        const std::uint32_t loopback = if_nametoindex("lo");
        sources = std::make_shared<WakeCallSources>([loopback, hearsLoopback] {
            WakeCallSources::Links links;
            if (hearsLoopback) {
                links[loopback] = {InterfaceAddresses::Subnet{{127, 0, 0, 0}, {255, 0, 0, 0}}};
            }
            return links;
        });
        thread = std::thread([this] { context.run(); });
    }
    // The order matters: the listener goes while its context still runs, then the guard is
    // released so that run() can return once its work is done. Joining with the guard still held
    // would wait forever.
    ~ListenerFixture() {
        listener.reset();
        work.reset();
        thread.join();
    }
    // A new listener is built before the one it replaces is destroyed, so a test that wants the
    // same port again resets the old listener first. The defaults, sources and log are shared by
    // the listeners of one fixture.
    WakeCallListener& make(SocketOpener opener = openSystemSocket) {
        listener =
            std::make_unique<WakeCallListener>(context.get_executor(), defaults, sources, *log, std::move(opener));
        return *listener;
    }

    testing::TemporaryFolder folder;
    std::shared_ptr<JsonDocumentFile> defaults;
    std::shared_ptr<RecordingLogSink> log;
    std::shared_ptr<WakeCallSources> sources;
    asio::io_context context;
    asio::executor_work_guard<asio::io_context::executor_type> work{context.get_executor()};
    std::thread thread;
    std::unique_ptr<WakeCallListener> listener;
};

// Sends one datagram from a socket of its own. No result is reported: a datagram that did not go
// out shows as a call missing from the stream.
void sendIPv4(std::uint16_t port, const std::vector<std::uint8_t>& bytes) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    ::close(fd);
}

/// Waits (a few seconds at most) until the stream holds `count` values.
bool waitFor(const AsyncQueue<std::vector<std::uint8_t>>& stream, std::size_t count) {
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (stream.bufferedCount() < count && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(5ms);
    }
    // Counted once more after the loop, so a value that came just as the time ran out still
    // counts.
    return stream.bufferedCount() >= count;
}

// Takes one value synchronously. Binding the handler to a local context makes it run inside run()
// on the calling thread, so value needs no lock. An ended stream gives an empty vector, and
// callers first make sure that something is buffered.
std::vector<std::uint8_t> take(AsyncQueue<std::vector<std::uint8_t>>& stream) {
    asio::io_context context;
    std::vector<std::uint8_t> value;
    stream.next(asio::bind_executor(context, [&](std::error_code, std::optional<std::vector<std::uint8_t>> next) {
        value = next.value_or(std::vector<std::uint8_t>{});
    }));
    context.run();
    return value;
}

TEST(WakeCallListener, OpensAFreshPortOnceStoresItAndLogsIt) {
    ListenerFixture fixture;
    auto& listener = fixture.make();
    const auto port = listener.openPort();
    ASSERT_TRUE(port);
    EXPECT_EQ(WakeCallListener::keptPort(*fixture.defaults), *port);
    // The second call returns the port already open and logs nothing: the comparison below is with
    // the whole list, which holds a single line.
    EXPECT_EQ(listener.openPort(), port);
    EXPECT_EQ(fixture.log->messages(LogCategory::power),
              std::vector<std::string>{"listening for wake calls on UDP port " + std::to_string(*port)});
}

TEST(WakeCallListener, ReusesTheKeptPortInTheNextLaunch) {
    ListenerFixture fixture;
    auto first = fixture.make().openPort();
    ASSERT_TRUE(first);
    fixture.listener.reset();  // the first launch ends and its sockets close
    // Lets work left on the context's thread finish before the port is asked for again, as a port
    // still in use gives way to a fresh one.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(fixture.make().openPort(), first);
}

TEST(WakeCallListener, AKeptPortThatCannotBeUsedGivesWayToAFreshOne) {
    // A program holding the kept port on IPv4 only.
    const int holder = ::socket(AF_INET, SOCK_DGRAM, 0);
    // The port stays 0, so the system picks a free one, and getsockname reads it back in network
    // byte order. The socket stays open through all the cases, so no fresh port can equal it.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(::bind(holder, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length);
    const std::uint16_t held = ntohs(address.sin_port);

    struct Case {
        const char* what;
        nlohmann::json stored;
    };
    // The stored value must be a number that fits a port. Cut to 16 bits, 70000 would turn into
    // 4464 and -5 into 65531, both plausible ports, so the range has to be checked before any
    // narrowing.
    const std::vector<Case> cases{
        {"held by another program", held},
        {"out of range", 70000},
        {"negative", -5},
        {"not a number", "50211"},
    };
    for (const auto& test : cases) {
        ListenerFixture fixture;
        fixture.defaults->setObject(std::string(WakeCallListener::keptPortKey), test.stored);
        const auto port = fixture.make().openPort();
        ASSERT_TRUE(port) << test.what;
        EXPECT_NE(*port, held) << test.what;
        // The unusable value is replaced in the defaults, as a number, so the next launch starts
        // from the fresh port.
        EXPECT_EQ(fixture.defaults->object(WakeCallListener::keptPortKey), nlohmann::json(*port)) << test.what;
    }
    ::close(holder);
}

/// A kernel built or booted without IPv6: every AF_INET6 socket is refused.
std::expected<int, std::error_code> withoutIPv6(int family, int type, int protocol) {
    if (family == AF_INET6) {
        return std::unexpected(std::error_code(EAFNOSUPPORT, std::system_category()));
    }
    return openSystemSocket(family, type, protocol);
}

/// A system whose IPv6 sockets refuse the options a listener sets: each comes bound already, and
/// a bound socket takes IPV6_V6ONLY no more (EINVAL).
std::expected<int, std::error_code> refusingIPv6Options(int family, int type, int protocol) {
    auto opened = openSystemSocket(family, type, protocol);
    if (opened && family == AF_INET6) {
        // The port is left 0, so this bind takes some free port on ::1 and does not compete for
        // the one the listener wants.
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_loopback;
        if (::bind(*opened, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            // errno is saved first because close may overwrite it. The descriptor is closed here
            // since the caller gets an error instead of it.
            const int error = errno;
            ::close(*opened);
            return std::unexpected(std::error_code(error, std::system_category()));
        }
    }
    return opened;
}

TEST(WakeCallListener, OnAMachineWithoutIPv6OrRefusingItsOptionsHearsCallsOnIPv4Alone) {
    struct Case {
        const char* what;
        SocketOpener machine;
        bool keptBefore;
        std::vector<std::string> warnings;
    };
    // Error 22 is EINVAL, the answer a bound socket gives to IPV6_V6ONLY. A machine with no IPv6
    // at all gets no warning, as its empty lists below say.
    const std::vector<std::string> refused{"IPv6 sockets refuse the options wake calls need on this machine (POSIX "
                                           "22: Invalid argument); wake calls are heard on IPv4 alone"};
    const Case cases[] = {
        {"without IPv6, a fresh port", withoutIPv6, false, {}},
        {"without IPv6, the kept port", withoutIPv6, true, {}},
        {"refusing IPv6 options, a fresh port", refusingIPv6Options, false, refused},
        {"refusing IPv6 options, the kept port", refusingIPv6Options, true, refused},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        ListenerFixture fixture;
        std::optional<std::uint16_t> kept;
        // The first launch uses the system's own sockets to store a port. Its log is cleared so
        // that the comparison below sees the second launch alone.
        if (test.keptBefore) {
            kept = fixture.make().openPort();
            ASSERT_TRUE(kept);
            fixture.listener.reset();
            std::this_thread::sleep_for(50ms);
            fixture.log->clear();
        }
        auto& listener = fixture.make(test.machine);
        auto calls = listener.calls().makeStream();
        const auto port = listener.openPort();
        ASSERT_TRUE(port);
        if (kept) {
            EXPECT_EQ(*port, *kept);
        }
        EXPECT_EQ(WakeCallListener::keptPort(*fixture.defaults), *port);
        // The whole list is compared in order: the warning, if there is one, comes once and before
        // the line that names the port.
        auto said = test.warnings;
        said.push_back("listening for wake calls on UDP port " + std::to_string(*port) + " of IPv4 alone");
        EXPECT_EQ(fixture.log->messages(LogCategory::power), said);
        sendIPv4(*port, {7, 8, 9});
        ASSERT_TRUE(waitFor(calls, 1));
        EXPECT_EQ(take(calls), (std::vector<std::uint8_t>{7, 8, 9}));
    }
}

TEST(WakeCallListener, PublishesAcceptedCallsCutToTheLimit) {
    ListenerFixture fixture;
    auto& listener = fixture.make();
    auto calls = listener.calls().makeStream();
    const auto port = listener.openPort();
    ASSERT_TRUE(port);
    std::vector<std::uint8_t> large(3000);
    // Byte i holds i modulo 256, so a cut call that began at a shifted place would differ from the
    // start of the original.
    for (std::size_t i = 0; i < large.size(); ++i) {
        large[i] = static_cast<std::uint8_t>(i);
    }
    sendIPv4(*port, {1, 2, 3});
    sendIPv4(*port, large);
    ASSERT_TRUE(waitFor(calls, 2));
    EXPECT_EQ(take(calls), (std::vector<std::uint8_t>{1, 2, 3}));
    const auto cut = take(calls);
    // The call is cut and still delivered, not dropped. The check has meaning as long as
    // largestCall is below 3000.
    ASSERT_EQ(cut.size(), WakeCallListener::largestCall);
    EXPECT_TRUE(std::equal(cut.begin(), cut.end(), large.begin()));
}

TEST(WakeCallListener, DropsCallsFromSendersOnNoLink) {
    ListenerFixture fixture(false);
    auto& listener = fixture.make();
    auto calls = listener.calls().makeStream();
    const auto port = listener.openPort();
    ASSERT_TRUE(port);
    sendIPv4(*port, {1, 2, 3});
    // That nothing arrives cannot be waited for, so the call gets 200 ms, ample on loopback, to
    // show up wrongly.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(calls.bufferedCount(), 0u);
}

TEST(WakeCallListener, AFloodKeepsOnlyTheNewestCallsOfEachStream) {
    ListenerFixture fixture;
    auto& listener = fixture.make();
    auto calls = listener.calls().makeStream();
    const auto port = listener.openPort();
    ASSERT_TRUE(port);
    for (int i = 0; i < 2000; ++i) {
        // The number goes out as two bytes, high byte first: 1999 is 0x07 0xcf. No call of the
        // flood can therefore equal the 0xff 0xff sent last.
        sendIPv4(*port, {static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i)});
    }
    // Loopback drops what a full receive buffer cannot take; the last call comes once it drained.
    std::this_thread::sleep_for(300ms);
    sendIPv4(*port, {0xff, 0xff});
    const auto until = std::chrono::steady_clock::now() + 5s;
    std::vector<std::uint8_t> newest;
    // The last call sent reaches the stream, and the stream never holds more than 64.
    while (std::chrono::steady_clock::now() < until) {
        EXPECT_LE(calls.bufferedCount(), 64u);
        // A full stream ends the wait early. With fewer calls delivered, the loop just runs to its
        // deadline.
        if (calls.bufferedCount() == 64) {
            break;
        }
        std::this_thread::sleep_for(5ms);
    }
    std::this_thread::sleep_for(200ms);
    EXPECT_LE(calls.bufferedCount(), 64u);
    // Values come out oldest first, so the last one taken is the newest. A stream that refused new
    // calls when full, instead of dropping old ones, would end on a call of the flood.
    while (calls.bufferedCount() > 0) {
        newest = take(calls);
    }
    EXPECT_EQ(newest, (std::vector<std::uint8_t>{0xff, 0xff}));
}

} // namespace
} // namespace ov::wake_call_listener_test
