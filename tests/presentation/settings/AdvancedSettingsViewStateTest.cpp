/*
 * Builds settings snapshots by hand, turns them into view state and compares the result with
 * expected values, so no window or running service is needed. The first tests cover the pieces the
 * state relies on: the bit rate slider, the rule that picks a display, and the object that
 * remembers a pick. The later ones go through stateOf, which feeds a snapshot and an optional
 * preferred display to the state. Expected texts come mostly from the same wording functions the
 * state is checked against, so rewording a text does not break these tests, while choosing the
 * wrong text does.
 */
#include "presentation/settings/AdvancedSettingsViewState.h"

#include "AdvancedSnapshotBuilders.h"
#include "presentation/settings/DiagnosticsExportDialogs.h"
#include "presentation/settings/SettingsDisplaySelection.h"
#include "presentation/files/FilesApprovalPrompt.h"
#include "text/AboutWording.h"
#include "text/AdvancedWording.h"
#include "text/CommonWording.h"
#include "text/DisplayFilesWording.h"
#include "text/ValueFormat.h"

#include <gtest/gtest.h>

namespace ov::presentation::advanced_view_state_test {
namespace {

using namespace testing;

// Fixes the last four constructor arguments, so a test varies just the snapshot and the preferred
// display. Leaving out the preference lets the display selection rule choose, which the stream
// test below relies on.
AdvancedSettingsViewState stateOf(const AdvancedSettingsSnapshot& s, std::optional<InstallationID> preferred = {}) {
    return AdvancedSettingsViewState(s, preferred, std::nullopt, false, false, {});
}

// Rounding goes to the nearest multiple of five, with halves going up: 7.4 / 5 = 1.48 gives step
// 1, or 5 megabits, while 7.5 / 5 = 1.5 gives step 2, or 10 megabits. The result is then a whole
// number of bits per second.
TEST(BitRateSliderTest, PositionsRoundToStepsOfFiveInsideTheRange) {
    struct Case {
        double megabits;
        std::int64_t bitsPerSecond;
    };
    // Values outside the range end at its nearer end, so -20 becomes 5 megabits and 1000 becomes
    // 500. Infinity follows the same rule. NaN needs care because every ordered comparison with it
    // is false, so a plain clamp can let it through; it has to land on the lower end.
    const Case cases[] = {
        {7.4, 5'000'000},
        {7.5, 10'000'000},
        {497.5, 500'000'000},
        {2.4, 5'000'000},
        {1000, 500'000'000},
        {123, 125'000'000},
        {-20, 5'000'000},
        {200, 200'000'000},
        {std::numeric_limits<double>::infinity(), 500'000'000},
        {std::numeric_limits<double>::quiet_NaN(), 5'000'000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.megabits);
        EXPECT_EQ(BitRateSlider::rate(c.megabits).bitsPerSecond(), c.bitsPerSecond);
    }
    // The ends must agree with the limits that the table's clamped cases reach, or the slider
    // could show a position whose rate differs from it.
    EXPECT_EQ(BitRateSlider::range(), (BitRateSlider::Range{5.0, 500.0}));
}

// The order of precedence is: a preference that is in the list, then the first listed display that
// is connected, then the first listed display. With an empty list there is no selection, even if a
// preference and a connected ID are given.
TEST(DisplayPickerStateTest, SelectionRule) {
    const RememberedPeer a{installation(1), "A"}, b{installation(2), "B"}, c{installation(3), "C"};
    struct Case {
        const char* name;
        std::vector<RememberedPeer> displays;
        std::vector<InstallationID> connected;
        std::optional<InstallationID> preferred;
        std::optional<InstallationID> selection;
    };
    // The fourth case tells list order from connection order. The connected IDs arrive as 3, 2, 8
    // and the list holds 1, 2, 3: display 1 is not connected, display 2 is, so 2 wins although 3
    // comes first among the connected. ID 8 is connected but not listed, so it cannot be chosen.
    const Case cases[] = {
        {"no displays", {}, {installation(1)}, installation(1), std::nullopt},
        {"one display whatever the preference", {a}, {}, installation(9), installation(1)},
        {"the preference wins over a connected display",
         {a, b, c},
         {installation(3)},
         installation(2),
         installation(2)},
        {"an unlisted preference falls back to the first connected in list order",
         {a, b, c},
         {installation(3), installation(2), installation(8)},
         installation(9),
         installation(2)},
        {"nothing connected: the first display", {a, b}, {}, std::nullopt, installation(1)},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const DisplayPickerState picker(k.displays, k.connected, k.preferred);
        EXPECT_EQ(picker.selection, k.selection);
        EXPECT_EQ(picker.options.size(), k.displays.size());
        // A single display is shown without a picker, as there is nothing to choose between. So
        // one display gives showsDisplay true and showsPicker false, and an empty list gives false
        // for both.
        EXPECT_EQ(picker.showsPicker(), k.displays.size() > 1);
        EXPECT_EQ(picker.showsDisplay(), !k.displays.empty());
    }
}

// Registering an observer does not call it with the current value, so an observer that needs the
// value at the start must read display() itself. Picking the same display twice still notifies
// twice; picks are not compared with the one before.
TEST(SettingsDisplaySelectionTest, ObserversHearEveryLaterPickOnly) {
    SettingsDisplaySelection selection;
    EXPECT_FALSE(selection.display());
    int told = 0;
    // The callback holds a reference to the counter, so the counter is declared first and outlives
    // the observation.
    auto observation = selection.observe([&] { ++told; });
    EXPECT_EQ(told, 0);
    selection.select(installation(1));
    selection.select(installation(1));
    EXPECT_EQ(told, 2);
    EXPECT_EQ(selection.display(), installation(1));
    // After the cancel, the pick of display 2 must leave the count at 2.
    observation.cancel();
    selection.select(installation(2));
    EXPECT_EQ(told, 2);
}

// This snapshot carries no display list at all, which differs from an empty list. The parts that
// belong to a display are therefore absent, yet the state does not wait for a display and the
// reset stays available.
TEST(AdvancedSettingsViewStateTest, DisplayRoleShowsOnlyTheGlobalGroups) {
    auto s = displayRoleAdvanced();
    s.port.listeningPort = ListeningPortChoice::fixed(*ListeningPort::fromNumber(5900));
    s.encryptsConnections = true;
    const auto state = stateOf(s);
    EXPECT_FALSE(state.picker);
    EXPECT_FALSE(state.stream);
    EXPECT_FALSE(state.preferredLink);
    EXPECT_FALSE(state.virtualDisplay);
    EXPECT_FALSE(state.awaitsDisplay());
    EXPECT_TRUE(state.canResetToDefaults());
    EXPECT_EQ(state.encryption, (AdvancedSettingsViewState::Encryption{true, false}));
    // Port 5900 is only the chosen port here. Nothing was put in portsInUse, so the line says that
    // nothing listens instead of naming 5900.
    EXPECT_EQ(state.port.inUse, std::vector<std::string>{AdvancedWording::portInUse(std::nullopt)});
    // Only a fixed choice puts digits in the field. The automatic choice and no choice at all both
    // leave it empty, so the field alone cannot tell those two apart.
    EXPECT_EQ(AdvancedSettingsViewState::fieldText(state.port.fixedPort), "5900");
    EXPECT_EQ(AdvancedSettingsViewState::fieldText(ListeningPortChoice::automatic()), "");
    EXPECT_EQ(AdvancedSettingsViewState::fieldText(std::nullopt), "");
}

// An empty list still produces a picker, only one without options. That is what makes the state
// wait for a display, and meanwhile there are no stream settings to show and nothing to reset.
TEST(AdvancedSettingsViewStateTest, EmptyDisplayListAwaitsADisplay) {
    const auto state = stateOf(computerRoleAdvanced({}));
    // A fatal check, because the next line reads through the optional.
    ASSERT_TRUE(state.picker);
    EXPECT_TRUE(state.picker->options.empty());
    EXPECT_TRUE(state.awaitsDisplay());
    EXPECT_FALSE(state.canResetToDefaults());
    EXPECT_TRUE(state.encryption.isComputer);
    EXPECT_FALSE(state.stream);
}

// One snapshot is read twice. Without a preference the pad is selected, as it is the connected one
// although it stands second in the list. With display 1 preferred, the Mac is selected although it
// is not connected.
TEST(AdvancedSettingsViewStateTest, StreamLinkAndArrangementOfTheSelectedDisplay) {
    auto mac = advancedDisplay(1, "Desk");
    // 7'500'000 bits per second is 7.5 megabits, a value between two slider steps. The slider
    // would turn it into 10, so this shows whether the state passes the stored value on unchanged.
    mac.stream.bitRateLimit = BitRateLimit::limitOf(BitRate(7'500'000));
    mac.hasRememberedArrangement = true;
    auto pad = advancedDisplay(2, "Pad", true, DeviceKind::iPad);
    pad.stream.fullColour =
        FullColourAvailability{FullColourAvailability::Kind::unavailable, TileLayerReason::notOffered};
    const auto s = computerRoleAdvanced({mac, pad});

    const auto onPad = stateOf(s);
    ASSERT_TRUE(onPad.stream);
    EXPECT_FALSE(onPad.stream->isColourEnabled);
    // The pad's limit was left at its default, which counts as automatic. The slider still needs a
    // position then, and 200 megabits is what it gets.
    EXPECT_TRUE(onPad.stream->isBitRateAutomatic);
    EXPECT_DOUBLE_EQ(onPad.stream->bitRateMegabits, 200.0);
    EXPECT_EQ(onPad.stream->colourCaption,
              AdvancedWording::colourCaption(pad.stream.fullColour, pad.stream.encoder, "Pad"));
    ASSERT_TRUE(onPad.preferredLink);
    // Options are read by position, so a new order of the link options would make this check look
    // at another one. The option that cannot be used stays in the list disabled, and the note
    // below says why.
    EXPECT_FALSE(onPad.preferredLink->options[1].isEnabled) << "thunderbolt for a touch device";
    EXPECT_EQ(onPad.preferredLink->note, AdvancedWording::thunderboltNotForTouch("Pad"));

    // The Mac has an explicit limit, so the automatic flag goes off. With no touch device
    // selected, each link option is enabled and the note is gone.
    const auto onMac = stateOf(s, installation(1));
    EXPECT_FALSE(onMac.stream->isBitRateAutomatic);
    EXPECT_DOUBLE_EQ(onMac.stream->bitRateMegabits, 7.5) << "not rounded in the state";
    EXPECT_TRUE(onMac.stream->isColourEnabled);
    EXPECT_FALSE(onMac.preferredLink->note);
    for (const auto& option : onMac.preferredLink->options) {
        EXPECT_TRUE(option.isEnabled);
    }
    EXPECT_EQ(onMac.virtualDisplay, (AdvancedSettingsViewState::VirtualDisplayOptions{true, true}));
}

// The note under the encoder choices collects one text for each restriction and can also explain
// why the chosen encoder is not the one in use. The line count is checked beside the text, because
// the two must change together.
TEST(AdvancedSettingsViewStateTest, EncoderNoteLines) {
    using Kind = EncoderRestriction::Kind;
    auto base = advancedDisplay(1, "Desk");
    struct Case {
        const char* name;
        std::map<EncoderPreference, EncoderRestriction> restrictions;
        EncoderPreference current;
        std::optional<EncoderOutcome> outcome;
        // The value -1 means the count cannot be written down here, since it depends on whether
        // two wordings turn out equal; the loop then works it out from the texts.
        int lines;
    };
    // In the last case BC7 is chosen but the outcome reports HEVC because the link is too slow. No
    // restriction exists, so each option stays enabled, and still one note line has to appear.
    const Case cases[] = {
        {"nothing restricted", {}, EncoderPreference::automatic, std::nullopt, 0},
        {"two restrictions with one text",
         {{EncoderPreference::hevc, EncoderRestriction::of(Kind::displayCannotDecodeVideo)},
          {EncoderPreference::h264, EncoderRestriction::of(Kind::displayCannotDecodeVideo)}},
         EncoderPreference::automatic,
         std::nullopt,
         -1},
        {"held-back block compression without a restriction",
         {},
         EncoderPreference::bc7,
         EncoderOutcome{TileLayerReason::linkTooSlow, CompressedCodec::hevc},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case changes its own copy, so restrictions and outcomes do not carry over into the
        // next one.
        auto display = base;
        display.stream.encoderRestrictions = c.restrictions;
        display.stream.encoder = c.current;
        display.encoderOutcome = c.outcome;
        const AdvancedEncoderChoices choices(display);
        // The number of options stays the same whatever is restricted. An encoder that cannot be
        // used is disabled, not removed, and the loop below checks that exactly the restricted
        // ones are.
        ASSERT_EQ(choices.options.size(), 5u);
        for (const auto& option : choices.options) {
            EXPECT_EQ(option.isEnabled, !c.restrictions.contains(option.id));
        }
        if (c.lines >= 0) {
            EXPECT_EQ(choices.noteLineCount, c.lines);
            EXPECT_EQ(choices.note.has_value(), c.lines > 0);
        } else {
            // Equal texts appear once.
            const auto hevc = AdvancedWording::encoderRestriction(c.restrictions.at(EncoderPreference::hevc),
                                                                  EncoderPreference::hevc, "Desk", std::nullopt);
            const auto h264 = AdvancedWording::encoderRestriction(c.restrictions.at(EncoderPreference::h264),
                                                                  EncoderPreference::h264, "Desk", std::nullopt);
            // If both encoders give the same sentence, the note holds it once and counts one line.
            // If they differ, HEVC comes before H.264 with a line break between them, which makes
            // two lines.
            EXPECT_EQ(choices.noteLineCount, hevc == h264 ? 1 : 2);
            EXPECT_EQ(choices.note, hevc == h264 ? hevc : hevc + "\n" + h264);
        }
    }
}

// Both lists keep the order of the snapshot. The two peers share a name and differ only in build,
// 7 and 8, so the value in the second row shows that they are neither merged nor swapped.
TEST(AdvancedSettingsViewStateTest, PortsInUseAndPeerVersionsInTheirOrder) {
    auto s = displayRoleAdvanced();
    s.port.portsInUse = {*ListeningPort::fromNumber(5900), *ListeningPort::fromNumber(5901)};
    PeerDescription one;
    one.name = "Studio";
    one.appVersion = AppVersion{MarketingVersion(2, 1, 0), 7};
    PeerDescription two = one;
    two.appVersion.build = 8;
    s.connectedPeers = {one, two};
    const auto state = stateOf(s);
    EXPECT_EQ(state.port.inUse,
              (std::vector<std::string>{AdvancedWording::portInUse(5900), AdvancedWording::portInUse(5901)}));
    ASSERT_EQ(state.peerVersions.size(), 2u);
    EXPECT_EQ(state.peerVersions[0].label, AdvancedWording::versionLabel("Studio"));
    EXPECT_EQ(state.peerVersions[1].value, AboutWording::version(two.appVersion));
}

// Not listening: a fixed port another program holds says so, else only that nothing listens.
TEST(AdvancedSettingsViewStateTest, APortTakenByAnotherProgramIsSaidWhileNothingListens) {
    // One snapshot is changed step by step, and each step adds to the one before. First nothing
    // listens and no port is taken, then 5900 is held by another program.
    auto s = displayRoleAdvanced();
    EXPECT_EQ(stateOf(s).port.inUse, std::vector<std::string>{AdvancedWording::portInUse(std::nullopt)});
    s.port.takenPort = ListeningPort::fromNumber(5900);
    EXPECT_EQ(stateOf(s).port.inUse, std::vector<std::string>{"Port 5900 is taken by another program."});
    // The taken port is still set at this point. A port that is really listening takes precedence,
    // so the line about 5900 disappears instead of standing beside the one about 5901.
    s.port.portsInUse = {*ListeningPort::fromNumber(5901)};
    EXPECT_EQ(stateOf(s).port.inUse, std::vector<std::string>{AdvancedWording::portInUse(5901)});
}

// Two computers that call themselves alike are told apart as the Permissions rows tell them
// apart: by the fingerprint of the key each named. A name no other shares needs nothing beneath.
TEST(AdvancedSettingsViewStateTest, PeerVersionsOfNamesThatLookAlikeShowTheirKeysFingerprint) {
    // Names are compared by how they look, so a Cyrillic letter or another letter case does not
    // make a name distinct. Three of the four peers thus share a name, and "Laptop" stands alone.
    auto s = displayRoleAdvanced();
    const auto peer = [](const std::string& name) {
        PeerDescription described;
        // Each peer needs its own ID, since the keys below are looked up by it; with equal IDs one
        // key would replace another.
        described.installationID = InstallationID::random();
        described.name = name;
        described.appVersion = AppVersion{MarketingVersion(2, 1, 0), 7};
        return described;
    };
    const auto key = [](std::uint8_t fill) { return *PeerIdentityKey::fromBytes(std::vector<std::uint8_t>(32, fill)); };
    // The second spells its name with a Cyrillic o; the fourth names no key.
    s.connectedPeers = {peer("Studio"), peer("Studi\xD0\xBE"), peer("Laptop"), peer("STUDIO")};
    // The fourth peer is left out here on purpose. Its name looks like the first two, but without
    // a key there is no fingerprint to show, so its row gets no caption.
    s.connectedKeys = {{s.connectedPeers[0].installationID, key(1)},
                       {s.connectedPeers[1].installationID, key(2)},
                       {s.connectedPeers[2].installationID, key(3)}};
    const auto state = stateOf(s);
    ASSERT_EQ(state.peerVersions.size(), 4u);
    EXPECT_EQ(state.peerVersions[0].caption,
              DisplayFilesWording::allowedComputerCaption(FilesApprovalPrompt::fingerprint(key(1).bytes)));
    EXPECT_EQ(state.peerVersions[1].caption,
              DisplayFilesWording::allowedComputerCaption(FilesApprovalPrompt::fingerprint(key(2).bytes)));
    // The two checks above would also pass if the fingerprint ignored the key's bytes, as both
    // sides call the same function. This one makes sure that different keys give different
    // captions.
    EXPECT_NE(state.peerVersions[0].caption, state.peerVersions[1].caption);
    EXPECT_EQ(state.peerVersions[2].caption, "") << "a name no other computer shares";
    EXPECT_EQ(state.peerVersions[3].caption, "") << "a computer that named no key";
}

// A name with nothing readable left is no name: the row speaks of "your computer". A long one
// is cut to what the row's narrow title holds.
TEST(AdvancedSettingsViewStateTest, PeerVersionsOfNoNameAndOfALongName) {
    auto s = displayRoleAdvanced();
    PeerDescription unnamed;
    unnamed.installationID = InstallationID::random();
    PeerDescription longName = unnamed;
    // The copy took over the ID of the unnamed peer, so it gets a new one to count as another
    // computer.
    longName.installationID = InstallationID::random();
    longName.name = std::string(64, 'x');
    s.connectedPeers = {unnamed, longName};
    const auto state = stateOf(s);
    ASSERT_EQ(state.peerVersions.size(), 2u);
    EXPECT_EQ(state.peerVersions[0].label, AdvancedWording::versionLabel(CommonWording::yourComputer()));
    // 64 letters become 31 and an ellipsis, which makes 32 characters in all. The ellipsis takes
    // the place of the last letter instead of being added to a full title.
    EXPECT_EQ(state.peerVersions[1].label, AdvancedWording::versionLabel(std::string(31, 'x') + "\u2026"));
}

} // namespace
} // namespace ov::presentation::advanced_view_state_test

namespace ov::presentation::advanced_view_state_test {
namespace {

// The extension is handed to the panel apart from the name, so a name that already carried it
// would state it twice.
TEST(DiagnosticsSavePanelSetupTest, SuggestsANameWithoutExtensionAndAllowsOnlyZip) {
    const auto setup = DiagnosticsSavePanelSetup::standard();
    EXPECT_EQ(setup.message, AdvancedWording::exportMessage());
    EXPECT_EQ(setup.prompt, AdvancedWording::exportPrompt());
    EXPECT_EQ(setup.suggestedName,
              ValueFormat::spaced(AboutWording::appName(), AdvancedWording::diagnosticsGroupTitle()));
    // The expected name above is put together from the same wordings, so it would follow them if
    // one came to hold the extension. This check does not depend on the wordings.
    EXPECT_EQ(setup.suggestedName.find(".zip"), std::string::npos);
    EXPECT_EQ(setup.allowedExtension, "zip");
    EXPECT_TRUE(setup.canCreateFolders);
}

} // namespace
} // namespace ov::presentation::advanced_view_state_test
