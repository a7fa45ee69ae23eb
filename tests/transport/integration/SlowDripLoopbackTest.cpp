// Connections that never finish their preamble, each sending a byte every few milliseconds, so that
// bytes keep arriving while the proof deadline settles them. A byte taken just as the deadline closes
// a connection must find its read's channel (or at least the socket) still there.

#include "support/LoopbackListenerFixture.h"

#include "wire/framing/ConnectionPreamble.h"

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace ov::slow_drip_loopback_test {
namespace {

using namespace std::chrono_literals;
using asio::ip::tcp;

/// The uptime clock, running `pace` times faster: the 5 s proof deadline passes in a fraction of a
/// second, and everything else timed by the listener keeps its proportions.
class HurriedClock final : public ClockService {
public:
    explicit HurriedClock(std::int64_t pace) : pace_(pace) {}

    MonotonicInstant now() const override {
        return origin_ + TimeSpan((UptimeClock::readNow() - origin_).nanoseconds() * pace_);
    }
    WallClockDate wallTime() const override { return uptime_.wallTime(); }
    asio::awaitable<void> sleep(MonotonicInstant until) override {
        const TimeSpan remaining = until - now();
        if (remaining.isNegative()) {
            return uptime_.sleep(UptimeClock::readNow());
        }
        return uptime_.sleep(UptimeClock::readNow() + TimeSpan(remaining.nanoseconds() / pace_));
    }

private:
    std::int64_t pace_;
    MonotonicInstant origin_ = UptimeClock::readNow();
    UptimeClock uptime_;
};

struct SlowDripLoopback : testing::LoopbackListenerFixture<> {
    void SetUp() override {
        runtime.start();
        TCPConnectionListener::Options options;
        options.bindAddress = asio::ip::make_address("127.0.0.1");
        listener = TCPConnectionListener::make(runtime.executor(), std::make_shared<HurriedClock>(20), log, options);
        port = static_cast<std::uint16_t>(run(listener->start(ListeningPortChoice::automatic())).number());
    }

    /// A connection from its own loopback source (so no source is refused for the others' silence)
    /// that declares the longest preamble and then sends it a byte at a time.
    struct Drip {
        tcp::socket socket;
        std::size_t sent = 0;
        bool ended = false;
    };

    static std::vector<std::uint8_t> longPreamble() {
        auto bytes = wire::ConnectionPreamble{wire::ProtocolVersions::thisBuild(), wire::SessionToken::random(),
                                              wire::ChannelKind::control(), std::nullopt}
                         .encoded();
        bytes.resize(wire::ConnectionPreamble::maximumLength, 0x5A);
        bytes[4] = static_cast<std::uint8_t>(wire::ConnectionPreamble::maximumLength & 0xFF);
        bytes[5] = static_cast<std::uint8_t>(wire::ConnectionPreamble::maximumLength >> 8);
        return bytes;
    }

    /// Opens `count` drips from the sources 127.0.`group`.x and drips into all of them until the
    /// listener has closed each; returns how many it closed before `limit`.
    std::size_t dripUntilClosed(asio::io_context& io, int group, std::size_t count, std::chrono::milliseconds limit) {
        const auto preamble = longPreamble();
        std::vector<Drip> drips;
        drips.reserve(count);
        for (std::size_t index = 0; index < count; ++index) {
            Drip drip{tcp::socket(io)};
            drip.socket.open(tcp::v4());
            const auto source = asio::ip::make_address_v4(
                std::array<std::uint8_t, 4>{127, 0, static_cast<std::uint8_t>(group), static_cast<std::uint8_t>(index + 2)});
            drip.socket.bind(tcp::endpoint(source, 0));
            drip.socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
            drip.socket.non_blocking(true);
            drips.push_back(std::move(drip));
        }
        std::size_t closed = 0;
        const auto giveUp = std::chrono::steady_clock::now() + limit;
        std::uint8_t sink[64];
        while (closed < count && std::chrono::steady_clock::now() < giveUp) {
            for (auto& drip : drips) {
                if (drip.ended) {
                    continue;
                }
                std::error_code error;
                (void)drip.socket.read_some(asio::buffer(sink), error);
                if (!error || error != asio::error::would_block) {
                    drip.ended = true; // the listener answers nothing to these: any read ends them
                    ++closed;
                    continue;
                }
                if (drip.sent < preamble.size()) {
                    drip.sent += drip.socket.write_some(asio::buffer(&preamble[drip.sent], 1), error);
                }
            }
            std::this_thread::sleep_for(1ms);
        }
        return closed;
    }
};

TEST_F(SlowDripLoopback, ConnectionsStillSendingWhenTheProofDeadlineSettlesThemAreClosedCleanly) {
    // The deadline passes in 250 ms; a drip sends about a byte a millisecond, so none completes its
    // 256-byte preamble before it, and bytes are always arriving as the deadline strikes.
    asio::io_context io;
    constexpr std::size_t perGroup = 48; // inside the cap on unproven connections
    for (int group = 1; group <= 6; ++group) {
        SCOPED_TRACE(group);
        EXPECT_EQ(dripUntilClosed(io, group, perGroup, 10s), perGroup);
    }
    // The listener is still there for a real computer.
    auto computer = connect();
    EXPECT_FALSE(computer->openPlain(wire::SessionToken::random(), wire::ChannelKind::control()).security);
}

} // namespace
} // namespace ov::slow_drip_loopback_test
