/*
 * Checks the choices made before a connection is dialed, and the reading of the security part from
 * a received preamble. A table runs ServiceClassPolicy over pairs of channel and link, with a rate
 * for some of the video rows. The other two tests look at the options built for a dial and at what
 * encoded preamble bytes give back. The tests share no state and open no connection.
 */
#include "transport/channel/DialingOptions.h"

#include "wire/control/ProtocolVersions.h"
#include "wire/framing/ConnectionPreamble.h"
#include "wire/framing/SessionToken.h"

#include <gtest/gtest.h>

namespace ov::dialing_options_test {
namespace {

using wire::ChannelKind;

TEST(ServiceClassPolicyTest, EachConnectionAsksForItsClassOnItsLink) {
    const auto mbps = [](double value) { return std::optional(BitRate::megabitsPerSecond(value)); };
    struct Case {
        const char* name;
        ChannelKind channel;
        LinkKind link;
        std::optional<BitRate> rate;
        ServiceClass expected;
    };
    // How the rows fit together: files and clipboard are background on the links tried. The other
    // channels get a voice or video class on Wi-Fi only, and best effort elsewhere. Video streams
    // on Wi-Fi also need a known rate of at most 100 Mbit/s: 100 passes, while 101 and an absent
    // rate do not. The speed test's stream is best effort even at 10, so it is told apart by its
    // stream and not by its rate.
    const Case cases[] = {
        {"files over Wi-Fi", ChannelKind::files(), LinkKind::wifi, std::nullopt, ServiceClass::background},
        {"files over Ethernet", ChannelKind::files(), LinkKind::ethernet, std::nullopt, ServiceClass::background},
        {"clipboard over a cable", ChannelKind::clipboard(), LinkKind::deviceCable, std::nullopt, ServiceClass::background},
        {"sound over Wi-Fi", ChannelKind::sound(), LinkKind::wifi, std::nullopt, ServiceClass::interactiveVoice},
        {"microphone over Wi-Fi", ChannelKind::microphone(), LinkKind::wifi, std::nullopt, ServiceClass::interactiveVoice},
        {"sound over Ethernet", ChannelKind::sound(), LinkKind::ethernet, std::nullopt, ServiceClass::bestEffort},
        {"control over Wi-Fi", ChannelKind::control(), LinkKind::wifi, std::nullopt, ServiceClass::interactiveVideo},
        {"camera over Wi-Fi", ChannelKind::camera(), LinkKind::wifi, std::nullopt, ServiceClass::interactiveVideo},
        {"control over an unknown link", ChannelKind::control(), LinkKind::unknown, std::nullopt, ServiceClass::bestEffort},
        {"video at exactly the ceiling", ChannelKind::video(0), LinkKind::wifi, mbps(100), ServiceClass::interactiveVideo},
        {"video just above the ceiling", ChannelKind::video(0), LinkKind::wifi, mbps(101), ServiceClass::bestEffort},
        {"video of unknown rate", ChannelKind::video(3), LinkKind::wifi, std::nullopt, ServiceClass::bestEffort},
        {"the speed test's stream", ChannelKind::video(ChannelKind::speedTestStream), LinkKind::wifi, mbps(10), ServiceClass::bestEffort},
        {"video over Ethernet at a low rate", ChannelKind::video(0), LinkKind::ethernet, mbps(5), ServiceClass::bestEffort},
        {"video over a remote link", ChannelKind::video(0), LinkKind::remote, mbps(5), ServiceClass::bestEffort},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ServiceClassPolicy::serviceClass(c.channel, c.link, c.rate), c.expected) << c.name;
    }
}

TEST(DialingOptionsTest, DialingAsksForPlainImmediateTCPOnTheGivenInterface) {
    const auto options = DialingOptions::dialing(NetworkInterfaceID{"wlan0"}, ServiceClass::interactiveVoice);
    EXPECT_EQ(options.requiredInterface, NetworkInterfaceID{"wlan0"});
    EXPECT_EQ(options.serviceClass, ServiceClass::interactiveVoice);
    EXPECT_TRUE(options.noDelay);
    EXPECT_FALSE(options.keepAlive);
    EXPECT_TRUE(options.excludesPeerToPeer);
    EXPECT_FALSE(options.reusesLocalEndpoint);
    // With no interface given, none is required, rather than an empty name being asked for.
    EXPECT_FALSE(DialingOptions::dialing(std::nullopt, ServiceClass::background).requiredInterface);
}

TEST(DialingOptionsTest, TheSecurityPartOfAReceivedPreambleOrNone) {
    const auto token = wire::SessionToken::random();
    wire::SecurityPublicKey key;
    key.bytes.fill(7);
    const auto offer = wire::PreambleSecurity::sessionOffer(key, true);
    const auto offered =
        wire::ConnectionPreamble{wire::ProtocolVersions::thisBuild(), token, ChannelKind::control(), offer}.encoded();
    // The second argument is the side the bytes are taken to come from; this offer is readable
    // only as the computer's.
    EXPECT_EQ(preambleSecurity(offered, wire::WireRole::computer), offer);

    // A valid preamble without a security part gives the same nullopt as the unreadable ones
    // below, so a caller cannot tell the two apart by the result.
    const auto plain = wire::ConnectionPreamble{wire::ProtocolVersions::thisBuild(), token, ChannelKind::control(), std::nullopt}.encoded();
    EXPECT_EQ(preambleSecurity(plain, wire::WireRole::computer), std::nullopt);
    // Read as sent by the wrong side, or cut short, the preamble gives nothing rather than failing.
    EXPECT_EQ(preambleSecurity(offered, wire::WireRole::display), std::nullopt);
    EXPECT_EQ(preambleSecurity(std::span(offered).first(offered.size() - 1), wire::WireRole::computer), std::nullopt);
}

} // namespace
} // namespace ov::dialing_options_test
