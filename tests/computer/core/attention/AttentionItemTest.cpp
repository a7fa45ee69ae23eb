/*
 * Checks how things that need the user's attention are ranked, where they lead and when a
 * plugged-in cable earns a hint. An item's kind and details decide its severity, settings pane and
 * display, and severity in turn splits a list into one prominent item and the notices. CableHint
 * takes a list of facts about links and yields such an item or nothing. The last test covers the
 * text forms of two enums for capture and virtual displays.
 */
#include "computer/core/attention/AttentionItem.h"

#include "core/common/StoredForm.h"

#include <gtest/gtest.h>

namespace ov::attention_item_test {
namespace {

// Drawn at random at each start, so expectations have to refer to this constant.
const InstallationID display = InstallationID::random();

TEST(AttentionItemTest, SortsByUrgencyKeepingTheOrderWithinAKind) {
    const auto slower1 = AttentionItem::connectionGotSlower(display, QualityLevel::medium);
    const auto slower2 = AttentionItem::connectionGotSlower(InstallationID::random(), QualityLevel::low);
    const auto update = AttentionItem::updateAvailable(AppVersion{});
    const auto recording = AttentionItem::screenRecordingItem(ScreenRecordingProblem::revoked);
    const auto notReady = AttentionItem::thunderboltNotReady(LinkNotReadyReason::configuring);
    // slower1 stands before slower2 with another item between them, and the sort must be stable to
    // keep them so. recording comes last, so prominent cannot simply take the first item that
    // needs action.
    const std::vector<AttentionItem> items{update, slower1, notReady, slower2, recording};
    EXPECT_EQ(AttentionItem::sortedByUrgency(items),
              (std::vector<AttentionItem>{recording, notReady, slower1, slower2, update}));
    EXPECT_EQ(AttentionItem::prominent(items), recording);
    EXPECT_EQ(AttentionItem::notices(items), (std::vector<AttentionItem>{slower1, slower2, update}));
    // Notices alone leave nothing prominent, just as items that need action leave no notices.
    EXPECT_EQ(AttentionItem::prominent({slower1, update}), std::nullopt);
    EXPECT_TRUE(AttentionItem::notices({recording, notReady}).empty());
}

TEST(AttentionItemTest, SeverityPaneAndDisplayOfEveryCase) {
    // An empty pane or display means that the item has none. A needed relaunch, for example,
    // requires action but leads to no settings pane, unlike the other two screen recording
    // problems.
    struct Row {
        AttentionItem item;
        AttentionSeverity severity;
        std::optional<SystemSettingsPane> pane;
        std::optional<InstallationID> display;
    };
    using S = AttentionSeverity;
    using P = SystemSettingsPane;
    const std::vector<Row> rows{
        {AttentionItem::screenRecordingItem(ScreenRecordingProblem::notGranted), S::actionRequired, P::screenRecordingPrivacy, {}},
        {AttentionItem::screenRecordingItem(ScreenRecordingProblem::revoked), S::actionRequired, P::screenRecordingPrivacy, {}},
        {AttentionItem::screenRecordingItem(ScreenRecordingProblem::relaunchRequired), S::actionRequired, {}, {}},
        {AttentionItem::of(AttentionKind::localNetworkDenied), S::actionRequired, P::localNetworkPrivacy, {}},
        {AttentionItem::of(AttentionKind::thisMachineNeedsUpdate), S::actionRequired, {}, {}},
        {AttentionItem::forDisplay(AttentionKind::displayNeedsUpdate, display), S::actionRequired, {}, display},
        {AttentionItem::thunderboltNotReady(LinkNotReadyReason::serviceMissing), S::actionRequired, P::network, {}},
        {AttentionItem::of(AttentionKind::accessoryApprovalNeeded), S::actionRequired, P::privacyAndSecurity, {}},
        {AttentionItem::cableNotThunderbolt(PluggedCableCause::cableOrPort, true), S::notice, {}, {}},
        {AttentionItem::forDisplay(AttentionKind::cableAvailable, display), S::notice, {}, display},
        {AttentionItem::forDisplay(AttentionKind::networkModeUnavailable, display), S::notice, {}, display},
        {AttentionItem::connectionGotSlower(display, QualityLevel::low), S::notice, {}, display},
        {AttentionItem::forDisplay(AttentionKind::wifiStutters, display), S::notice, {}, display},
        {AttentionItem::updateAvailable(AppVersion{}), S::notice, {}, {}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.item.severity(), row.severity) << toToken(row.item.kind);
        EXPECT_EQ(row.item.settingsPane(), row.pane) << toToken(row.item.kind);
        EXPECT_EQ(row.item.display(), row.display) << toToken(row.item.kind);
    }
}

// Sets just the link and its burst rate, the two values that the speed comparison below turns on.
LinkMeasurement measured(LinkKind link, std::int64_t megabits) {
    LinkMeasurement m;
    m.link = link;
    m.burstRate = BitRate::megabitsPerSecond(megabits);
    return m;
}

LinkInterface candidate(LinkKind kind, bool bridge = false) { return LinkInterface{{"en0"}, kind, true, bridge}; }

TEST(CableHintTest, DecidesWhetherAPluggedCableDeservesTheHint) {
    const auto cause = PluggedCableCause::portWithoutThunderbolt;
    // The flag in the expected item tells whether a USB network link is in use, so an empty list
    // gives false, as does Wi-Fi alone.
    EXPECT_EQ(CableHint::item(cause, {}), AttentionItem::cableNotThunderbolt(cause, false));

    CableHintFacts overThunderbolt{LinkKind::thunderbolt, {}, {}};
    CableHintFacts overUSB{LinkKind::usbNetwork, {candidate(LinkKind::ethernet)}, {}};
    // One Thunderbolt link is enough to silence the hint, even behind a USB network link that
    // would earn it alone.
    EXPECT_EQ(CableHint::item(cause, {overUSB, overThunderbolt}), std::nullopt);
    // Ethernet is a candidate, but nothing has been measured yet, so it does not count as faster
    // and the hint stays.
    EXPECT_EQ(CableHint::item(cause, {overUSB}), AttentionItem::cableNotThunderbolt(cause, true));

    // With 900 against 400 megabits a faster wired link is already at hand, so the hint is
    // dropped.
    overUSB.measured.results = {measured(LinkKind::usbNetwork, 400), measured(LinkKind::ethernet, 900)};
    EXPECT_TRUE(overUSB.hasFasterWiredCandidate());
    EXPECT_EQ(CableHint::item(cause, {overUSB}), std::nullopt);
    // The candidate must be strictly faster: 400 against 400 keeps the hint.
    overUSB.measured.results = {measured(LinkKind::usbNetwork, 400), measured(LinkKind::ethernet, 400)};
    EXPECT_FALSE(overUSB.hasFasterWiredCandidate());
    EXPECT_EQ(CableHint::item(cause, {overUSB}), AttentionItem::cableNotThunderbolt(cause, true));
    overUSB.measured.results = {measured(LinkKind::ethernet, 900)};
    EXPECT_FALSE(overUSB.hasFasterWiredCandidate()); // no USB-network measurement

    // A device cable without any USB network keeps quiet.
    const CableHintFacts overDeviceCable{LinkKind::deviceCable, {}, {}};
    EXPECT_EQ(CableHint::item(cause, {overDeviceCable}), std::nullopt);
    const CableHintFacts wifiOnly{LinkKind::wifi, {candidate(LinkKind::wifi)}, {}};
    EXPECT_EQ(CableHint::item(cause, {wifiOnly}), AttentionItem::cableNotThunderbolt(cause, false));
}

TEST(CaptureAndVirtualDisplayTest, TokensRoundTrip) {
    // Walking over allCases brings a new value into the check once allCases lists it, so a token
    // that cannot be read back shows up here.
    for (const auto value : allCases<CaptureInterruption>()) {
        EXPECT_EQ(stored::read<CaptureInterruption>(nlohmann::json(std::string(toToken(value)))), value);
    }
    for (const auto value : allCases<VirtualDisplayFailure>()) {
        EXPECT_EQ(stored::read<VirtualDisplayFailure>(nlohmann::json(std::string(toToken(value)))), value);
    }
    // The exception's text is the bare name of the failure with nothing around it.
    EXPECT_STREQ(VirtualDisplayError(VirtualDisplayFailure::neverCameOnline).what(), "neverCameOnline");
}

} // namespace
} // namespace ov::attention_item_test
