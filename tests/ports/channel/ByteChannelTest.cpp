/*
 * Checks the small value types around a byte channel and the default methods of the channel
 * interface. The failure tests turn system error numbers and error codes into causes with a log
 * text. Others cover the order and lookup of interface names, the tokens of the interface media
 * and the unwrapping of IPv4 addresses carried in IPv6 form. The last test uses a channel that
 * overrides just what it must, so that the behaviour it inherits can be seen.
 */
#include "ports/channel/ByteChannel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <future>
#include <net/if.h>

namespace ov::byte_channel_test {
namespace {

TEST(ChannelFailureTest, PosixErrorsMapBySymbol) {
    struct Case {
        int errorNumber;
        ChannelFailure::Cause cause;
    };
    // Only a broken pipe and a reset count as the peer's end, and only a refused connection as a
    // refusal. A timeout, an unreachable network, a local abort and even 0 fall to other.
    const Case cases[] = {
        {EPIPE, ChannelFailure::Cause::endedByPeer},
        {ECONNRESET, ChannelFailure::Cause::endedByPeer},
        {ECONNREFUSED, ChannelFailure::Cause::refused},
        {ETIMEDOUT, ChannelFailure::Cause::other},
        {ENETUNREACH, ChannelFailure::Cause::other},
        {ECONNABORTED, ChannelFailure::Cause::other},
        {0, ChannelFailure::Cause::other},
    };
    for (const auto& c : cases) {
        const auto failure = ChannelFailure::fromPosixError(c.errorNumber);
        EXPECT_EQ(failure.cause, c.cause) << std::strerror(c.errorNumber);
        EXPECT_EQ(failure.logText, std::generic_category().message(c.errorNumber));
    }
}

TEST(ChannelFailureTest, ErrorCodesOfOtherCategoriesAreOther) {
    // On POSIX systems the system category carries errno values, so a reset that arrives as an
    // error_code must get the same cause as the bare number.
    const auto reset = ChannelFailure::fromErrorCode(std::error_code(ECONNRESET, std::system_category()));
    EXPECT_EQ(reset.cause, ChannelFailure::Cause::endedByPeer);
    // The wording belongs to the system's library, so one word is looked for rather than the whole
    // text.
    EXPECT_NE(reset.logText.find("reset"), std::string::npos) << reset.logText;

    // An error whose number happens to equal ECONNREFUSED in another category is not a refusal.
    const auto foreign = ChannelFailure::fromErrorCode(std::make_error_code(std::future_errc::broken_promise));
    EXPECT_EQ(foreign.cause, ChannelFailure::Cause::other);
    // "future" is the standard name of this code's category, which tells a reader of the log which
    // family the error came from.
    EXPECT_NE(foreign.logText.find("future"), std::string::npos) << foreign.logText;
}

TEST(ChannelFailureTest, EqualityTakesBothFields) {
    const ChannelFailure a{ChannelFailure::Cause::other, "x"};
    EXPECT_EQ(a, (ChannelFailure{ChannelFailure::Cause::other, "x"}));
    EXPECT_NE(a, (ChannelFailure{ChannelFailure::Cause::other, "y"}));
    EXPECT_NE(a, (ChannelFailure{ChannelFailure::Cause::refused, "x"}));
}

TEST(NetworkInterfaceIDTest, OrdersNamesByTheirBytes) {
    // Bytes are compared from the left, so "en10" sorts before "en2" because '1' is less than '2'.
    // The numbers in the names are not read as numbers.
    const std::vector<std::string> names{"en2", "en10", "en1", "en0"};
    std::vector<NetworkInterfaceID> ids;
    for (const auto& name : names) {
        ids.push_back({name});
    }
    std::stable_sort(ids.begin(), ids.end());
    const std::vector<NetworkInterfaceID> expected{{"en0"}, {"en1"}, {"en10"}, {"en2"}};
    EXPECT_EQ(ids, expected);
}

TEST(NetworkInterfaceIDTest, SystemIndexNamesTheInterfaceOrNothing) {
    // The system numbers interfaces from 1 and uses 0 for none, so 0 never names one. The large
    // index below stands for an interface that does not exist, and it too gives nothing rather
    // than an error.
    EXPECT_EQ(NetworkInterfaceID::fromSystemIndex(0), std::nullopt);
    EXPECT_EQ(NetworkInterfaceID::fromSystemIndex(0xFFFFFFF0U), std::nullopt);
    // The lookup returns 0 where no interface has this name, and the check is then skipped instead
    // of failing on such a machine.
    const unsigned loopback = ::if_nametoindex("lo");
    if (loopback != 0) {
        EXPECT_EQ(NetworkInterfaceID::fromSystemIndex(loopback), NetworkInterfaceID{"lo"});
    }
}

TEST(InterfaceMediumTest, TokensAreTheCaseNames) {
    EXPECT_EQ(fromToken<InterfaceMedium>("wired"), InterfaceMedium::wired);
    EXPECT_EQ(fromToken<InterfaceMedium>("ethernet"), std::nullopt);
    // Each case goes to its token and back, so two cases sharing a token, or a token that cannot
    // be read back, would fail here.
    for (const auto medium : allCases<InterfaceMedium>()) {
        EXPECT_EQ(fromToken<InterfaceMedium>(toToken(medium)), medium);
    }
}

TEST(PeerAddressTest, MappedIPv4IsGivenAsIPv4) {
    // An IPv4 address mapped into IPv6 is ten zero bytes, two of 0xff and then the four IPv4
    // bytes. Here the last four are 192, 0, 2 and 7, the same as in v4 below.
    const std::uint8_t mapped[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 192, 0, 2, 7};
    const std::uint8_t v4[4] = {192, 0, 2, 7};
    EXPECT_EQ(unmappingIPv4(*PeerIPAddress::fromOctets(mapped)), *PeerIPAddress::fromOctets(v4));

    // This ends in the same six bytes but does not begin with zeros, so it must come back
    // unchanged. Looking at the 0xff pair alone would take it for IPv4.
    const std::uint8_t linkLocal[16] = {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 192, 0, 2, 7};
    EXPECT_EQ(unmappingIPv4(*PeerIPAddress::fromOctets(linkLocal)), *PeerIPAddress::fromOctets(linkLocal));
    EXPECT_EQ(unmappingIPv4(*PeerIPAddress::fromOctets(v4)), *PeerIPAddress::fromOctets(v4));
}

/// Records what reaches the piecewise send, to check the copying default.
class RecordingChannel final : public ByteChannel {
public:
    // One entry for each sendParts call, holding the pieces of that call in order.
    std::vector<std::vector<ChannelBytes>> sentParts;

    // An empty executor, which cannot run anything. It will do here because sendParts below calls
    // its callback directly.
    asio::any_io_executor queue() const override { return {}; }
    std::optional<NetworkInterfaceID> interface() const override { return std::nullopt; }
    std::optional<InterfaceMedium> interfaceMedium() const override { return std::nullopt; }
    bool deniesLocalNetwork() const override { return false; }
    void route(ChannelHandlers) override {}
    void start() override {}
    void cancel() override {}
    void send(ChannelBytes, Processed) override {}
    // Keeps the pieces and reports success before returning, so the test can count callbacks
    // without stepping a queue.
    void sendParts(std::vector<ChannelBytes> parts, Processed processed) override {
        sentParts.push_back(std::move(parts));
        processed(std::nullopt);
    }
    void receiveExactly(std::size_t, ReceiveHandler) override {}
    void receiveUpTo(std::size_t, ReceiveHandler) override {}
};

TEST(ByteChannelTest, CopyingSendHandsOnePieceEvenWhenEmpty) {
    RecordingChannel channel;
    int processed = 0;
    // Nothing to send must still make one call with one empty piece, so that processed runs and
    // the caller is not left waiting for it.
    channel.sendCopy({}, [&](std::optional<ChannelFailure> failure) {
        EXPECT_FALSE(failure);
        ++processed;
    });
    const std::uint8_t bytes[] = {1, 2, 3};
    channel.sendCopy(bytes, [&](std::optional<ChannelFailure>) { ++processed; });
    ASSERT_EQ(channel.sentParts.size(), 2U);
    ASSERT_EQ(channel.sentParts[0].size(), 1U);
    EXPECT_TRUE(channel.sentParts[0][0].empty());
    EXPECT_EQ(channel.sentParts[1][0], (ChannelBytes{1, 2, 3}));
    EXPECT_EQ(processed, 2);
    // RecordingChannel overrides neither of these, so the answers are the interface's own
    // defaults: a channel that does not know says nothing rather than giving a made-up value.
    EXPECT_EQ(channel.peerAddress(), std::nullopt);
    EXPECT_EQ(channel.unacknowledgedBytes(), std::nullopt);
}

} // namespace
} // namespace ov::byte_channel_test
