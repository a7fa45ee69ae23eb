/*
 * Checks how session state becomes what the user sees. The phase tests drive a SessionDriver
 * through events and read the phase and status after each step, so every event must carry the tag
 * of the effect it answers. The row and icon tests skip the driver and build statuses by hand,
 * then pass them with an optional block and attention items to the functions that choose a look.
 * The ledger and block tests stand apart, covering withdrawn permission requests and stored
 * tokens.
 */
#include "ComputerSessionDriver.h"
#include "computer/core/session/MenuBarIcon.h"
#include "computer/core/session/PermissionRequestLedger.h"
#include "core/common/StoredForm.h"

#include <gtest/gtest.h>

namespace ov::testing::interface_looks_test {
namespace {

using P = ComputerSessionPhase;
// Shared by the phase, row and icon tests as the one block that can replace a row that is not
// connected.
const SessionBlock revoked{ScreenRecordingProblem::revoked};

TEST(SessionPhaseTest, PhasesAlongASession) {
    SessionDriver d;
    EXPECT_EQ(d.state.phase(), P::idle(IdleReason::notStarted()));
    d.stream();
    EXPECT_TRUE(d.state.phase().isConnected());

    // A picture that streams while screen recording is revoked still shows connected.
    d.reduce(CE::AccessChanged{revoked});
    EXPECT_EQ(DisplayRowStatus::make(d.state.status(), d.state.block()),
              DisplayRowStatus::sessionRow(P::connected(detailsOver(LinkKind::thunderbolt))));
    EXPECT_EQ(d.state.status().showsProgress, false);
}

// The phase changes only once three dials have gone unanswered, and the details it then carries
// are the ones reported with those dials.
TEST(SessionPhaseTest, NotAnsweringNeedsThreeDialsAndTheirDetails) {
    SessionDriver d(DisplayPresence::dialable(LinkKind::wifi));
    d.reduce(CE::ConnectRequested{ConnectOrigin::user()});
    const NotAnsweringDetails details{LinkKind::wifi, NeighborReply::silent};
    for (int dial = 0; dial < 3; ++dial) {
        // The tag is looked up again on each pass because every redial starts a new effect.
        // Reporting the same dial twice yields no effects and leaves the count alone, so three
        // passes give 3, not 6.
        d.reduce(CE::DialUnanswered{d.tagOf("dial connect"), details});
        EXPECT_EQ(d.reduce(CE::DialUnanswered{d.tagOf("dial connect"), details}), Names{}); // counted once
        d.reduce(CE::DialFinished{d.tagOf("dial connect"), DialResult::failed(ConnectionFailure::Kind::unreachable)});
        d.fire(ComputerSessionTimer::redial);
    }
    EXPECT_EQ(d.state.attempt()->unansweredDials, 3);
    // The third pass has also fired the redial timer, so the phase must survive the start of
    // another dial.
    EXPECT_EQ(d.state.phase(), P::notAnsweringWith(details));
    // Presence on a different link starts the count over: 3 falls to 0 and the phase returns to
    // plain dialing, since the silence was observed on wifi.
    d.reduce(CE::PresenceChanged{DisplayPresence::dialable(LinkKind::thunderbolt)});
    EXPECT_EQ(d.state.attempt()->unansweredDials, 0);
    EXPECT_EQ(d.state.phase(), P::connecting(ConnectingStep::dialing));
}

// Separates being busy from showing it. The attempt is busy from the first dial, but its progress
// stays hidden until a frame has been accepted once.
TEST(SessionPhaseTest, LaunchWindowAttemptsStayQuietUntilTheyStream) {
    SessionDriver d;
    d.reduce(CE::ConnectRequested{ConnectOrigin::automatic(AutomaticConnectionReason::launchWindow)});
    EXPECT_TRUE(d.state.phase().isBusy());
    EXPECT_FALSE(d.state.status().showsProgress);
    // From here the events follow the order of a real connection: dial, greeting, link
    // measurement, virtual display, configuration, first frame. Each tagged result answers the
    // effect started by an earlier step, so reordering them would leave tagOf without its effect.
    d.reduce(CE::DialFinished{d.tagOf("dial connect"), DialResult::connected(A, LinkKind::thunderbolt)});
    d.reduce(CE::DisplayGreeted{A, displayFacts()});
    EXPECT_FALSE(d.state.status().showsProgress);
    d.reduce(CE::LinkMeasured{d.tagOf("measureLink A"), LinkMeasurementOutcome::completed()});
    d.reduce(CE::VirtualDisplayProgressed{d.tagOf("createVirtualDisplay thunderbolt"), VirtualDisplayProgress::created()});
    d.configure(A, LinkKind::thunderbolt, 1);
    d.reduce(CE::FrameAccepted{A, CaptureGeneration(1)});
    // Losing a connection that has streamed shows progress, although the attempt began quietly:
    // the user had a picture and now sees it return.
    d.reduce(CE::ConnectionEnded{A, ConnectionFailure::Kind::closedWithoutNotice});
    EXPECT_EQ(d.state.phase(), P::of(P::Kind::reconnecting));
    EXPECT_TRUE(d.state.status().showsProgress);
}

TEST(SessionPhaseTest, PhaseQueries) {
    struct Row {
        ComputerSessionPhase phase;
        bool busy, trying, connected, linked;
    };
    // Two rows are easy to get wrong. A session held for setup is linked but not yet connected,
    // and one waiting for wake or not answering is still trying without being busy.
    const std::vector<Row> rows{
        {P::idle(IdleReason::notFound()), false, false, false, false},
        {P::connecting(ConnectingStep::measuringLink), true, true, false, false},
        {P::connecting(ConnectingStep::heldForSetup), true, true, false, true},
        {P::connected(ConnectedDetails{}), false, true, true, true},
        {P::notAnsweringWith({}), false, true, false, false},
        {P::of(P::Kind::searching), true, true, false, false},
        {P::of(P::Kind::reconnecting), true, true, false, false},
        {P::of(P::Kind::waitingForWake), false, true, false, false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.phase.isBusy(), row.busy);
        EXPECT_EQ(row.phase.isTrying(), row.trying);
        EXPECT_EQ(row.phase.isConnected(), row.connected);
        EXPECT_EQ(row.phase.isLinked(), row.linked);
    }
    EXPECT_EQ(P::idle(IdleReason::ended(SessionEndCause::displayQuit)).lastEndCause(), SessionEndCause::displayQuit);
    EXPECT_EQ(P::idle(IdleReason::notFound()).lastEndCause(), std::nullopt);
    // The third argument is an optional override: with nullopt the searching phase decides and
    // shows progress, while false hides it.
    EXPECT_EQ(ComputerSessionStatus::make(P::of(P::Kind::searching), false, std::nullopt, false).showsProgress, true);
    EXPECT_EQ(ComputerSessionStatus::make(P::of(P::Kind::searching), false, false, false).showsProgress, false);
}

TEST(DisplayRowStatusTest, RowsBlocksAndAwaitedPermissions) {
    const auto connected = P::connected(ConnectedDetails{});
    // A block replaces a searching row but not a connected one, so a running picture is never
    // hidden behind the permission problem.
    EXPECT_EQ(DisplayRowStatus::make(connected, revoked), DisplayRowStatus::sessionRow(connected));
    EXPECT_EQ(DisplayRowStatus::make(P::of(P::Kind::searching), revoked), DisplayRowStatus::blocked(revoked));
    const auto back = ComputerSessionStatus::make(P::idle(IdleReason::ended(SessionEndCause::cableUnplugged)), true,
                                                  false, true);
    // With these flags the row drops the unplugged cable as the reason and reads as a session that
    // was not started.
    EXPECT_EQ(DisplayRowStatus::make(back, std::nullopt), DisplayRowStatus::sessionRow(P::idle(IdleReason::notStarted())));

    auto waitingForCamera = ConnectedDetails{};
    waitingForCamera.awaitedPermission = PermissionPrompt::camera;
    EXPECT_EQ(DisplayRowStatus::sessionRow(connected).awaiting(PermissionPrompt::camera),
              DisplayRowStatus::sessionRow(P::connected(waitingForCamera)));
    // An awaited permission is written into the connected details, so a blocked row has nowhere to
    // put it and comes back unchanged.
    EXPECT_EQ(DisplayRowStatus::blocked(revoked).awaiting(PermissionPrompt::camera), DisplayRowStatus::blocked(revoked));
}

// The looks are ranked: a connected row wins even over a blocked one and an urgent item, then
// attention, then busy, then outline. An available update is only a notice and never raises
// attention here.
TEST(MenuBarIconTest, LookAndIconFromRowsAndAttention) {
    const auto connected = DisplayRowStatus::sessionRow(P::connected(ConnectedDetails{}));
    const auto blocked = DisplayRowStatus::blocked(revoked);
    const auto searching = DisplayRowStatus::sessionRow(P::of(P::Kind::searching));
    const auto idle = DisplayRowStatus::sessionRow(P::idle(IdleReason::notStarted()));
    const std::vector<AttentionItem> urgent{AttentionItem::of(AttentionKind::localNetworkDenied)};
    const std::vector<AttentionItem> notice{AttentionItem::updateAvailable(AppVersion{})};
    EXPECT_EQ(menuBarIconLook({blocked, connected}, urgent), MenuBarIconLook::filled);
    EXPECT_EQ(menuBarIconLook({searching, blocked}, {}), MenuBarIconLook::attention);
    EXPECT_EQ(menuBarIconLook({searching}, urgent), MenuBarIconLook::attention);
    EXPECT_EQ(menuBarIconLook({searching}, notice), MenuBarIconLook::busy);
    EXPECT_EQ(menuBarIconLook({idle}, notice), MenuBarIconLook::outline);

    const auto connectedStatus = ComputerSessionStatus::make(P::connected(ConnectedDetails{}), false, false, false);
    const auto searchingStatus = ComputerSessionStatus::make(P::of(P::Kind::searching), false, std::nullopt, false);
    const auto quietStatus = ComputerSessionStatus::make(P::of(P::Kind::searching), false, false, false);
    // The fill and the accessory are chosen separately, so a connected icon can still carry the
    // badge. The badge also takes the place of the spinner that the searching session would
    // otherwise ask for.
    EXPECT_EQ(MenuBarIcon::make({connectedStatus, searchingStatus}, revoked, {}),
              (MenuBarIcon{true, MenuBarIconAccessory::attentionBadge}));
    // No spinner appears beside a connected session, even while another one is searching, and the
    // update notice adds no badge.
    EXPECT_EQ(MenuBarIcon::make({connectedStatus, searchingStatus}, std::nullopt, notice), (MenuBarIcon{true, std::nullopt}));
    EXPECT_EQ(MenuBarIcon::make({searchingStatus}, std::nullopt, {}), (MenuBarIcon{false, MenuBarIconAccessory::spinner}));
    // The spinner follows showsProgress and not the phase: this status is searching too, but
    // quiet.
    EXPECT_EQ(MenuBarIcon::make({quietStatus}, std::nullopt, {}), (MenuBarIcon{false, std::nullopt}));
}

// The first set passed to withdrawals holds what is still switched on, the second what is still
// unanswered. Each call also updates the ledger, so the calls below depend on their order.
TEST(PermissionRequestLedgerTest, WithdrawsEachUnansweredRequestOnce) {
    const auto first = InstallationID::random();
    const auto second = InstallationID::random();
    const auto third = InstallationID::random();
    PermissionRequestLedger ledger;
    ledger.requested(first);
    ledger.requested(second);
    ledger.requested(third);
    // second was answered; first is still switched on; third is withdrawn.
    EXPECT_EQ(ledger.withdrawals({first}, {first, third}), (std::set<InstallationID>{third}));
    // second is listed as unanswered again, yet only first comes out: the call above already
    // forgot second as answered and third as withdrawn.
    EXPECT_EQ(ledger.withdrawals({}, {first, second, third}), (std::set<InstallationID>{first}));
    EXPECT_TRUE(ledger.withdrawals({}, {first, second, third}).empty());

    PermissionRequestLedger cleared;
    cleared.requested(first);
    EXPECT_TRUE(cleared.withdrawals({}, {}).empty());
    // An answered request is erased rather than marked, which leaves the ledger equal to a new
    // one.
    EXPECT_EQ(cleared, PermissionRequestLedger{});
}

TEST(SessionBlockTest, FromTheScreenRecordingPermissionAndGrantTokens) {
    EXPECT_EQ(SessionBlock::current(ScreenRecordingPermission::granted), std::nullopt);
    EXPECT_EQ(SessionBlock::current(ScreenRecordingPermission::relaunchRequired),
              SessionBlock{ScreenRecordingProblem::relaunchRequired});
    // These two checks pin the stored spelling in both directions, writing and reading, so
    // renaming a token would break values already saved.
    EXPECT_EQ(nlohmann::json(SecureScreenGrant::postEvent), "postEvent");
    EXPECT_EQ(stored::read<SecureScreenGrant>(nlohmann::json("screenRecording")), SecureScreenGrant::screenRecording);
}

} // namespace
} // namespace ov::testing::interface_looks_test
