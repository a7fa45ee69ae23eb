/*
 * Exercises the rules that turn what is known about each display into camera devices, camera
 * demand and a status fact. The helpers build a healthy display, and each test then changes one or
 * two fields so that a single rule decides the outcome. Policy, fact derivation and switch rule
 * are called as plain functions of their inputs. The demand hold is the exception: it keeps state
 * between calls, so its test feeds it instants in order and the expectations depend on that order.
 */
#include "computer/core/devices/CameraDevicePolicy.h"
#include "computer/core/devices/CameraFactDerivation.h"

#include <gtest/gtest.h>

namespace ov::camera_device_policy_test {
namespace {

using Availability = DisplayCameraAvailability;
using AvailabilityKind = DisplayCameraAvailability::Kind;

// Ids differ only in their first character, so sorting by id follows that character. It must be
// one that fromString accepts, because the result is dereferenced without a check.
InstallationID cameraDisplay(char first) {
    std::string text = "00000000-0000-0000-0000-00000000000C";
    text[0] = first;
    return *InstallationID::fromString(text);
}

CameraFormat cameraFormat(std::int64_t width, std::int64_t height) { return {{width, height}, FrameRate{30}}; }

// Defaults describe a connected display that is switched on, shares its camera and has no last
// ready format. Tests spoil single fields from there.
CameraDisplayFacts cameraFacts(char first, std::optional<Availability> availability, std::string name = "Studio",
                               CameraDisplayPresence presence = CameraDisplayPresence::connected) {
    return {cameraDisplay(first), std::move(name), presence, true, std::move(availability), std::nullopt, true};
}

// Seconds count from a non-zero base, so expectations rest on differences between instants.
MonotonicInstant cameraAt(double seconds) { return MonotonicInstant{1'000'000'000} + TimeSpan::seconds(seconds); }

// An unknown camera, no camera and an unsupported one are not wanted. The other kinds are, even
// denied, failed or turned off: a camera that cannot deliver right now still counts as one.
TEST(CameraDevicePolicyTest, WantsSwitchedOnDisplaysWithACamera) {
    const struct {
        std::optional<Availability> availability;
        bool wanted;
    } rows[]{{std::nullopt, false},
             {Availability::of(AvailabilityKind::noCamera), false},
             {Availability::of(AvailabilityKind::unsupported), false},
             {Availability::of(AvailabilityKind::denied), true},
             {Availability::of(AvailabilityKind::notDetermined), true},
             {Availability::of(AvailabilityKind::failed), true},
             {Availability::of(AvailabilityKind::turnedOff), true},
             {Availability::of(AvailabilityKind::suspended), true},
             {Availability::ready(cameraFormat(1920, 1080)), true}};
    for (const auto& row : rows) {
        EXPECT_EQ(CameraDevicePolicy::wantsCamera(cameraFacts('1', row.availability)), row.wanted);
    }
    // Starts from a ready camera, so each flag alone must be enough to turn the answer to false.
    auto off = cameraFacts('1', Availability::ready(cameraFormat(1920, 1080)));
    off.isSwitchedOn = false;
    EXPECT_FALSE(CameraDevicePolicy::wantsCamera(off));
    // Switched back on first, otherwise the check below would pass without sharesCamera having any
    // effect.
    off.isSwitchedOn = true;
    off.sharesCamera = false;
    EXPECT_FALSE(CameraDevicePolicy::wantsCamera(off));
    // A reconnecting display keeps its camera, while an absent one loses it although the
    // availability is unchanged.
    auto reconnecting = cameraFacts('1', Availability::of(AvailabilityKind::denied), "S", CameraDisplayPresence::reconnecting);
    EXPECT_TRUE(CameraDevicePolicy::wantsCamera(reconnecting));
    reconnecting.presence = CameraDisplayPresence::absent;
    EXPECT_FALSE(CameraDevicePolicy::wantsCamera(reconnecting));
}

TEST(CameraDevicePolicyTest, RequestsCarryNamesRastersAndSuspension) {
    auto suspended = cameraFacts('F', Availability::of(AvailabilityKind::suspended));
    // The last ready format limits the rasters while suspended: 1280x720 leaves out 1920x1080.
    // Display '2' is suspended without such a format and gets all three.
    suspended.lastReadyFormat = cameraFormat(1280, 720);
    // The order is deliberately not sorted, since the result must come out by id: 2, 4, 8, F.
    const std::vector<CameraDisplayFacts> displays{
        suspended,
        cameraFacts('0', std::nullopt, "Studio", CameraDisplayPresence::absent),
        cameraFacts('8', Availability::ready(cameraFormat(800, 600))),
        cameraFacts('4', Availability::ready(cameraFormat(320, 240)), "Desk\x1b[31m"),
        cameraFacts('2', Availability::of(AvailabilityKind::suspended), "Other"),
    };
    // With the second argument false the list is empty, whatever state the displays are in.
    EXPECT_TRUE(CameraDevicePolicy::cameras(displays, false).empty());
    const auto cameras = CameraDevicePolicy::cameras(displays, true);
    // The absent display '0' gets no request but still takes the plain name "Studio", so '8'
    // becomes "Studio (2)" and 'F' "Studio (3)". The escape character is dropped from "Desk" and
    // the printable rest stays. A ready format of 800x600 allows only 640x360, and 320x240 gets
    // 640x360 as well, so a camera smaller than the smallest raster still has one.
    const std::vector<CameraDeviceRequest> expected{
        {cameraDisplay('2'), "Other", {{1920, 1080}, {1280, 720}, {640, 360}}, true},
        {cameraDisplay('4'), "Desk[31m", {{640, 360}}, false},
        {cameraDisplay('8'), "Studio (2)", {{640, 360}}, false},
        {cameraDisplay('F'), "Studio (3)", {{1280, 720}, {640, 360}}, true},
    };
    EXPECT_EQ(cameras, expected);
}

TEST(CameraDemandHoldTest, HoldsHalfASecondAfterTheLastClient) {
    CameraDemandHold hold;
    EXPECT_FALSE(hold.isDemanded(cameraAt(0)));
    EXPECT_EQ(hold.releasesAt(), std::nullopt);
    // A count of zero with no client before it starts no hold, so there is nothing to release.
    hold.observe(0, cameraAt(0));
    EXPECT_EQ(hold.releasesAt(), std::nullopt);

    hold.observe(2, cameraAt(1));
    // While clients stream, demand has no end: 99 seconds later it still stands and no release
    // time is set.
    EXPECT_TRUE(hold.isDemanded(cameraAt(100)));
    EXPECT_EQ(hold.releasesAt(), std::nullopt);
    hold.observe(0, cameraAt(2));
    EXPECT_EQ(hold.releasesAt(), cameraAt(2.5));
    // The end is exclusive. The last client left at 2, so demand holds until just before 2.5 and
    // is gone at 2.5 itself.
    EXPECT_TRUE(hold.isDemanded(cameraAt(2.5) - TimeSpan(1)));
    EXPECT_FALSE(hold.isDemanded(cameraAt(2.5)));
    // A repeated zero must not extend the hold: the release stays at 2.5 rather than moving to
    // 2.8.
    hold.observe(0, cameraAt(2.3));
    EXPECT_EQ(hold.releasesAt(), cameraAt(2.5));
    // A client arriving during the hold cancels it and clears the start of the zero stretch.
    hold.observe(1, cameraAt(2.4));
    EXPECT_EQ(hold.releasesAt(), std::nullopt);
    EXPECT_EQ(hold.zeroSince(), std::nullopt);
    // A negative count is taken as zero, so it ends the streaming begun at 2.4 and starts a hold
    // from 3 to 3.5.
    hold.observe(-3, cameraAt(3));
    EXPECT_EQ(hold.streamingClients(), 0);
    EXPECT_EQ(hold.releasesAt(), cameraAt(3.5));
}

// Several inputs can be wrong at once, and the earliest matching rule names the fact. Rows that
// combine two causes therefore fix the order of the rules, and moving a rule can break them even
// if its own condition is unchanged.
TEST(CameraFactDerivationTest, FirstApplicableRuleGivesTheFact) {
    using Ext = CameraExtensionState;
    using Helper = CameraHelperStatus;
    using Reason = CameraUnavailableReason;
    const auto unavailable = [](Reason reason) { return CameraFact{CameraFact::Unavailable{reason}}; };
    const auto starting = [](CameraStartStep step) { return CameraFact{CameraFact::Starting{step}}; };
    const Ext enabled = Ext::enabled({});
    const auto ready = Availability::ready(cameraFormat(1920, 1080));

    struct Row {
        CameraFactInputs inputs;
        CameraFact expected;
    };
    // Unless told otherwise the extension is enabled, the helper runs and the three flags are
    // false, so a row shows only what departs from a working camera.
    const auto inputs = [&](std::optional<Availability> availability, Ext extension = Ext::enabled({}),
                            Helper helper = Helper::running) {
        return CameraFactInputs{cameraFacts('1', std::move(availability)), std::move(extension), helper, false, false,
                                false};
    };
    std::vector<Row> rows;
    {
        // Absence comes before both the missing camera and the failed extension.
        auto gone = inputs(Availability::of(AvailabilityKind::noCamera), Ext::failed(4));
        gone.display.presence = CameraDisplayPresence::absent;
        rows.push_back({gone, {CameraFact::NotConnected{true}}});
        // A display that does not share its camera needs an update, and this is reported ahead of
        // its being switched off.
        auto old = inputs(ready);
        old.display.sharesCamera = false;
        old.display.isSwitchedOn = false;
        rows.push_back({old, unavailable(Reason::displayNeedsUpdate)});
        // A known lack of a camera is reported even when switched off. With the availability
        // unknown, as in the next case, the fact is Off.
        auto offNoCamera = inputs(Availability::of(AvailabilityKind::noCamera));
        offNoCamera.display.isSwitchedOn = false;
        rows.push_back({offNoCamera, unavailable(Reason::noCamera)});
        auto offUnknown = inputs(std::nullopt);
        offUnknown.display.isSwitchedOn = false;
        rows.push_back({offUnknown, {CameraFact::Off{}}});
        rows.push_back({inputs(Availability::of(AvailabilityKind::unsupported)), unavailable(Reason::unsupported)});
    }
    // The failure's code picks the reason: 10 gives extensionBlocked, 4 gives extensionFailed. The
    // camera is ready in both rows, so the extension is judged before it.
    rows.push_back({inputs(ready, Ext::failed(10)), unavailable(Reason::extensionBlocked)});
    rows.push_back({inputs(ready, Ext::failed(4)), unavailable(Reason::extensionFailed)});
    for (const auto kind : {Ext::Kind::notInstalled, Ext::Kind::activating, Ext::Kind::removing}) {
        rows.push_back({inputs(ready, Ext::of(kind)), starting(CameraStartStep::settingUpExtension)});
    }
    rows.push_back({inputs(ready, Ext::of(Ext::Kind::needsInstalledPlace)), unavailable(Reason::outsideInstalledPlace)});
    rows.push_back({inputs(ready, Ext::of(Ext::Kind::awaitingApproval)), starting(CameraStartStep::awaitingApproval)});
    rows.push_back({inputs(ready, Ext::of(Ext::Kind::turnedOff)), unavailable(Reason::extensionTurnedOff)});
    rows.push_back({inputs(ready, Ext::of(Ext::Kind::needsRestart)), unavailable(Reason::needsRestart)});
    rows.push_back({inputs(ready, Ext::of(Ext::Kind::absentFromBuild)), unavailable(Reason::absentFromBuild)});
    rows.push_back({inputs(ready, enabled, Helper::failed), unavailable(Reason::failed)});
    rows.push_back({inputs(ready, enabled, Helper::extensionUnreachable), unavailable(Reason::extensionFailed)});
    {
        // With the helper running, the failed path decides. Once the helper cannot reach the
        // extension, that reason replaces it, so the helper is looked at first.
        auto failedPath = inputs(ready);
        failedPath.hasFailed = true;
        rows.push_back({failedPath, unavailable(Reason::failed)});
        failedPath.helper = Helper::extensionUnreachable;
        rows.push_back({failedPath, unavailable(Reason::extensionFailed)});
    }
    // A ready camera does not hide a helper that is still starting.
    rows.push_back({inputs(ready, enabled, Helper::starting), starting(CameraStartStep::settingUpExtension)});
    // From here extension and helper are in order, so the display's own answer decides. turnedOff
    // and suspended lead to the same reason.
    rows.push_back({inputs(std::nullopt), starting(CameraStartStep::waitingForCamera)});
    rows.push_back({inputs(Availability::of(AvailabilityKind::notDetermined)), starting(CameraStartStep::askingDisplay)});
    rows.push_back({inputs(Availability::of(AvailabilityKind::denied)), unavailable(Reason::denied)});
    rows.push_back({inputs(Availability::of(AvailabilityKind::suspended)), unavailable(Reason::suspended)});
    rows.push_back({inputs(Availability::of(AvailabilityKind::turnedOff)), unavailable(Reason::suspended)});
    rows.push_back({inputs(Availability::of(AvailabilityKind::failed)), unavailable(Reason::failed)});
    {
        // Both flags are set, and being in use wins. When use ends, the reopening hint shows up in
        // Ready.
        auto inUse = inputs(ready);
        inUse.isInUse = true;
        inUse.appsMayNeedReopening = true;
        rows.push_back({inUse, {CameraFact::InUse{}}});
        inUse.isInUse = false;
        rows.push_back({inUse, {CameraFact::Ready{true}}});
    }
    for (std::size_t index = 0; index < rows.size(); ++index) {
        EXPECT_EQ(deriveCameraFact(rows[index].inputs), rows[index].expected) << "row " << index;
    }
}

// On a remote link the switch value is ignored: enabled means on, while failed or activating means
// off. On Wi-Fi, or when the link kind is unknown, the switch alone decides, even with a failed
// extension.
TEST(CameraFactDerivationTest, RemoteLinksFollowTheExtension) {
    const auto enabled = CameraExtensionState::enabled({});
    const auto failed = CameraExtensionState::failed(4);
    EXPECT_TRUE(CameraSwitchRule::isSwitchedOn(LinkKind::remote, false, enabled));
    EXPECT_FALSE(CameraSwitchRule::isSwitchedOn(LinkKind::remote, true, failed));
    EXPECT_FALSE(CameraSwitchRule::isSwitchedOn(LinkKind::remote, true,
                                                CameraExtensionState::of(CameraExtensionState::Kind::activating)));
    EXPECT_TRUE(CameraSwitchRule::isSwitchedOn(LinkKind::wifi, true, failed));
    EXPECT_FALSE(CameraSwitchRule::isSwitchedOn(LinkKind::wifi, false, enabled));
    EXPECT_TRUE(CameraSwitchRule::isSwitchedOn(std::nullopt, true, failed));
}

} // namespace
} // namespace ov::camera_device_policy_test
