/*
 * Pins down which camera is picked, how a device's facts are read from udev and the driver, how
 * the product's own virtual cameras are named, and what fills a gap between live frames. The parts
 * meet in the identifiers: the reading takes a loopback device's name as its identifier, and the
 * choice turns down a device whose identifier has the product's prefix. The tests work on plain
 * values and need no camera; the gap test is one sequence in which each call depends on those
 * before it.
 */
#include "camera/device/CameraDeviceRule.h"
#include "camera/link/CameraIdentifiers.h"

#include <gtest/gtest.h>

namespace ov::camera_device_rule_test {

using namespace ov::camera;
using Kind = CameraDeviceFacts::Kind;

// A camera the rule accepts as it stands when it is built in and on USB: one format of 1280 x 720
// at a single rate. Each case then spoils one property, so a refusal has one cause.
CameraDeviceFacts device(std::string id, Kind kind, std::uint32_t transport, double rate = 30) {
    return {std::move(id), kind, transport, "Camera", "Maker", false, {{{1280, 720}, false, {{rate, rate}}}}};
}

TEST(CameraDeviceRule, ChoosesTheFirstBuiltInThenTheFirstHardwareExternalCamera) {
    const auto usb = CameraDeviceRule::usbTransport;
    // Built in and on USB, this device would be chosen were it not for the flag set next; the two
    // after it differ in the same way by model or maker.
    auto continuity = device("c", Kind::builtIn, usb);
    continuity.isContinuityCamera = true;
    auto ownModel = device("m", Kind::builtIn, usb);
    ownModel.model = "Orvane";
    auto ownMaker = device("n", Kind::builtIn, usb);
    ownMaker.manufacturer = "Orvane";
    struct Case {
        const char* name;
        std::vector<CameraDeviceFacts> devices;
        std::optional<std::size_t> chosen;
    };
    // The expected value is an index into the case's own list. In the first case the external
    // camera stands at 0 and the built-in one at 1, so 1 shows that kind outranks position.
    const std::vector<Case> cases{
        {"built-in before external", {device("e", Kind::external, usb), device("b", Kind::builtIn, usb)}, 1},
        {"first of two built-in", {device("b1", Kind::builtIn, usb), device("b2", Kind::builtIn, usb)}, 0},
        {"external on an unknown transport never", {device("x", Kind::external, 0)}, std::nullopt},
        {"external on PCI", {device("x", Kind::external, 0), device("p", Kind::external, CameraDeviceRule::pciTransport)}, 1},
        {"virtual transport", {device("v", Kind::builtIn, CameraDeviceRule::virtualTransport)}, std::nullopt},
        {"continuity camera", {continuity}, std::nullopt},
        {"our own model or maker", {ownModel, ownMaker}, std::nullopt},
        {"our own virtual cameras", {device("app.orvane.camera.X", Kind::builtIn, usb), device("app.orvane.dev.camera.Y", Kind::builtIn, usb)}, std::nullopt},
        {"no format near 30 frames per second", {device("slow", Kind::builtIn, usb, 15)}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CameraDeviceRule::choose(c.devices), c.chosen) << c.name;
    }
}

TEST(CameraDeviceReading, ReadsTransportKindAndIdentityFromUdevAndTheDevice) {
    V4L2DeviceDescription description{"uvcvideo", "Integrated Camera", "usb-0000:00:14.0-5", {}};
    const CameraNodeFacts laptop{"/dev/video0", "usb", true, "Chicony", "Chicony_Integrated_Camera_0001"};
    const auto facts = CameraDeviceReading::facts(laptop, description);
    EXPECT_EQ(facts.kind, Kind::builtIn);
    // The code takes exactly four characters, hence the space that pads the bus name.
    EXPECT_EQ(facts.transport, CameraDeviceRule::fourCC("usb "));
    EXPECT_EQ(facts.uniqueID, "Chicony_Integrated_Camera_0001");
    EXPECT_EQ(facts.model, "Integrated Camera");
    EXPECT_EQ(facts.manufacturer, "Chicony");

    V4L2DeviceDescription loopback{"v4l2 loopback", "app.orvane.camera.1234", "platform:v4l2loopback-000", {}};
    // With no bus and no identity from udev, the transport comes out as virtual and the device's
    // own name becomes the identifier. That keeps the prefix in view for the rule that excludes
    // such cameras.
    const auto virtualFacts = CameraDeviceReading::facts({"/dev/video9", std::nullopt, false, "", ""}, loopback);
    EXPECT_EQ(virtualFacts.transport, CameraDeviceRule::virtualTransport);
    EXPECT_EQ(virtualFacts.uniqueID, "app.orvane.camera.1234");
    EXPECT_EQ(virtualFacts.kind, Kind::external);
}

TEST(CameraIdentifiers, KnowsThisProductsOwnVirtualCamerasByTheirPrefix) {
    using F = CameraLinkFlavour;
    // The bare prefix is not enough, something must follow it, and neither flavour accepts the
    // other's prefix.
    const std::vector<std::tuple<std::string, F, bool>> cases{
        {"app.orvane.camera.", F::release, false},
        {"app.orvane.camera.A", F::release, true},
        {"app.orvane.dev.camera.A", F::release, false},
        {"app.orvane.dev.camera.A", F::development, true},
        {"app.orvane.camera.A", F::development, false},
    };
    for (const auto& [identifier, flavour, carries] : cases) {
        EXPECT_EQ(CameraIdentifiers::carriesPrefix(identifier, flavour), carries) << identifier;
    }
    EXPECT_EQ(CameraLinkFlavours::fromRawValue(1), F::development);
    // An unknown raw value gives nothing instead of falling back to a flavour.
    EXPECT_EQ(CameraLinkFlavours::fromRawValue(2), std::nullopt);
}

TEST(CameraIdentifiers, DerivesOneVersionEightDeviceIdentifierPerInstallationAndFlavour) {
    const auto installation = *Uuid::fromString("6F1C3A52-9B7E-4D0A-8E2F-1A2B3C4D5E6F");
    const auto release = CameraIdentifiers::deviceIdentifier(installation, CameraLinkFlavour::release);
    // Deriving it again must give the same value, as the identifier has to stay the same for one
    // installation.
    EXPECT_EQ(release, CameraIdentifiers::deviceIdentifier(installation, CameraLinkFlavour::release));
    EXPECT_NE(release, CameraIdentifiers::deviceIdentifier(installation, CameraLinkFlavour::development));
    // The high half of byte 6 holds the UUID version, and the top two bits of byte 8 the variant,
    // binary 10.
    EXPECT_EQ(release.bytes()[6] >> 4, 8);
    EXPECT_EQ(release.bytes()[8] >> 6, 2);
    EXPECT_EQ(CameraIdentifiers::legacyIdentifier(installation, CameraLinkFlavour::development),
              "app.orvane.dev.camera.6F1C3A52-9B7E-4D0A-8E2F-1A2B3C4D5E6F");
}

// Expected fills carry the tick's own time as their stamp, with the restamped flag unset.
CameraGapRule::Fill black(std::uint64_t at) { return CameraGapRule::Black{{at, false}}; }
CameraGapRule::Fill repeat(std::uint64_t at) { return CameraGapRule::RepeatLast{{at, false}}; }
const CameraGapRule::Fill none = CameraGapRule::None{};

TEST(CameraGapRule, RepeatsAfterTwoIntervalsFillsBlackFromASecondAndKeepsStampsRising) {
    CameraGapRule rule(0, 100);
    // An interval of zero is raised to one, so that two intervals are never an empty span.
    EXPECT_EQ(rule.frameInterval, 1u);

    // Interval 10, started at 1000: the first fill is due at 1000 + 2 x 10 = 1020. It is black, as
    // there is no live frame to repeat yet.
    CameraGapRule gaps(10, 1000);
    EXPECT_EQ(gaps.tick(1019), none);
    EXPECT_EQ(gaps.tick(1020), black(1020)) << "before any live frame";
    // A clock behind the last stamp, 1020, fills nothing, since stamps must keep rising.
    EXPECT_EQ(gaps.tick(900), none);
    EXPECT_EQ(gaps.live(5000, 5000), (CameraGapRule::Stamp{5000, false}));
    EXPECT_EQ(gaps.tick(5020), repeat(5020));
    // The frame's own stamp 5010 lies behind the fill at 5020, so it gets the current time, 5030,
    // and the flag that says so.
    EXPECT_EQ(gaps.live(5010, 5030), (CameraGapRule::Stamp{5030, true})) << "behind the fill: restamped";
    EXPECT_EQ(gaps.tick(5030 + CameraGapRule::blackAfter - 1), repeat(5030 + CameraGapRule::blackAfter - 1));
    // The wait for black counts from the live frame at 5030. The repeat one step earlier does not
    // start it anew.
    EXPECT_EQ(gaps.tick(5030 + CameraGapRule::blackAfter), black(5030 + CameraGapRule::blackAfter));
    // Stamp and clock both lie behind the last fill, so the frame gets that fill's stamp plus one.
    EXPECT_EQ(gaps.live(1, 2), (CameraGapRule::Stamp{5030 + CameraGapRule::blackAfter + 1, true}));
}

} // namespace ov::camera_device_rule_test
