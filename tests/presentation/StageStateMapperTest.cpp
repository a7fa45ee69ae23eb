/*
 * Checks how a stage snapshot is turned into the view state that windows, the waiting screen,
 * toasts and questions are drawn from. Most tests go through MappedStage, which keeps the ledger
 * and the toast hints from one call to the next, so mapping a changed snapshot with the same
 * MappedStage also tests what is remembered between snapshots. Expected values are either literal
 * text or the result of StageWording. A few tests call the mapper's helpers or the view state's
 * own functions directly.
 */
#include "presentation/stage/StageStateMapper.h"

#include "StageSnapshotBuilders.h"

#include "text/CommonWording.h"
#include "text/StageWording.h"

#include <gtest/gtest.h>

namespace ov::presentation::stage_state_mapper_test {
namespace {

using namespace testing;

// Holds what outlives a single snapshot and hands it to the mapper. A test of a continuing stage
// must keep one instance: a second one would know nothing of the toasts already recorded or the
// hints already fixed. Tests set behind and keptHere directly, before calling map.
struct MappedStage {
    StageToastLedger ledger;
    StageToastHints hints;
    StageRequests inFlight;
    StageArrivalsBehind behind;
    /// The keyboard and mouse are kept on this machine (the switch shortcut).
    bool keptHere = false;

    StageViewState map(const StageSnapshot& snapshot, std::set<InstallationID> inFullScreen = {},
                       std::optional<PermissionPrompt> lingering = std::nullopt) {
        // The order matters: fixing the hints takes the ledger as input, so the windows are
        // recorded first, and the state is built from both. Building the state before fixing would
        // use the hints of the previous call.
        ledger.record(snapshot.windows);
        // The full-screen set and keptHere go into this call alone, so they affect the state only
        // through what the hints hold.
        hints.fix(snapshot, ledger, inFullScreen, keptHere);
        return StageStateMapper::state(snapshot, ledger, hints, inFlight, lingering, {}, behind);
    }
};

// Returns a reference into state, so it is good only while that state lives; on a temporary that
// means until the end of the full expression. An index past the last window throws from at(), and
// a window that shows a picture fails the EXPECT.
const StageScreenState& screenOf(const StageViewState& state, std::size_t index) {
    const auto* screen = state.windows.at(index).content.screen();
    EXPECT_NE(screen, nullptr);
    return *screen;
}

// The counterpart for windows whose content is a picture, with the same lifetime rule. Several
// tests pass the temporary that map returns, which is valid because they copy the toast out within
// the same statement.
const StagePictureState& pictureOf(const StageViewState& state, std::size_t index) {
    const auto* picture = state.windows.at(index).content.picture();
    EXPECT_NE(picture, nullptr);
    return *picture;
}

// With no windows, the standard presentation quits without asking. Kiosk asks even then, with the
// message for the display account, and adds a title for logging out.
TEST(StageStateMapperTest, EmptyStageNeedsNoQuitConfirmationUnlessKiosk) {
    MappedStage mapped;
    StageSnapshot snapshot;
    const auto standard = mapped.map(snapshot);
    EXPECT_TRUE(standard.windows.empty());
    EXPECT_FALSE(standard.showsPicture);
    EXPECT_FALSE(standard.quitConfirmation);
    EXPECT_EQ(standard.waitingWindowTitle, "Orvane");
    EXPECT_EQ(standard.waiting.title, StageWording::waitingTitle(std::nullopt));

    snapshot.presentation = StagePresentation::kiosk;
    const auto kiosk = mapped.map(snapshot);
    ASSERT_TRUE(kiosk.quitConfirmation);
    EXPECT_EQ(kiosk.quitConfirmation->message, StageWording::quitDisplayAccountMessage());
    EXPECT_EQ(kiosk.quitConfirmation->logOutTitle, StageWording::logOutAction());
}

TEST(StageStateMapperTest, QuitConfirmationNamesTheComputersShowingAPicture) {
    // A message of nullopt stands for no confirmation at all, which is expected only for no names
    // in the standard presentation. In kiosk, names win over the display account message: A, B and
    // C get the ordinary quit message there, but with the log-out title.
    struct Case {
        std::vector<std::string> names;
        StagePresentation presentation;
        std::optional<std::string> message;
        bool logOut;
    };
    const std::vector<Case> cases{
        {{}, StagePresentation::standard, std::nullopt, false},
        {{"Studio"}, StagePresentation::standard, "Studio will stop using this display.", false},
        {{"Studio", "Laptop"}, StagePresentation::standard, "Studio and Laptop will stop using this display.", false},
        {{"A", "B", "C"}, StagePresentation::kiosk, StageWording::quitMessage({"A", "B", "C"}), true},
        {{}, StagePresentation::kiosk, StageWording::quitDisplayAccountMessage(), true},
    };
    for (const auto& c : cases) {
        const auto quit = StageViewState::quitConfirmationFor(c.names, c.presentation);
        // Fatal, because both optionals are dereferenced further down: they must be both set or
        // both empty.
        ASSERT_EQ(quit.has_value(), c.message.has_value());
        if (!quit) {
            continue;
        }
        EXPECT_EQ(quit->message, *c.message);
        EXPECT_EQ(quit->title, "Quit Orvane?");
        EXPECT_EQ(quit->quitTitle, StageWording::quitButtonTitle());
        EXPECT_EQ(quit->cancelTitle, StageWording::cancelButtonTitle());
        EXPECT_EQ(quit->logOutTitle.has_value(), c.logOut);
    }
}

// Windows 1 to 3 get a screen. Windows 4 and 5 have lost their connection but keep the picture,
// with a pill telling of the loss.
TEST(StageStateMapperTest, ComputerWindowsFollowTheirPhase) {
    MappedStage mapped;
    StageSnapshot snapshot;
    snapshot.windows.push_back(stageWindow(1, "Studio", StagePhase::waiting()));
    // The link feeds the waiting screen's detail: ethernet gives the "network" symbol and the text
    // StageWording has for waiting on that link.
    snapshot.windows.back().link = LinkKind::ethernet;
    snapshot.windows.push_back(stageWindow(2, "Laptop", StagePhase::connecting()));
    snapshot.windows.push_back(stageWindow(3, "Mini", StagePhase::computerAsleep()));
    snapshot.windows.back().canWakeComputer = true;
    snapshot.windows.push_back(stageWindow(4, "Air", StagePhase::lost(LossCause::linkLost)));
    snapshot.windows.push_back(stageWindow(5, "Pro", StagePhase::lost(LossCause::cableUnplugged)));
    const auto state = mapped.map(snapshot);

    EXPECT_EQ(state.windows[0].title, "Studio \u2013 Orvane") << "named as the desktop names a document's window";
    EXPECT_EQ(screenOf(state, 0).title, "Waiting for Studio");
    EXPECT_EQ(screenOf(state, 0).detail,
              StageScreenState::Detail::link("network", *StageWording::detail(StagePhase::waiting(), LinkKind::ethernet)));
    EXPECT_EQ(screenOf(state, 1).title, "Connecting…");
    EXPECT_EQ(screenOf(state, 1).detail, StageScreenState::Detail::progress());
    ASSERT_TRUE(screenOf(state, 2).action);
    EXPECT_EQ(screenOf(state, 2).action->title, "Wake Mini");
    EXPECT_EQ(screenOf(state, 2).action->request, StageRequest::wakeComputer(computerID(3)));
    EXPECT_FALSE(screenOf(state, 2).action->isBusy);
    // Both kinds of loss have a pill, but only the lost link shows progress; the unplugged cable's
    // pill must not.
    EXPECT_EQ(pictureOf(state, 3).pill, (StagePillState{"Connection lost", true}));
    ASSERT_TRUE(pictureOf(state, 4).pill);
    EXPECT_FALSE(pictureOf(state, 4).pill->showsProgress);
    EXPECT_TRUE(state.showsPicture);
    ASSERT_TRUE(state.quitConfirmation);
    // Only computers that show a picture are named. Five windows are open, but Studio, Laptop and
    // Mini have screens, so the sentence holds just Air and Pro.
    EXPECT_EQ(state.quitConfirmation->message, "Air and Pro will stop using this display.");
}

TEST(StageStateMapperTest, SpeedTestWinsOverSetupAndSetupOverWaking) {
    MappedStage mapped;
    StageSnapshot snapshot;
    snapshot.windows.push_back(stageWindow(1, "Studio", StagePhase::connecting()));
    snapshot.windows.back().awaitsSetup = true;
    snapshot.windows.back().canWakeComputer = true;
    auto state = mapped.map(snapshot);
    // Compared as a whole with a value that sets only the title, so a wake button or the progress
    // detail of the connecting phase would fail here, although canWakeComputer is true.
    EXPECT_EQ(screenOf(state, 0), StageScreenState{.title = "Finish setting up on Studio"});

    // The setup flag stays set, so this shows the speed test taking the screen over from setup,
    // still without a wake button.
    snapshot.windows.back().speedTestProgress = ProgressFraction(0.25);
    state = mapped.map(snapshot);
    ASSERT_TRUE(screenOf(state, 0).speedTest);
    EXPECT_DOUBLE_EQ(screenOf(state, 0).speedTest->fraction, 0.25);
    EXPECT_FALSE(screenOf(state, 0).action);
}

// A held prompt replaces the content of each window whatever its phase, here one connected and one
// locked, and leaves the waiting screen's title alone.
TEST(StageStateMapperTest, PermissionHoldShowsTheAllowScreenInEveryWindow) {
    MappedStage mapped;
    StageSnapshot snapshot;
    snapshot.windows.push_back(stageWindow(1, "Studio", StagePhase::connected()));
    snapshot.windows.push_back(stageWindow(2, "Laptop", StagePhase::computerLocked()));
    snapshot.heldForPermission = PermissionPrompt::camera;
    auto state = mapped.map(snapshot);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(screenOf(state, i).title, "Allow Orvane to use the camera");
        EXPECT_EQ(screenOf(state, i).detail, StageScreenState::Detail::caption(StageWording::chooseAllow()));
    }
    EXPECT_EQ(state.waiting.title, StageWording::waitingTitle(std::nullopt));

    snapshot.heldForPermission.reset();
    // The snapshot holds no prompt any more; it comes from the lingering argument instead and must
    // give the same kind of allow screen.
    state = mapped.map(snapshot, {}, PermissionPrompt::microphone);
    EXPECT_EQ(state.heldForPermission, PermissionPrompt::microphone);
    EXPECT_EQ(screenOf(state, 0).title, StageWording::allow(PermissionPrompt::microphone));
}

TEST(StageStateMapperTest, WaitingScreenShowsWakingOnlyForAnExpectedComputer) {
    MappedStage mapped;
    StageSnapshot snapshot;
    // The waking flag alone changes nothing: without an expected computer there is no name to
    // show, and the ordinary waiting title stays. Once the peer is set below, the same flag gives
    // the waking title and the progress detail.
    snapshot.waitingScreen.isWakingExpectedComputer = true;
    EXPECT_EQ(mapped.map(snapshot).waiting.title, StageWording::waitingTitle(std::nullopt));
    snapshot.waitingScreen.expectedComputer = computerPeer(1, "Studio");
    const auto waking = mapped.map(snapshot).waiting;
    EXPECT_EQ(waking.title, StageWording::wakingTitle("Studio"));
    EXPECT_EQ(waking.detail, StageScreenState::Detail::progress());
}

TEST(StageStateMapperTest, NoticesCarryTheirButtonsAndBusyMarks) {
    MappedStage mapped;
    const auto pane = StageRequest::openSystemSettings(SystemSettingsPane::localNetworkPrivacy);
    mapped.inFlight.insert(pane);
    // Built directly instead of through map, so that single notices can be mapped without a
    // snapshot. The pane's request was put into inFlight first, so the mapper finds it there.
    const StageStateMapper mapper(mapped.ledger, mapped.hints, mapped.inFlight, std::nullopt,
                                  SettingsAppStyle::systemPreferences, true);
    // Busy follows the exact request, not just its kind: opening the localNetworkPrivacy pane is
    // in flight, opening the network pane is not, so only the first row is marked. A request of
    // nullopt means that the notice has no main button.
    struct Case {
        WaitingScreenNotice notice;
        std::optional<StageRequest> request;
        bool busy;
        bool secondary;
    };
    const std::vector<Case> cases{
        {{WaitingScreenNotice::NotVisible{DisplayHiddenReason::localNetworkDenied}}, pane, true, false},
        {{WaitingScreenNotice::NotVisible{DisplayHiddenReason::registrationRefused}}, std::nullopt, false, false},
        {{WaitingScreenNotice::LinkLocalMissing{LinkLocalCause{LinkLocalCause::IPv6Off{{"Wi-Fi"}}}}},
         StageRequest::openSystemSettings(SystemSettingsPane::network), false, false},
        {{WaitingScreenNotice::LinkLocalMissing{LinkLocalCause{LinkLocalCause::Unknown{}}}}, StageRequest::showSettings(), false, false},
        {{WaitingScreenNotice::SafeStart{}}, StageRequest::retryAfterSafeStart(), false, true},
        {{WaitingScreenNotice::ScaledDisplayMode{}}, std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        const auto notice = mapper.notice(c.notice);
        EXPECT_EQ(notice.message, StageWording::notice(c.notice, SettingsAppStyle::systemPreferences));
        ASSERT_EQ(notice.action.has_value(), c.request.has_value());
        if (notice.action) {
            EXPECT_EQ(notice.action->request, *c.request);
            EXPECT_EQ(notice.action->isBusy, c.busy);
        }
        EXPECT_EQ(notice.secondaryAction.has_value(), c.secondary);
    }
    // The local-network button has the desktop settings' title whatever the settings style.
    EXPECT_EQ(mapper.notice(cases[0].notice).action->title, CommonWording::openSystemSettingsTitle());
}

TEST(StageStateMapperTest, ProminentSpeedTestNoticeBecomesTheWaitingScreen) {
    MappedStage mapped;
    StageSnapshot snapshot;
    // A speed test that is the only notice is lifted out of the list and drawn as the waiting
    // screen itself, so no notice is left over.
    snapshot.waitingScreen.notices = {{WaitingScreenNotice::SpeedTest{ProgressFraction(0.5)}}};
    auto state = mapped.map(snapshot);
    ASSERT_TRUE(state.waiting.speedTest);
    EXPECT_FALSE(state.waiting.notice);

    // A second notice takes the speed test's place on the waiting screen. It is appended behind
    // the speed test, so being first in the list does not keep the speed test there.
    snapshot.waitingScreen.notices.push_back({WaitingScreenNotice::NotVisible{DisplayHiddenReason::listenerUnavailable}});
    state = mapped.map(snapshot);
    EXPECT_FALSE(state.waiting.speedTest);
    ASSERT_TRUE(state.waiting.notice);
}

TEST(StageStateMapperTest, ConnectedToastWaitsForFullScreenInTheSeparateLayout) {
    MappedStage mapped;
    StageSnapshot snapshot;
    snapshot.windows.push_back(stageWindow(1, "Studio", StagePhase::connected()));
    snapshot.windows.push_back(stageWindow(2, "Laptop", StagePhase::connected()));
    // Two connected windows in the default layout make this toast wait. With a single window, the
    // tests below see such a toast without any full-screen entry.
    snapshot.windows[0].toast = connectedToast();
    snapshot.windows[0].keyboardMouse = KeyboardMouseStatus::ready;

    auto state = mapped.map(snapshot);
    EXPECT_FALSE(pictureOf(state, 0).toast) << "hidden until the window settled in full screen";

    state = mapped.map(snapshot, {computerID(1)});
    // A copy, because state is assigned again below and the old toast is compared with the new one
    // at the end.
    const auto toast = pictureOf(state, 0).toast;
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->text, "Connected via Wi-Fi · High quality");
    EXPECT_EQ(toast->symbolName, "wifi");
    // The hint has two lines: the first is made from the names of the other computers, here only
    // Laptop, the second from the keyboard and mouse status.
    EXPECT_EQ(toast->hint, StageWording::separateHint({"Laptop"}) + "\n" +
                               *StageWording::keyboardMouseHint(KeyboardMouseStatus::ready, "Studio", false));
    // The way back to this machine's keyboard and mouse, in its own row.
    EXPECT_EQ(toast->shortcut, "Control+Alt+Super+K brings them back to this computer.");

    // The hint keeps the facts of the moment the toast became showable.
    snapshot.windows[0].keyboardMouse = KeyboardMouseStatus::waiting;
    // With Laptop gone and the status at waiting, a hint worked out afresh would have neither
    // line. Equality with the earlier toast shows that it was kept.
    snapshot.windows.pop_back();
    state = mapped.map(snapshot, {computerID(1)});
    EXPECT_EQ(pictureOf(state, 0).toast, toast);
}

TEST(StageStateMapperTest, AfterTheSwitchShortcutANewComputersToastSaysAClickOnThePictureGivesItTheKeyboard) {
    MappedStage mapped;
    mapped.keptHere = true;
    StageSnapshot snapshot;
    snapshot.windows.push_back(stageWindow(1, "Studio", StagePhase::connected()));
    snapshot.windows[0].toast = connectedToast();
    snapshot.windows[0].keyboardMouse = KeyboardMouseStatus::ready;
    // As the only window, Studio shows its toast without waiting for full screen. This first
    // showing fixes the words while keptHere is true: the hint asks for a click, and there is no
    // shortcut line for bringing back what is already here.
    auto toast = pictureOf(mapped.map(snapshot), 0).toast;
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->hint, "Click the picture to use this computer’s keyboard and mouse on Studio.");
    EXPECT_EQ(toast->shortcut, std::nullopt);

    // Given back meanwhile: the toast on screen keeps its words; the next one says they are used at once.
    mapped.keptHere = false;
    EXPECT_EQ(pictureOf(mapped.map(snapshot), 0).toast, toast);
    snapshot.windows.push_back(stageWindow(2, "Laptop", StagePhase::connected()));
    snapshot.windows[1].toast = connectedToast();
    snapshot.windows[1].keyboardMouse = KeyboardMouseStatus::ready;
    // Side by side, Laptop's toast needs no full-screen entry, which two windows in the separate
    // layout would. It first shows after keptHere was cleared, so its hint is fixed with the new
    // value, while Studio's was fixed with the old one.
    snapshot.layout = StageLayout::sideBySide;
    const auto later = pictureOf(mapped.map(snapshot), 1).toast;
    ASSERT_TRUE(later);
    EXPECT_EQ(later->hint, "Use this computer’s keyboard and mouse on Laptop.");
    EXPECT_EQ(later->shortcut, "Control+Alt+Super+K brings them back to this computer.");
}

TEST(StageStateMapperTest, ToastHintIsAbsentWhenNoLineApplies) {
    MappedStage mapped;
    StageSnapshot snapshot;
    snapshot.windows.push_back(stageWindow(1, "Studio", StagePhase::connected()));
    snapshot.windows[0].toast = connectedToast(LinkKind::thunderbolt, QualityLevel::highest);
    // With no other window to name and the keyboard and mouse still waiting, neither line of the
    // hint applies. The toast must show all the same, with its hint unset.
    snapshot.windows[0].keyboardMouse = KeyboardMouseStatus::waiting;
    const auto state = mapped.map(snapshot);
    const auto toast = pictureOf(state, 0).toast;
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->symbolName, "bolt.fill");
    EXPECT_FALSE(toast->hint);
}

TEST(StageStateMapperTest, JoinedToastShowsOnlySideBySide) {
    MappedStage mapped;
    StageSnapshot snapshot;
    snapshot.windows.push_back(stageWindow(1, "Studio", StagePhase::connected()));
    // Differs from the joining computer's macBookAir, so the symbol check below can tell the two
    // models apart.
    snapshot.windows[0].computer.modelFamily = ComputerModelFamily::iMac;
    snapshot.windows[0].toast = StageToast{StageToast::ComputerJoined{"Laptop", ComputerModelFamily::macBookAir}};
    // In the default layout, with nothing recorded in behind, a joined toast is held back even for
    // a single window, where a connected toast would show.
    EXPECT_FALSE(pictureOf(mapped.map(snapshot), 0).toast);
    snapshot.layout = StageLayout::sideBySide;
    const auto toast = pictureOf(mapped.map(snapshot), 0).toast;
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->text, "Laptop joined");
    EXPECT_EQ(toast->symbolName, "desktopcomputer");
    EXPECT_FALSE(toast->hint);
}

// In the separate layout a window tells of a computer that joined only when that computer's own
// window came behind it: for that toast alone, saying where the new window is.
TEST(StageStateMapperTest, JoinedToastShowsSeparateOnTheWindowANewOneCameBehind) {
    MappedStage mapped;
    StageSnapshot snapshot;
    snapshot.windows.push_back(stageWindow(1, "Studio", StagePhase::connected()));
    snapshot.windows[0].toast = StageToast{StageToast::ComputerJoined{"Laptop", ComputerModelFamily::macBookAir}};
    snapshot.windows[0].standing = ComputerStanding::remembered;
    const auto before = mapped.map(snapshot);
    EXPECT_FALSE(pictureOf(before, 0).toast);
    EXPECT_TRUE(before.windows[0].isPersons);
    // Read after the first map, because that call records the toast in the ledger. The loop maps
    // the same toast again and still matches this number, so recording an unchanged toast must not
    // advance it.
    const std::int64_t told = mapped.ledger.sequence(computerID(1));
    struct Case {
        const char* name;
        StageArrivalsBehind::Told entry;
        std::optional<std::string> hint;
    };
    // An entry counts only for the toast it was made for: with the ledger's own number the toast
    // shows, with told - 1 it stays hidden although the flag is true. The flag itself only decides
    // whether the words about Control+M are added.
    for (const Case& c : {Case{"a window manager minimises", {told, true}, "Its window is behind this one: Control+M minimises this one."},
                          Case{"nothing minimises", {told, false}, "Its window is behind this one."},
                          Case{"an earlier toast's", {told - 1, true}, std::nullopt}}) {
        SCOPED_TRACE(c.name);
        mapped.behind.told = {{computerID(1), c.entry}};
        const auto toast = pictureOf(mapped.map(snapshot), 0).toast;
        // In this table a hint of nullopt stands for no toast at all, not for a toast without a
        // hint.
        if (!c.hint) {
            EXPECT_FALSE(toast);
            continue;
        }
        ASSERT_TRUE(toast);
        EXPECT_EQ(toast->text, "Laptop joined");
        EXPECT_EQ(toast->hint, c.hint);
    }
}

TEST(StageStateMapperTest, ContentLookupAndDesktopControlQuestion) {
    MappedStage mapped;
    StageSnapshot snapshot;
    snapshot.windows.push_back(stageWindow(1, "Studio", StagePhase::connected()));
    snapshot.desktopControlAsker = DesktopControlAsk{4, "Studio", std::vector<std::uint8_t>(32, 7), true};
    snapshot.settingsApp = SettingsAppStyle::systemPreferences;
    const auto state = mapped.map(snapshot);
    // No identity asks for the waiting screen and a window's identity for that window's content.
    // An identity without a window gives an empty result, so a caller has to test it before use.
    EXPECT_EQ(state.content(std::nullopt), StageContentState{state.waiting});
    EXPECT_EQ(state.content(computerID(1)), state.windows[0].content);
    EXPECT_FALSE(state.content(computerID(9)));
    ASSERT_TRUE(state.desktopControlPermission);
    EXPECT_EQ(state.desktopControlPermission->title, StageWording::desktopControlTitle("Studio"));
    // The first button grants, and says so, whichever settings application the snapshot names:
    // nothing needs opening on X. The safe answer stays second.
    EXPECT_EQ(state.desktopControlPermission->openTitle, "Allow");
    EXPECT_EQ(state.desktopControlPermission->notNowTitle, "Not Now");
    snapshot.settingsApp = SettingsAppStyle::systemSettings;
    EXPECT_EQ(mapped.map(snapshot).desktopControlPermission->openTitle, "Allow");

    // The question names its claim and shows the key's fingerprint as the files question does; a
    // computer of the same name with another key, or a key only stated, is another question.
    EXPECT_EQ(state.desktopControlPermission->claim, 4);
    EXPECT_EQ(state.desktopControlPermission->message,
              StageWording::desktopControlBody() + "\n\nIts key fingerprint is 4BB0\u00A06F8E\u00A04E3A\u00A07715.");
    const auto question = *state.desktopControlPermission;
    // Claim and key both change while the name stays, so the titles are equal and the questions
    // are not. The search for the other fingerprint shows that the new key itself reached the
    // message.
    snapshot.desktopControlAsker = DesktopControlAsk{5, "Studio", std::vector<std::uint8_t>(32, 9), true};
    const auto twin = *mapped.map(snapshot).desktopControlPermission;
    EXPECT_EQ(twin.title, question.title);
    EXPECT_NE(twin, question);
    EXPECT_NE(twin.message.find("8C0C\u00A0C17A\u00A00494\u00A02CC4"), std::string::npos) << twin.message;
    // The key of the first question again, but with the last field false: the fingerprint is still
    // shown, now with the words that it is not proven.
    snapshot.desktopControlAsker = DesktopControlAsk{6, "Studio", std::vector<std::uint8_t>(32, 7), false};
    EXPECT_NE(mapped.map(snapshot).desktopControlPermission->message.find(
                  "It names the key fingerprint 4BB0\u00A06F8E\u00A04E3A\u00A07715 but has not proven it"),
              std::string::npos);
}

// A computer whose name had nothing readable in it stated no name: the stage and the question
// speak of "your computer" in its place, never of an empty name.
TEST(StageStateMapperTest, AComputerWithoutANameIsYourComputer) {
    MappedStage mapped;
    StageSnapshot snapshot;
    snapshot.windows.push_back(stageWindow(1, "", StagePhase::computerAsleep()));
    snapshot.desktopControlAsker = DesktopControlAsk{4, "", std::vector<std::uint8_t>(32, 7), true};
    const auto state = mapped.map(snapshot);
    ASSERT_TRUE(state.desktopControlPermission);
    EXPECT_EQ(state.desktopControlPermission->title, StageWording::desktopControlTitle(CommonWording::yourComputer()));
    ASSERT_EQ(state.windows.size(), 1u);
    // The window title takes the form of the phrase meant for a start, where the question's title
    // is built from yourComputer().
    EXPECT_EQ(state.windows[0].title, StageWording::computerWindowTitle(CommonWording::yourComputerStart()));
    const auto* screen = state.windows[0].content.screen();
    ASSERT_NE(screen, nullptr);
    // An empty name must act like no name: the expected title is the one StageWording gives for
    // nullopt.
    EXPECT_EQ(screen->title, *StageWording::title(StagePhase::computerAsleep(), std::nullopt)) << "at a sentence's start";
}

TEST(StageStateMapperTest, SymbolsOfLinksAndModels) {
    EXPECT_EQ(StageStateMapper::linkSymbol(LinkKind::deviceCable), "cable.connector");
    EXPECT_EQ(StageStateMapper::linkSymbol(LinkKind::usbNetwork), "cable.connector");
    // Having no symbol is a valid answer: a remote link and an absent link both give nullopt, so
    // whoever draws the toast has to manage without one.
    EXPECT_EQ(StageStateMapper::linkSymbol(LinkKind::remote), std::nullopt);
    EXPECT_EQ(StageStateMapper::linkSymbol(std::nullopt), std::nullopt);
    EXPECT_EQ(StageStateMapper::modelSymbol(ComputerModelFamily::macBook), "laptopcomputer");
    EXPECT_EQ(StageStateMapper::modelSymbol(ComputerModelFamily::macStudio), "display");
}

TEST(StageStateMapperTest, RequestsHashByCaseAndPayload) {
    StageRequests set{StageRequest::wakeComputer(computerID(1)), StageRequest::wakeComputer(computerID(1)),
                      StageRequest::wakeComputer(computerID(2)), StageRequest::showSettings(),
                      StageRequest::openSystemSettings(SystemSettingsPane::network)};
    // Five entries make four: waking computer 1 is listed twice and counts once, while computer 2,
    // the settings and the network pane add one each. Busy marks rely on this. If the payload were
    // ignored, waking one computer would mark another one's button too.
    EXPECT_EQ(set.size(), 4u);
    EXPECT_NE(StageRequest::openSystemSettings(SystemSettingsPane::network),
              StageRequest::openSystemSettings(SystemSettingsPane::displays));
}

} // namespace
} // namespace ov::presentation::stage_state_mapper_test
