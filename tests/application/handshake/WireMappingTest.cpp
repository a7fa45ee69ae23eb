/*
 * Pins how handshake facts are turned into wire messages and read back again. Two policies run
 * through the tables. A value that is merely too large or too small is usually pulled to the
 * nearest limit, while one that cannot be stated at all is left out or makes the whole conversion
 * return nothing. Input from the fixtures is changed a field or two at a time and passed to the
 * mapping functions, so an expected value shows which policy applies to that field. Several tests
 * go on changing one object, so their later checks depend on the earlier assignments.
 */
#include "application/handshake/HandshakeFixtures.h"
#include "application/handshake/HandshakeLimits.h"
#include "application/handshake/WireMapping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ov::wire_mapping_test {
namespace {

using namespace handshake_test;

// Counts a fraction in whole millionths, rounded to the nearest and held between 0 and 1,000,000.
// 0.0000005 is half a millionth and rounds up to 1, while 0.0000004 rounds down to 0. NaN reads as
// 0. The odd inputs have to be settled before the cast, because converting NaN or an out-of-range
// double to an integer is undefined in C++.
TEST(HandshakeLimitsMillionths, Table) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::pair<double, std::uint32_t> cases[] = {
        {0.0, 0}, {0.5, 500'000}, {1.0, 1'000'000}, {1.7, 1'000'000}, {-0.2, 0}, {0.0000005, 1},
        {0.0000004, 0}, {nan, 0}, {inf, 1'000'000}, {-inf, 0}, {1e300, 1'000'000}};
    for (const auto& [fraction, expected] : cases) {
        EXPECT_EQ(HandshakeLimits::millionths(fraction), expected) << fraction;
    }
    // The signed form is bounded by the 32-bit integer range and not by one whole, so 1e12 ends at
    // the largest int32 and negative infinity at the smallest.
    EXPECT_EQ(HandshakeLimits::signedMillionths(-0.25), -250'000);
    EXPECT_EQ(HandshakeLimits::signedMillionths(nan), 0);
    EXPECT_EQ(HandshakeLimits::signedMillionths(1e12), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(HandshakeLimits::signedMillionths(-inf), std::numeric_limits<std::int32_t>::min());
    // A received count above one whole comes back as 1.5, so a caller that needs at most 1 has to
    // bound it itself.
    EXPECT_DOUBLE_EQ(HandshakeLimits::fraction(std::uint32_t{1'500'000}), 1.5) << "reading does not clamp";
}

TEST(IdentityMapping, GreetingIdentityCutsAndClamps) {
    PeerDescription local = displayDescription(70000, 0);
    // Text is cut to its limit rather than refused: 600 characters become 512 for the name, and
    // 100 become 64 for the model identifier. A build of -5 becomes 0; a plain cast to unsigned
    // would turn it into a huge number.
    local.name = std::string(600, 'x');
    local.appVersion.build = -5;
    local.modelIdentifier = std::string(100, 'm');
    const auto identity = mapping::greetingIdentity(local, std::nullopt);
    EXPECT_EQ(identity.name.size(), 512u);
    EXPECT_EQ(identity.build, 0u);
    // The 70000 and 0 given to the fixture come out as 65535, the largest 16-bit value, and 1.
    EXPECT_EQ(identity.protocolVersions, (wire::ProtocolVersions{65535, 1}));
    EXPECT_EQ(identity.model, "macMini");
    EXPECT_EQ(identity.modelIdentifier->size(), 64u);
    EXPECT_EQ(identity.appVersion, "2.1.0");
    EXPECT_FALSE(identity.systemVersion);
}

// Unknown text from a peer is tolerated: a version that does not parse counts as a development
// build, and an unfamiliar model becomes other. The greeting is still accepted, so a peer with a
// new model name can connect.
TEST(IdentityMapping, PeerFromGreeting) {
    auto greeting = computerGreeting({"touch"});
    greeting.identity.appVersion = "not a version";
    greeting.identity.model = "toaster";
    greeting.platform = wire::WireComputerPlatform::windows;
    const auto facts = mapping::computerFacts(greeting);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->peer.role, Role::computer);
    EXPECT_EQ(facts->peer.modelFamily, ComputerModelFamily::other);
    EXPECT_TRUE(facts->peer.appVersion.isDevelopmentBuild());
    EXPECT_EQ(facts->peer.platform, ComputerPlatform::windows);
    EXPECT_TRUE(facts->offersTouch);

    // Some greetings are refused whole. The one built with 1 and 2 gives no facts, and the version
    // pair {3, 0} gives no range, so callers must test the result before using it.
    EXPECT_FALSE(mapping::computerFacts(computerGreeting({}, 1, 2)));
    EXPECT_FALSE(mapping::versionRange(wire::ProtocolVersions{3, 0}));
}

// One table is checked in both directions, so the pairs must stay one to one; two kinds sharing a
// wire class would fail the way back. The loop sees just the listed pairs, so a new kind needs its
// own row.
TEST(LinkMapping, EveryKindByName) {
    const std::pair<LinkKind, wire::WireLinkClass> pairs[] = {
        {LinkKind::unknown, wire::WireLinkClass::unknown},       {LinkKind::deviceCable, wire::WireLinkClass::deviceCable},
        {LinkKind::usbNetwork, wire::WireLinkClass::usbNetwork}, {LinkKind::wifi, wire::WireLinkClass::wifi},
        {LinkKind::ethernet, wire::WireLinkClass::ethernet},     {LinkKind::thunderbolt, wire::WireLinkClass::thunderbolt},
        {LinkKind::remote, wire::WireLinkClass::remote}};
    for (const auto& [core, w] : pairs) {
        EXPECT_EQ(mapping::wireLinkClass(core), w);
        EXPECT_EQ(mapping::linkKind(w), core);
    }
}

// A scale that cannot be stated costs the whole panel, but a bad physical size costs just the
// size. A width of 345.5 rounds to 346, while 0.4 would round to 0 and so leaves the size out, as
// NaN and infinity do. Scales of 0.2 and 9.0 are outside the accepted range.
TEST(PanelMapping, ScaleAndPhysicalSizeTable) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double scale;
        double widthMillimetres;
        std::optional<std::uint32_t> thousandths;  // none: unstatable
        std::optional<wire::WirePhysicalSize> physical;
    } cases[] = {
        {2.0, 597.0, 2000, wire::WirePhysicalSize{597, 336}},
        {1.0, 345.5, 1000, wire::WirePhysicalSize{346, 336}},
        {2.0, 0.4, 2000, std::nullopt},
        {2.0, nan, 2000, std::nullopt},
        {2.0, std::numeric_limits<double>::infinity(), 2000, std::nullopt},
        {0.2, 597.0, std::nullopt, std::nullopt},
        {nan, 597.0, std::nullopt, std::nullopt},
        {9.0, 597.0, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        DisplayPanel panel = landscapePanel();
        panel.scale = BackingScale{c.scale};
        // The height stays at a valid 336, so the width alone decides whether a size is stated.
        panel.physicalSize = PhysicalSize{c.widthMillimetres, 336.0};
        const auto wire = mapping::wirePanel(panel);
        SCOPED_TRACE(::testing::Message() << c.scale << " " << c.widthMillimetres);
        // Equal presence here is what makes it sound to dereference the row's thousandths inside
        // the branch below.
        ASSERT_EQ(wire.has_value(), c.thousandths.has_value());
        if (wire) {
            EXPECT_EQ(wire->scaleThousandths, *c.thousandths);
            EXPECT_EQ(wire->physicalSize, c.physical);
        }
    }
}

// One panel travels as two wire values, the panel and its surface, and displayPanel needs both to
// rebuild it. The backing size travels with the surface, while the notch height belongs to the
// panel part.
TEST(PanelMapping, LimitsAndRoundTrip) {
    DisplayPanel panel = landscapePanel();
    panel.isNativeModeActive = false;
    panel.surfaceBackingPixelSize = PixelSize{3008, 1692};
    panel.notchPixelHeight = 74;
    const auto wirePanel = mapping::wirePanel(panel);
    const auto wireSurface = mapping::wireSurface(panel);
    ASSERT_TRUE(wirePanel && wireSurface);
    EXPECT_EQ(wireSurface->backingPixelWidth, 3008u);
    const DisplayPanel back = mapping::displayPanel(*wirePanel, *wireSurface);
    EXPECT_EQ(back.nativePixelSize, panel.nativePixelSize);
    EXPECT_EQ(back.surfaceBackingPixelSize, panel.surfaceBackingPixelSize);
    EXPECT_EQ(back.desktopSize, panel.desktopSize);
    EXPECT_EQ(back.scale.factor, 2.0);
    EXPECT_EQ(back.notchPixelHeight, 74);

    // Each copy below spoils one field of a panel already shown to convert, so a refusal can come
    // from that field alone.
    DisplayPanel badRefresh = panel;
    badRefresh.refreshRate = RefreshRate(0);
    EXPECT_FALSE(mapping::wirePanel(badRefresh));
    DisplayPanel badNotch = panel;
    badNotch.notchPixelHeight = -1;
    EXPECT_FALSE(mapping::wirePanel(badNotch));
    DisplayPanel tinySurface = panel;
    tinySurface.surfaceSize = PointSize{1, 1};
    // The two halves are judged separately: a surface of 1 by 1 points is refused while the panel
    // is still stated.
    EXPECT_TRUE(mapping::wirePanel(tinySurface));
    EXPECT_FALSE(mapping::wireSurface(tinySurface));
    DisplayPanel oddBacking = panel;
    oddBacking.surfaceBackingPixelSize = PixelSize{1, 20000};
    // A bad backing size is dropped and the surface itself survives, unlike a bad surface size,
    // which loses the whole surface.
    EXPECT_FALSE(mapping::wireSurface(oddBacking)->backingPixelWidth);
}

// Width and height are limited separately: 20000 by 10000 becomes 16384 by 10000, without keeping
// the proportions. The last field, the claim to decode the maximum size in hardware, is then
// withdrawn, since it was made for a different size. A size of 1 by 1 drops the offer, and limits
// the raw offer lacks stay absent.
TEST(FormatOfferMapping, StatingTable) {
    const struct {
        FormatOffer offer;
        std::optional<wire::WireFormatOffer> stated;
    } cases[] = {
        {hevcOffer({3840, 2160}), wire::WireFormatOffer{wire::WireCodec::hevc, wire::WirePixelLayout::nv12VideoRange, 3840, 2160, 60,
                                                        std::nullopt, true, true}},
        {hevcOffer({20000, 10000}), wire::WireFormatOffer{wire::WireCodec::hevc, wire::WirePixelLayout::nv12VideoRange, 16384,
                                                          10000, 60, std::nullopt, true, std::nullopt}},
        {hevcOffer({1, 1}), std::nullopt},
        {rawOffer(PixelLayout::bgra), wire::WireFormatOffer{wire::WireCodec::raw, wire::WirePixelLayout::bgra, std::nullopt,
                                                            std::nullopt, std::nullopt, std::nullopt, false, std::nullopt}},
    };
    for (const auto& c : cases) {
        const auto stated = mapping::statedFormatOffers({c.offer});
        // The size check must be an ASSERT, because reading element 0 of an empty list is
        // undefined.
        ASSERT_EQ(stated.size(), c.stated ? 1u : 0u);
        if (c.stated) {
            EXPECT_EQ(stated[0], *c.stated);
        }
    }
    // A frame rate of 5000 is lowered to 1000, but 0 drops the offer, since no positive rate can
    // be stated for it. A list of 17 offers is cut to 16.
    FormatOffer fast = hevcOffer();
    fast.limits.maximumFrameRate = FrameRate(5000);
    EXPECT_EQ(mapping::statedFormatOffers({fast})[0].maximumFrameRate, 1000u);
    fast.limits.maximumFrameRate = FrameRate(0);
    EXPECT_TRUE(mapping::statedFormatOffers({fast}).empty());
    EXPECT_EQ(mapping::statedFormatOffers(std::vector<FormatOffer>(17, hevcOffer())).size(), 16u);
}

TEST(FormatOfferMapping, ReadingTable) {
    wire::WireFormatOffer offer{wire::WireCodec::hevc, wire::WirePixelLayout::nv12VideoRange, 1920, 1080, std::nullopt,
                                124'416'000, true, true};
    // With no frame rate stated, one is derived from the pixel rate: 124,416,000 divided by 1920 ×
    // 1080 = 2,073,600 pixels gives 60. A stated rate of 30 then gives 30.
    EXPECT_EQ(mapping::formatOffer(offer)->limits.maximumFrameRate, FrameRate(60));
    offer.maximumFrameRate = 30;
    EXPECT_EQ(mapping::formatOffer(offer)->limits.maximumFrameRate, FrameRate(30));
    EXPECT_TRUE(mapping::formatOffer(offer)->decodesMaximumSizeInHardware);
    // 1000 pixels a second is less than one frame of 2,073,600, so the offer is refused even
    // though it still states a frame rate of 30.
    offer.maximumPixelRate = 1000;
    EXPECT_FALSE(mapping::formatOffer(offer)) << "a pixel rate below one frame";

    wire::WireFormatOffer sizeless{wire::WireCodec::h264, wire::WirePixelLayout::nv12VideoRange, std::nullopt, std::nullopt,
                                   std::nullopt, std::nullopt, std::nullopt, true};
    // The hardware claim for the maximum size is ignored when there is no size for it to refer to,
    // and an absent acceleration flag reads as false.
    const auto read = mapping::formatOffer(sizeless);
    EXPECT_FALSE(read->limits.maximumSize);
    EXPECT_FALSE(read->decodesMaximumSizeInHardware);
    EXPECT_FALSE(read->isHardwareAccelerated);
    // A single stated dimension is enough for a size; the missing height is filled with 16384.
    sizeless.maximumWidth = 1280;
    EXPECT_EQ(mapping::formatOffer(sizeless)->limits.maximumSize, (PixelSize{1280, 16384}));

    wire::WireFormatOffer compressedBGRA = sizeless;
    compressedBGRA.layout = wire::WirePixelLayout::bgra;
    EXPECT_FALSE(mapping::formatOffer(compressedBGRA));
    // One of the three survives. The first pairs a compressed codec with BGRA, the second still
    // carries the pixel rate of 1000 set above, and unreadable offers are skipped without spoiling
    // the rest.
    const auto capabilities = mapping::peerCapabilities({compressedBGRA, offer, sizeless});
    EXPECT_EQ(capabilities.offers.size(), 1u);
}

// The rate is held in bits and sent in bytes, so 7 bits a second is under one byte and is left
// out. A width of 20000 is cut to 16384, but a width of 1, or 32 where the other offers have 64,
// refuses the offer.
TEST(BC7Mapping, BothWays) {
    const BC7Offer offer{PixelSize{20000, 1440}, 64, TileCompression::lz4, true, false, BitRate(7)};
    const auto stated = mapping::wireBC7Offer(offer);
    ASSERT_TRUE(stated);
    EXPECT_EQ(stated->maximumWidth, 16384u);
    EXPECT_FALSE(stated->composeRate) << "below one byte a second";
    EXPECT_FALSE(mapping::wireBC7Offer(BC7Offer{PixelSize{1, 1440}}));
    EXPECT_FALSE(mapping::wireBC7Offer(BC7Offer{PixelSize{640, 480}, 32}));

    wire::WireBC7Offer received{2560, 1440, 64, wire::WireTileCompression::lz4, true, true,
                                std::numeric_limits<std::uint64_t>::max()};
    // Turning bytes into bits multiplies by eight, which would overflow here, so the result stops
    // at the largest int64.
    EXPECT_EQ(mapping::bc7Offer(received)->ceiling, BitRate(std::numeric_limits<std::int64_t>::max()));
    received.compression = wire::WireTileCompression::unrecognised;
    EXPECT_FALSE(mapping::bc7Offer(received));
}

TEST(DeviceFactMapping, SoundVolumeBrightnessAndPower) {
    // The headphones entry is ignored because there is no output to describe.
    const DisplaySoundState none{DisplaySoundAvailability::noOutput, SoundOutputClass::headphones, false};
    EXPECT_FALSE(mapping::soundState(none).output);
    const DisplaySoundState ours{DisplaySoundAvailability::ready, SoundOutputClass::ours, true};
    // The wire has no separate value for ours in this direction, so it is sent as other and cannot
    // be recovered by the receiver.
    EXPECT_EQ(mapping::soundState(ours).output, wire::WireSoundOutputClass::other);
    EXPECT_TRUE(mapping::soundState(ours).muted);
    EXPECT_EQ(mapping::displaySoundState(wire::SoundState{wire::WireSoundPlayback::turnedOff, std::nullopt, false}),
              (DisplaySoundState{DisplaySoundAvailability::turnedOff, SoundOutputClass::other, false}));

    // Received levels above one whole come out as 1,000,000. An absent brightness stays absent
    // both ways and is not read as 0.
    EXPECT_EQ(mapping::soundVolume(wire::SoundVolumeRequest{1'500'000, true}), SoundVolume(1'000'000, true));
    EXPECT_EQ(mapping::brightnessLevel(wire::BrightnessState{2'000'000}), PanelBrightness(1'000'000));
    EXPECT_FALSE(mapping::brightnessLevel(wire::BrightnessState{}));
    EXPECT_EQ(mapping::brightnessState(std::nullopt), wire::BrightnessState{});
    EXPECT_EQ(mapping::powerRequest(DisplaySleepCause::computerShutDown).cause, wire::WirePowerCause::shutDown);
    EXPECT_EQ(mapping::powerRequest(DisplaySleepCause::computerAsleep).cause, wire::WirePowerCause::sleep);

    EXPECT_EQ(mapping::desktopControlState(DesktopControlStatus::off(DesktopControlEnd::declined)),
              wire::DesktopControlState(wire::WireDesktopControlState::off, wire::WireDesktopControlEnd::declined));
    EXPECT_EQ(mapping::desktopControlState(DesktopControlStatus::heldByOther()),
              wire::DesktopControlState(wire::WireDesktopControlState::heldByOther));
}

// Sizes are rounded down to even numbers and kept from 2 to 16384, and rates from 1 to 240. So
// 1281 by 721 at 500 becomes 1280 by 720 at 240, and -5 by 3 becomes 2 by 2.
TEST(CameraMapping, FormatsAndAvailability) {
    const std::pair<CameraFormat, wire::WireCameraFormat> formats[] = {
        {{PixelSize{1281, 721}, FrameRate(500)}, {1280, 720, 240}},
        {{PixelSize{1, 99999}, FrameRate(0)}, {2, 16384, 1}},
        {{PixelSize{-5, 3}, FrameRate(-1)}, {2, 2, 1}},
    };
    for (const auto& [core, w] : formats) {
        EXPECT_EQ(mapping::wireCameraFormat(core), w);
    }
    using K = DisplayCameraAvailability::Kind;
    // Ready needs a format to be usable, so a ready state that carries none is read as failed.
    EXPECT_EQ(mapping::cameraAvailability(wire::CameraState(wire::WireCameraAvailability::ready)),
              DisplayCameraAvailability::of(K::failed));
    EXPECT_EQ(mapping::cameraAvailability(wire::CameraState(wire::WireCameraAvailability::suspended)),
              DisplayCameraAvailability::of(K::suspended));
    const auto ready = mapping::cameraState(DisplayCameraAvailability::ready({PixelSize{1920, 1080}, FrameRate(30)}), true);
    EXPECT_EQ(ready.availability(), wire::WireCameraAvailability::ready);
    EXPECT_TRUE(ready.holdsPicture());
    // The format survives the round trip; the held picture flag is read from the wire state
    // separately.
    EXPECT_EQ(mapping::cameraAvailability(ready), DisplayCameraAvailability::ready({PixelSize{1920, 1080}, FrameRate(30)}));
}

} // namespace
} // namespace ov::wire_mapping_test
