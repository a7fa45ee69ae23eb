/*
 * Checks the pages, items and buttons that OnboardingPresenter builds for the computer role out of
 * a snapshot, the running activities and whether local network access was asked for. A typical
 * test fills a step, wraps it with snapshotOf or presenter, calls one page method or the whole
 * presentation(), and compares the result with a table. Page methods take the step as an argument
 * as well, so the tests hand the same step to both places. Expected texts come from the wording
 * functions, which means the tables pin which text is chosen, not how it reads.
 */
#include "presentation/onboarding/OnboardingPresenter.h"

#include "core/common/Overloaded.h"
#include "presentation/settings/OpenAtLoginPresentation.h"
#include "text/AttentionWording.h"
#include "text/CameraWording.h"
#include "text/CommonWording.h"
#include "text/ConnectWording.h"
#include "text/LinkWording.h"
#include "text/OnboardingStepWording.h"
#include "text/OnboardingWording.h"
#include "text/PermissionsWording.h"
#include "text/QualityWording.h"
#include "text/SettingsWording.h"
#include "text/SoundWording.h"
#include "text/SpeedTestWording.h"
#include "text/StatusWording.h"
#include "text/TextCatalog.h"
#include "text/ValueFormat.h"

#include <gtest/gtest.h>

// The computer role's pages: every text, button, enabled and busy flag the presenter gives them.
namespace ov::presentation::onboarding_computer_pages_test {
namespace {

using A = OnboardingActivity::Kind;
using Intent = OnboardingIntent;
using Item = OnboardingPermissionItem;
using Row = OnboardingCameraRow;

// An activity without a target: no settings pane and no display identifier.
OnboardingActivity activity(A kind) { return {kind, std::nullopt, std::nullopt}; }
// Names the pane, because a settings button turns busy for its own pane alone. Opening the
// displays pane, for example, leaves the local network button idle.
OnboardingActivity settingsOpening(SystemSettingsPane pane) { return {A::openingSystemSettings, pane, std::nullopt}; }
// Names the display being chosen, so that of several rows the right one can show as busy.
OnboardingActivity choosing(const InstallationID& id) { return {A::choosingDisplay, std::nullopt, id}; }

// Builds a snapshot whose list of steps holds just the shown one, with going back and continuing
// both allowed. Tests that need another flag, such as canSetUpDisplayLater, set it on the returned
// copy.
OnboardingSnapshot snapshotOf(OnboardingStepContent::Case content, OnboardingFlow flow = OnboardingFlow::firstRun) {
    OnboardingSnapshot snapshot;
    snapshot.flow = flow;
    snapshot.content.value = std::move(content);
    // Asks the content for its step after the move above has filled it; asked earlier, the list
    // would name the step of the default content.
    snapshot.steps = {snapshot.content.step()};
    snapshot.canGoBack = true;
    snapshot.canContinue = true;
    return snapshot;
}

// The defaults describe a presenter at rest: nothing is running and local network access has not
// been asked for.
OnboardingPresenter presenter(OnboardingStepContent::Case content, OnboardingActivities running = {},
                              bool askedForLocalNetwork = false) {
    return OnboardingPresenter(snapshotOf(std::move(content)), std::move(running), askedForLocalNetwork);
}

// Each call draws a new random identifier, so two peers made with the same name are still
// different displays. A test that later chooses or compares a peer must keep the object, as the
// test with two displays does.
RememberedPeer peer(std::string name, ComputerModelFamily family = ComputerModelFamily::other) {
    return RememberedPeer{InstallationID::random(), std::move(name), family};
}

/// The action a status carries, for statuses that have one.
const Action* statusAction(const Item::Status& status) {
    if (const auto* ask = std::get_if<Item::AskAction>(&status)) {
        return &ask->action;
    }
    if (const auto* attention = std::get_if<Item::Attention>(&status)) {
        return &attention->action;
    }
    return nullptr;
}

// Compares the title, intent, enabled flag and busy flag, and leaves the rest of the action
// unchecked. `enabled` and `isBusy` are neighbouring bools, so swapped arguments would still
// compile.
void expectAction(const std::optional<Action>& action, const std::string& title, const Intent& intent, bool enabled,
                  bool isBusy, const std::string& what) {
    // On a missing action this returns from the helper alone, before the dereferences below. The
    // calling test carries on with its next check.
    ASSERT_TRUE(action) << what;
    EXPECT_EQ(action->title, title) << what;
    EXPECT_EQ(action->intent, intent) << what;
    EXPECT_EQ(action->isEnabled, enabled) << what;
    EXPECT_EQ(action->isBusy, isBusy) << what;
}

TEST(OnboardingComputerPagesTest, ScreenRecordingItemByPermission) {
    const auto requestRecording = Intent::of(Intent::Kind::requestScreenRecording);
    const auto relaunch = Intent::of(Intent::Kind::relaunchApp);
    struct Case {
        ScreenRecordingPermission permission;
        OnboardingActivities running;
        std::string caption;
        // The position of the expected alternative in the status variant, counted from 0 in the
        // order given here.
        std::size_t statusIndex; // AskAction, Granted, Attention
        std::string actionTitle;
        Intent intent;
        bool isBusy;
    };
    // The caption follows the permission: revoked and relaunchRequired replace the usual one with
    // a text about the problem. Each button turns busy for its own activity,
    // requestingScreenRecording or relaunching. The granted case has no button, so its title and
    // intent are never compared.
    const Case cases[] = {
        {ScreenRecordingPermission::granted, {}, OnboardingWording::screenRecordingCaption(), 1, "", {}, false},
        {ScreenRecordingPermission::notGranted, {}, OnboardingWording::screenRecordingCaption(), 0,
         CommonWording::openSystemSettingsTitle(), requestRecording, false},
        {ScreenRecordingPermission::notGranted, {activity(A::requestingScreenRecording)},
         OnboardingWording::screenRecordingCaption(), 0, CommonWording::openSystemSettingsTitle(), requestRecording, true},
        {ScreenRecordingPermission::revoked, {}, AttentionWording::screenRecording(ScreenRecordingProblem::revoked), 2,
         CommonWording::openSystemSettingsTitle(), requestRecording, false},
        {ScreenRecordingPermission::relaunchRequired, {activity(A::relaunching)}, OnboardingWording::relaunchNote(), 2,
         CommonWording::quitAndReopenTitle(), relaunch, true},
    };
    for (const auto& c : cases) {
        const auto item = presenter(OnboardingPermissionsStep{}, c.running).screenRecordingItem(c.permission);
        // The enum's number indexes the token array, so the label is right as long as the tokens
        // stand in the order of the cases' values.
        const std::string what = std::string(EnumTokens<ScreenRecordingPermission>::tokens[static_cast<int>(c.permission)]);
        EXPECT_EQ(item.symbolName, "rectangle.inset.filled.badge.record") << what;
        EXPECT_EQ(item.title, OnboardingWording::screenRecordingTitle()) << what;
        EXPECT_EQ(item.caption, c.caption) << what;
        // Must stop the test on a mismatch: the std::get below throws when the status is neither a
        // button nor Granted.
        ASSERT_EQ(item.status.index(), c.statusIndex) << what;
        if (const auto* action = statusAction(item.status)) {
            // Enabled is expected to be true throughout. A request that is running marks this
            // button busy without disabling it, unlike the primary buttons of the sound and camera
            // pages.
            expectAction(*action, c.actionTitle, c.intent, true, c.isBusy, what);
        } else {
            EXPECT_EQ(std::get<Item::Granted>(item.status).text, OnboardingWording::allowedTitle()) << what;
        }
    }
}

TEST(OnboardingComputerPagesTest, LocalNetworkItemByAccessAndWhetherItWasAskedFor) {
    const auto request = Intent::of(Intent::Kind::requestLocalNetworkAccess);
    const auto privacy = Intent::openSystemSettings(SystemSettingsPane::localNetworkPrivacy);
    struct Case {
        const char* what;
        LocalNetworkAccess access;
        bool asked;
        OnboardingActivities running;
        Item::Status status;
    };
    // For undetermined access the asked flag picks the answer: false offers the allow button, true
    // shows a neutral text with no button, so nobody is asked twice. For denied access the button
    // opens the privacy pane, and it is busy when that pane is the one being opened: with displays
    // opening it stays idle, with localNetworkPrivacy opening it is busy.
    const Case cases[] = {
        {"undecided, not asked", LocalNetworkAccess::undetermined, false, {},
         Item::AskAction{{OnboardingWording::allowTitle(), true, false, request, std::nullopt}}},
        {"undecided, asking", LocalNetworkAccess::undetermined, false, {activity(A::requestingLocalNetwork)},
         Item::AskAction{{OnboardingWording::allowTitle(), true, true, request, std::nullopt}}},
        {"undecided once asked: no second ask", LocalNetworkAccess::undetermined, true, {},
         Item::Neutral{OnboardingWording::localNetworkRequestedTitle()}},
        {"allowed", LocalNetworkAccess::allowed, true, {}, Item::Granted{OnboardingWording::allowedTitle()}},
        {"denied", LocalNetworkAccess::denied, false, {},
         Item::Attention{{CommonWording::openSystemSettingsTitle(), true, false, privacy, std::nullopt}}},
        {"denied, another pane opening", LocalNetworkAccess::denied, false, {settingsOpening(SystemSettingsPane::displays)},
         Item::Attention{{CommonWording::openSystemSettingsTitle(), true, false, privacy, std::nullopt}}},
        {"denied, its pane opening", LocalNetworkAccess::denied, false,
         {settingsOpening(SystemSettingsPane::localNetworkPrivacy)},
         Item::Attention{{CommonWording::openSystemSettingsTitle(), true, true, privacy, std::nullopt}}},
    };
    for (const auto& c : cases) {
        const auto item = presenter(OnboardingPermissionsStep{}, c.running, c.asked).localNetworkItem(c.access);
        // The item is optional, so its presence is settled before the fields are read.
        ASSERT_TRUE(item) << c.what;
        EXPECT_EQ(item->symbolName, "point.3.connected.trianglepath.dotted") << c.what;
        EXPECT_EQ(item->title, OnboardingWording::localNetworkTitle()) << c.what;
        EXPECT_EQ(item->caption, OnboardingWording::localNetworkCaption(c.access)) << c.what;
        EXPECT_EQ(item->status, c.status) << c.what;
    }
    // Where no permission is required there is no item at all, not one marked as granted.
    EXPECT_FALSE(presenter(OnboardingPermissionsStep{}).localNetworkItem(LocalNetworkAccess::notRequired));
}

TEST(OnboardingComputerPagesTest, AccessibilityItemAndThePermissionsPage) {
    // Builds the expected request button, in which nothing but the busy flag varies.
    const auto ask = [](bool busy) {
        return Item::AskAction{{CommonWording::openSystemSettingsTitle(), true, busy,
                                Intent::of(Intent::Kind::requestAccessibility), std::nullopt}};
    };
    struct Case {
        const char* what;
        AccessibilityStatus status;
        OnboardingActivities running;
        std::string caption;
        Item::Status expected;
    };
    // The second member of the status suggests toggling the entry. It swaps the caption for
    // toggleEntryNote while the permission is missing, and has no effect once it is granted, as
    // the last case shows. The busy flag comes from the running request and not from that
    // suggestion.
    const Case cases[] = {
        {"not granted", {AccessibilityPermission::notGranted, false}, {}, PermissionsWording::accessibilityCaption(), ask(false)},
        {"not granted, toggling suggested", {AccessibilityPermission::notGranted, true}, {activity(A::requestingAccessibility)},
         PermissionsWording::toggleEntryNote(), ask(true)},
        {"granted, toggling suggested: the plain caption", {AccessibilityPermission::granted, true}, {},
         PermissionsWording::accessibilityCaption(), Item::Granted{OnboardingWording::allowedTitle()}},
    };
    for (const auto& c : cases) {
        const auto item = presenter(OnboardingPermissionsStep{}, c.running).accessibilityItem(c.status);
        EXPECT_EQ(item.symbolName, "accessibility") << c.what;
        EXPECT_EQ(item.title, PermissionsWording::accessibilityTitle()) << c.what;
        EXPECT_EQ(item.caption, c.caption) << c.what;
        EXPECT_EQ(item.status, c.expected) << c.what;
    }

    struct PageCase {
        const char* what;
        OnboardingPermissionsStep step;
        std::vector<std::string> titles;
    };
    // Two different values leave an item out: notRequired for the local network and nullopt for
    // accessibility. The first page therefore shows a single item and the second all three. A
    // default AccessibilityStatus is a present value and does get its item.
    const PageCase pages[] = {
        {"screen recording alone", {ScreenRecordingPermission::granted, LocalNetworkAccess::notRequired, std::nullopt},
         {OnboardingWording::screenRecordingTitle()}},
        {"all three in order",
         {ScreenRecordingPermission::notGranted, LocalNetworkAccess::denied, AccessibilityStatus{}},
         {OnboardingWording::screenRecordingTitle(), OnboardingWording::localNetworkTitle(),
          PermissionsWording::accessibilityTitle()}},
    };
    for (const auto& c : pages) {
        const auto page = presenter(c.step).permissionsPage(c.step);
        EXPECT_EQ(page.title, OnboardingWording::permissionsTitle()) << c.what;
        EXPECT_EQ(page.message, OnboardingWording::permissionsMessage()) << c.what;
        EXPECT_EQ(page.hero, OnboardingHero::symbol("rectangle.inset.filled.badge.record", StepHeroStyle::accent)) << c.what;
        // `as` gives a null pointer when the page holds another kind of body, so the type is
        // settled here before the items are read.
        const auto* body = page.content.as<OnboardingStepBody::Permissions>();
        ASSERT_NE(body, nullptr) << c.what;
        // Collecting the titles checks the number and the order of the items in one comparison.
        // Their statuses are left to the tests of the single items.
        std::vector<std::string> titles;
        for (const auto& item : body->items) {
            titles.push_back(item.title);
        }
        EXPECT_EQ(titles, c.titles) << c.what;
        EXPECT_EQ(body->note, OnboardingWording::recordingIndicatorNote()) << c.what;
    }
}

TEST(OnboardingComputerPagesTest, LinkChoicePageOffersCableFirstAndRecommended) {
    // Both selections run through the same expectations to show that choosing moves the selected
    // flag and nothing else: with the network selected, the cable card still comes first and keeps
    // its recommended tag.
    for (const auto selected : {ConnectionChoice::cable, ConnectionChoice::network}) {
        const OnboardingLinkChoiceStep step{selected};
        const auto presentation = OnboardingPresenter(snapshotOf(step), {}, false).presentation();
        // Goes through presentation() rather than a page method, so the test also covers how the
        // presenter picks the page for the step's content.
        ASSERT_NE(presentation.page.step(), nullptr);
        const auto& page = *presentation.page.step();
        EXPECT_EQ(page.title, OnboardingWording::linkChoiceTitle());
        EXPECT_FALSE(page.message);
        EXPECT_EQ(page.hero, OnboardingHero::none());
        // Whole options are compared, so a changed symbol, caption or tag fails as well as a
        // changed order. The network card's nullopt means it carries no tag.
        const std::vector<OnboardingConnectionOption> expected{
            {ConnectionChoice::cable, "cable.connector", OnboardingWording::connectionCardTitle(ConnectionChoice::cable),
             OnboardingWording::connectionCardCaption(ConnectionChoice::cable), OnboardingWording::recommendedTag(),
             selected == ConnectionChoice::cable},
            {ConnectionChoice::network, "wifi", OnboardingWording::connectionCardTitle(ConnectionChoice::network),
             OnboardingWording::connectionCardCaption(ConnectionChoice::network), std::nullopt,
             selected == ConnectionChoice::network},
        };
        ASSERT_NE(page.content.as<OnboardingStepBody::Connections>(), nullptr);
        EXPECT_EQ(page.content.as<OnboardingStepBody::Connections>()->options, expected);
    }
}

TEST(OnboardingComputerPagesTest, ConnectPageFollowsItsOrderOfPrecedence) {
    const auto studio = peer("Studio");
    // The name the wording uses when no display is known; the idle case without a display expects
    // it in both title and message.
    const auto other = CommonWording::otherComputer(std::nullopt);
    const auto searchAgain = Intent::of(Intent::Kind::searchAgain);
    const auto ended = IdleReason::ended(SessionEndCause{});
    struct Case {
        const char* what;
        OnboardingConnectStep step;
        std::string title;
        std::optional<std::string> message;
        OnboardingHero hero;
        std::optional<Action> action;
    };
    // Starts from a step that looks for Studio in the given search state. The steps below copy it
    // and change just the fields that their case is about.
    const auto base = [&](PeerSearchState search) {
        OnboardingConnectStep step;
        step.search = search;
        step.display = studio;
        return step;
    };
    // Sets three conditions that compete for the page: choices, an idle reason and a silent reply.
    // The expected page is the list of choices, which shows that it outranks the other two.
    auto withChoices = base(PeerSearchState::found(LinkKind::wifi));
    withChoices.choices = {{peer("Desk"), DeviceKind::computer, LinkKind::wifi}};
    withChoices.idleReason = IdleReason::notFound();
    withChoices.notAnswering = NeighborReply::silent;
    // A display is already connected while the search goes on, so the page speaks of looking for
    // another one.
    auto another = base(PeerSearchState::searching());
    another.connectedDisplays = {peer("Desk")};
    // The search state says found while the idle reason says notFound. This contradiction shows
    // which of the two supplies the title.
    auto idleNotFound = base(PeerSearchState::found(LinkKind::thunderbolt));
    idleNotFound.idleReason = IdleReason::notFound();
    auto idleEnded = base(PeerSearchState::found(LinkKind::thunderbolt));
    idleEnded.idleReason = ended;
    // Without a display there is no name to put in the texts, so reset() here forces the general
    // name.
    auto idleNoDisplay = base(PeerSearchState::searching());
    idleNoDisplay.display.reset();
    idleNoDisplay.idleReason = ended;
    auto silent = base(PeerSearchState::found(LinkKind::wifi));
    silent.notAnswering = NeighborReply::silent;
    // Connecting leaves the title and message of the found state as they are; the progress line,
    // checked after the table, is what it adds.
    auto connecting = base(PeerSearchState::found(LinkKind::wifi));
    connecting.isConnecting = true;
    // The steps leave their link-local status untouched, so the expected messages are worded with
    // the initial one. A step that sets another status would need its own expected message.
    const auto defaultLinkLocal = LinkLocalStatus::initial();
    const auto searchMessage = [&](PeerSearchState state) {
        return ConnectWording::message(state, defaultLinkLocal.verdict, defaultLinkLocal.canRepair,
                                       defaultLinkLocal.repairDidNotHelp, std::nullopt);
    };
    const auto notFoundMessage = searchMessage(PeerSearchState::notFound());
    // Derives the expected button from the search state. A state without an action title has no
    // button, a denied local network leads to its privacy pane, and the remaining states search
    // again.
    const auto searchAction = [&](PeerSearchState state) -> std::optional<Action> {
        const auto title = ConnectWording::actionTitle(state);
        if (!title) {
            return std::nullopt;
        }
        const auto intent = state.kind == PeerSearchState::Kind::localNetworkDenied
                                ? Intent::openSystemSettings(SystemSettingsPane::localNetworkPrivacy)
                                : searchAgain;
        return Action{*title, true, false, intent, std::nullopt};
    };
    // Idle pages use this fixed button in place of the one that belongs to the search state.
    const Action tryAgain{CommonWording::tryAgainTitle(), true, false, searchAgain, std::nullopt};
    // An idle reason replaces both the message and the button of the search. Its title depends on
    // the reason: notFound is titled as a search that found nothing, even though the search state
    // is found over Thunderbolt, while an ended session keeps the title of the actual search. A
    // silent reply is milder: it changes the message and the hero but keeps the search's title and
    // button. For notFound the search's own message is preferred, and the status line is used when
    // there is none.
    const Case cases[] = {
        {"choices win over an idle reason and a silent reply", withChoices, ConnectWording::chooseTitle(),
         ConnectWording::chooseMessage(), OnboardingPresenter::hero(OnboardingPresenter::LinkState::notConnected()),
         std::nullopt},
        {"searching with a display connected: another is looked for", another, ConnectWording::lookingForAnotherTitle(),
         ConnectWording::lookingForAnotherMessage(), OnboardingPresenter::hero(OnboardingPresenter::LinkState::searching()),
         std::nullopt},
        {"idle, not found: titled for notFound whatever the search", idleNotFound,
         ConnectWording::title(PeerSearchState::notFound(), "Studio"),
         notFoundMessage ? notFoundMessage : StatusWording::line(IdleReason::notFound(), "Studio", false),
         OnboardingPresenter::hero(OnboardingPresenter::LinkState::notConnected()), tryAgain},
        {"idle for another reason: the search's title and the status line", idleEnded,
         ConnectWording::title(PeerSearchState::found(LinkKind::thunderbolt), "Studio"),
         StatusWording::line(ended, "Studio", false), OnboardingPresenter::hero(OnboardingPresenter::LinkState::notConnected()),
         tryAgain},
        {"idle without a display: named as another computer", idleNoDisplay,
         ConnectWording::title(PeerSearchState::searching(), other), StatusWording::line(ended, other, false),
         OnboardingPresenter::hero(OnboardingPresenter::LinkState::notConnected()), tryAgain},
        {"seen but silent", silent, ConnectWording::title(PeerSearchState::found(LinkKind::wifi), "Studio"),
         StatusWording::notAnswering("Studio"), OnboardingPresenter::hero(OnboardingPresenter::LinkState::notConnected()),
         searchAction(PeerSearchState::found(LinkKind::wifi))},
        {"found over Wi-Fi", connecting, ConnectWording::title(PeerSearchState::found(LinkKind::wifi), "Studio"),
         searchMessage(PeerSearchState::found(LinkKind::wifi)),
         OnboardingPresenter::hero(OnboardingPresenter::LinkState::connected(LinkKind::wifi)),
         searchAction(PeerSearchState::found(LinkKind::wifi))},
        {"searching", base(PeerSearchState::searching()), ConnectWording::title(PeerSearchState::searching(), "Studio"),
         searchMessage(PeerSearchState::searching()), OnboardingPresenter::hero(OnboardingPresenter::LinkState::searching()),
         searchAction(PeerSearchState::searching())},
        {"not found", base(PeerSearchState::notFound()), ConnectWording::title(PeerSearchState::notFound(), "Studio"),
         notFoundMessage, OnboardingPresenter::hero(OnboardingPresenter::LinkState::notConnected()),
         searchAction(PeerSearchState::notFound())},
        {"local network denied", base(PeerSearchState::localNetworkDenied()),
         ConnectWording::title(PeerSearchState::localNetworkDenied(), "Studio"),
         searchMessage(PeerSearchState::localNetworkDenied()),
         OnboardingPresenter::hero(OnboardingPresenter::LinkState::problem()),
         searchAction(PeerSearchState::localNetworkDenied())},
    };
    for (const auto& c : cases) {
        const auto page = presenter(c.step).connectPage(c.step);
        EXPECT_EQ(page.title, c.title) << c.what;
        EXPECT_EQ(page.message, c.message) << c.what;
        EXPECT_EQ(page.hero, c.hero) << c.what;
        const auto* body = page.content.as<OnboardingConnectBody>();
        ASSERT_NE(body, nullptr) << c.what;
        EXPECT_EQ(body->action, c.action) << c.what;
    }
    // The search's own page shows its progress only while connecting, and its tips with their symbols.
    const auto found = PeerSearchState::found(LinkKind::wifi);
    // The body is copied with `*` because the page is a temporary that ends with this statement; a
    // kept pointer into it would dangle.
    const auto connectingBody = *presenter(connecting).connectPage(connecting).content.as<OnboardingConnectBody>();
    EXPECT_EQ(connectingBody.progressLine, ConnectWording::progressLine(found));
    // Expects the wording's tips paired with these four symbols. The presenter's own tips() does
    // the pairing, so this pins the symbols and their order, not the pairing itself.
    EXPECT_EQ(connectingBody.tips,
              presenter(connecting).tips(ConnectWording::tips(found), {"display", "arrow.clockwise", "desktopcomputer", "bolt.fill"}));
    const auto idleBody = base(found);
    // Reading through the pointer is fine within one expression, since the temporary page lives
    // until the statement ends. The same found state without isConnecting has no progress line.
    EXPECT_FALSE(presenter(idleBody).connectPage(idleBody).content.as<OnboardingConnectBody>()->progressLine);
    const auto silentBody = *presenter(silent).connectPage(silent).content.as<OnboardingConnectBody>();
    // A silent display gets one tip, the hint for its kind of silence, in place of the usual tips
    // for the search.
    EXPECT_EQ(silentBody.tips, (std::vector<OnboardingTip>{
                                   {"arrow.clockwise", StatusWording::notAnsweringHint(NeighborReply::silent, "Studio")}}));
    const auto anotherBody = *presenter(another).connectPage(another).content.as<OnboardingConnectBody>();
    // While another display is sought, the one tip names the display that is already connected,
    // Desk, and not Studio, the one the step carries.
    EXPECT_EQ(anotherBody.tips, (std::vector<OnboardingTip>{{"checkmark.circle", ConnectWording::alreadyConnected("Desk")}}));
}

TEST(OnboardingComputerPagesTest, ChoosingOneOfTwoDisplaysBusiesOnlyItsRowAndHoldsEveryConnectButton) {
    OnboardingConnectStep step;
    // The two families differ so that the rows get different symbols, desktopcomputer and
    // laptopcomputer, and a mix-up of rows would show.
    const auto first = peer("Desk", ComputerModelFamily::iMac);
    const auto second = peer("Travel", ComputerModelFamily::macBookAir);
    step.choices = {{first, DeviceKind::computer, LinkKind::thunderbolt}, {second, DeviceKind::computer, LinkKind::wifi}};
    step.connectedDisplays = {peer("Studio")};
    auto snapshot = snapshotOf(step);
    // Asks for the button that puts the display off until later. It appears as the presentation's
    // secondary button, and the test needs it to see how it reacts to a running choice.
    snapshot.canSetUpDisplayLater = true;

    // Keeps the presentation in a named object, because idlePage and rows are references into it.
    const auto idle = OnboardingPresenter(snapshot, {}, false).presentation();
    const auto& idlePage = *idle.page.step();
    const auto& rows = idlePage.content.as<OnboardingConnectBody>()->choices;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].symbolName, "desktopcomputer");
    EXPECT_EQ(rows[1].symbolName, "laptopcomputer");
    EXPECT_EQ(rows[0].link, LinkWording::name(LinkKind::thunderbolt));
    EXPECT_EQ(rows[1].name, "Travel");
    EXPECT_EQ(rows[1].connect.accessibilityLabel, ConnectWording::connectLabel("Travel"));
    // The tip about a display missing from the list comes first, then the one about the display
    // already connected.
    EXPECT_EQ(idlePage.content.as<OnboardingConnectBody>()->tips,
              (std::vector<OnboardingTip>{{"display", ConnectWording::notInListTip()},
                                          {"checkmark.circle", ConnectWording::alreadyConnected("Studio")}}));
    for (const auto& row : rows) {
        EXPECT_TRUE(row.connect.isActionable()) << row.name;
    }
    ASSERT_TRUE(idle.secondary);
    EXPECT_TRUE(idle.secondary->isEnabled);

    // Chooses the second of the two displays by its identifier. Choosing the first would not tell
    // a match by identifier from a fallback to row 0.
    const auto busy = OnboardingPresenter(snapshot, {choosing(second.installationID)}, false).presentation();
    const auto& busyRows = busy.page.step()->content.as<OnboardingConnectBody>()->choices;
    EXPECT_FALSE(busyRows[0].connect.isBusy);
    EXPECT_TRUE(busyRows[1].connect.isBusy);
    EXPECT_EQ(busyRows[1].connect.intent, Intent::chooseDisplay(second.installationID));
    // Busy and enabled part ways here: only Travel's row is busy, but both rows are disabled, so a
    // second choice cannot start while the first is under way.
    EXPECT_FALSE(busyRows[0].connect.isEnabled);
    EXPECT_FALSE(busyRows[1].connect.isEnabled);
    ASSERT_TRUE(busy.secondary);
    EXPECT_EQ(busy.secondary->title, DisplayLaterWording::setUpLaterTitle());
    EXPECT_FALSE(busy.secondary->isEnabled) << "no setting up later while a display is being chosen";
}

TEST(OnboardingComputerPagesTest, ChoiceSymbolsFollowTheDeviceAndTheModelFamily) {
    struct Case {
        DeviceKind device;
        ComputerModelFamily family;
        const char* symbol;
    };
    // The device is looked at first: an iPad stays an ipad even with the iMac family. For
    // computers the family decides, and desktops without a screen of their own share the plain
    // display symbol with unknown models.
    const Case cases[] = {
        {DeviceKind::iPad, ComputerModelFamily::iMac, "ipad"},
        {DeviceKind::iPhone, ComputerModelFamily::other, "iphone"},
        {DeviceKind::computer, ComputerModelFamily::iMac, "desktopcomputer"},
        {DeviceKind::computer, ComputerModelFamily::macBookPro, "laptopcomputer"},
        {DeviceKind::computer, ComputerModelFamily::macBook, "laptopcomputer"},
        {DeviceKind::computer, ComputerModelFamily::macMini, "display"},
        {DeviceKind::computer, ComputerModelFamily::macStudio, "display"},
        {DeviceKind::computer, ComputerModelFamily::macPro, "display"},
        {DeviceKind::computer, ComputerModelFamily::other, "display"},
    };
    for (const auto& c : cases) {
        OnboardingConnectStep step;
        step.choices = {{peer("One", c.family), c.device, LinkKind::wifi}};
        // Calls choicePage directly, so the symbols are tested apart from the order of precedence
        // in connectPage.
        EXPECT_EQ(presenter(step).choicePage(step).content.as<OnboardingConnectBody>()->choices[0].symbolName, c.symbol)
            << c.symbol;
    }
}

// Builds a finished measurement with fixed rates of 400 and 350 Mbit/s. The recommendation is set
// by the caller and not derived from the rates, so the two need not agree.
SpeedTestResult measured(LinkKind link, QualityLevel recommendation) {
    SpeedTestResult result;
    result.measurement.link = link;
    result.measurement.burstRate = BitRate::megabitsPerSecond(400);
    result.measurement.sustainedRate = BitRate::megabitsPerSecond(350);
    result.recommendation = recommendation;
    return result;
}

TEST(OnboardingComputerPagesTest, SpeedTestPageByState) {
    using Body = OnboardingSpeedTestBody;
    const auto testAgain = Intent::of(Intent::Kind::testConnectionAgain);
    // Readouts and result parts are formatted for a locale, so the expected texts must use the
    // catalog's own; another locale could write the same number differently.
    const std::string locale = TextCatalog::own().presentationLocale();
    const auto result = measured(LinkKind::wifi, QualityLevel::high);
    const auto liveRate = BitRate::megabitsPerSecond(120);
    struct Case {
        const char* what;
        SpeedTestState state;
        OnboardingActivities running;
        std::string title;
        OnboardingHero hero;
        // The position of the expected alternative in the body's variant: 0 for Start, 1 for
        // Running, 2 for Result and 3 for Retry.
        std::size_t body;
        std::string buttonTitle;
    };
    // The button title is empty for the two running cases, because a running test shows progress
    // and no button. One of them carries an activity and the other does not, which shows that the
    // state alone selects the progress body. The finished case still has testingConnection
    // running, so its button to test again is expected to be busy.
    const Case cases[] = {
        {"not tested", SpeedTestState::notTested(), {}, SpeedTestWording::title(SpeedTestState::notTested()),
         OnboardingPresenter::hero(OnboardingPresenter::LinkState::notConnected()), 0, CommonWording::testNowTitle()},
        {"running without a rate", SpeedTestState::running({ProgressFraction(0.25), std::nullopt}), {activity(A::testingConnection)},
         SpeedTestWording::title(SpeedTestState::running({ProgressFraction(0.25), std::nullopt})),
         OnboardingPresenter::hero(OnboardingPresenter::LinkState::measuring()), 1, ""},
        {"running with a rate", SpeedTestState::running({ProgressFraction(0.5), liveRate}), {},
         SpeedTestWording::title(SpeedTestState::running({ProgressFraction(0.5), liveRate})),
         OnboardingPresenter::hero(OnboardingPresenter::LinkState::measuring()), 1, ""},
        {"finished", SpeedTestState::finished(result), {activity(A::testingConnection)},
         SpeedTestWording::title(SpeedTestState::finished(result)),
         OnboardingPresenter::hero(OnboardingPresenter::LinkState::connected(LinkKind::wifi)), 2,
         SpeedTestWording::testAgainLinkTitle()},
        {"failed", SpeedTestState::failed(SpeedTestFailure::unreachable), {},
         SpeedTestWording::failureTitle(SpeedTestFailure::unreachable),
         OnboardingPresenter::hero(OnboardingPresenter::LinkState::problem()), 3, CommonWording::testAgainTitle()},
    };
    for (const auto& c : cases) {
        OnboardingSpeedTestStep step;
        step.speedTest = c.state;
        const auto page = presenter(step, c.running).speedTestPage(step);
        EXPECT_EQ(page.title, c.title) << c.what;
        EXPECT_EQ(page.hero, c.hero) << c.what;
        const auto* body = page.content.as<Body>();
        ASSERT_NE(body, nullptr) << c.what;
        // Fixes the alternative before the visit. Otherwise a wrong body would be checked by the
        // lambda for its own type and could pass.
        ASSERT_EQ(body->value.index(), c.body) << c.what;
        // The table lists either no activity or testingConnection, so a list that is not empty is
        // enough to expect a busy button.
        const bool busy = !c.running.empty();
        std::visit(Overloaded{
                       [&](const Body::Start& start) {
                           expectAction(start.action, c.buttonTitle, testAgain, true, busy, c.what);
                       },
                       [&](const Body::Running& running) {
                           EXPECT_FALSE(page.message) << c.what;
                           EXPECT_EQ(running.caption, SpeedTestWording::durationCaption()) << c.what;
                           // Reads the progress back out of the case's state, so the expected
                           // fraction and rate come from the input. This get is valid because both
                           // cases with index 1 use a running state.
                           const auto& progress = std::get<SpeedTestProgress>(c.state.value());
                           EXPECT_DOUBLE_EQ(running.progress, progress.fraction.value()) << c.what;
                           // The readout depends on a live rate: with 120 Mbit/s a value and a
                           // unit are expected, and before the first rate there is no readout.
                           if (progress.liveRate) {
                               const auto readout = SpeedTestWording::readout(*progress.liveRate, locale);
                               EXPECT_EQ(running.readout, (OnboardingSpeedReadout{readout.value, readout.unit})) << c.what;
                           } else {
                               EXPECT_FALSE(running.readout) << c.what;
                           }
                       },
                       [&](const Body::Result& finished) {
                           // The expected message and hint come from `result`, the same object
                           // that the finished case was built with.
                           EXPECT_EQ(page.message, OnboardingPresenter::resultLine(result)) << c.what;
                           EXPECT_EQ(finished.hint, SpeedTestWording::airDropHint(result)) << c.what;
                           expectAction(finished.testAgain, c.buttonTitle, testAgain, true, busy, c.what);
                       },
                       [&](const Body::Retry& retry) {
                           EXPECT_EQ(page.message, SpeedTestWording::failureMessage(SpeedTestFailure::unreachable, std::nullopt))
                               << c.what;
                           expectAction(retry.action, c.buttonTitle, testAgain, true, busy, c.what);
                       },
                   },
                   body->value);
    }
    // The result line joins every part from the left.
    const auto parts = SpeedTestWording::resultParts(result, locale);
    // The nesting is pair(pair(a, b), c). Pairing is a text format of its own, so the order of
    // joining is part of what is expected. The indexes rely on the result giving at least three
    // parts.
    EXPECT_EQ(OnboardingPresenter::resultLine(result),
              ValueFormat::pair(ValueFormat::pair(parts[0], parts[1]), parts[2]));
}

TEST(OnboardingComputerPagesTest, QualityChoiceSelectsAndRecommendsAndDescribesEachLevel) {
    // Medium is used as the result's own recommendation because no selection below recommends it,
    // so a medium in the outcome can be traced to the result.
    const auto result = measured(LinkKind::thunderbolt, QualityLevel::medium);
    struct Case {
        const char* what;
        QualitySelection quality;
        OnboardingActivities running;
        QualityLevel recommended;
        QualityLevel selected;
    };
    // Leaves the choice at its default, which follows the recommendation; the selected level must
    // then move along with it to highest.
    QualitySelection recommendedBySelection;
    recommendedBySelection.recommendation = QualityRecommendation{QualityLevel::highest, {}};
    // Chosen and recommended levels differ here, low against high, so mixing up the two fields
    // would fail.
    QualitySelection chosenLow;
    chosenLow.choice = QualityChoice::level(QualityLevel::low);
    chosenLow.recommendation = QualityRecommendation{QualityLevel::high, {}};
    // The recommendation in the selection outranks the one in the result: highest wins over medium
    // in the second case, and medium is used in the first because the selection has none. A chosen
    // level changes what is selected but not what is recommended, hence high and low in the third.
    const Case cases[] = {
        {"following the recommendation, none in the selection: the result's", {}, {}, QualityLevel::medium,
         QualityLevel::medium},
        {"following the selection's recommendation", recommendedBySelection, {activity(A::choosingQuality)},
         QualityLevel::highest, QualityLevel::highest},
        {"a level chosen", chosenLow, {}, QualityLevel::high, QualityLevel::low},
    };
    for (const auto& c : cases) {
        OnboardingSpeedTestStep step;
        step.quality = c.quality;
        // The result is passed beside the step, whose own speed test is left at its default.
        const auto choice = presenter(step, c.running).qualityChoice(step, result);
        EXPECT_EQ(choice.recommended, c.recommended) << c.what;
        EXPECT_EQ(choice.selected, c.selected) << c.what;
        EXPECT_EQ(choice.recommendedTag, QualityWording::recommendedTag()) << c.what;
        EXPECT_EQ(choice.isBusy, !c.running.empty()) << c.what;
    }

    OnboardingSpeedTestStep step;
    step.display = peer("Studio");
    // Highest gets a restriction and high gets a mere note, to show that a note describes a level
    // without disabling it.
    step.quality.restrictions = {{QualityLevel::highest, QualityRestriction::linkTooSlowForLossless}};
    step.quality.notes = {{QualityLevel::high, QualityNote::linkMeasuredSlower}};
    step.quality.encoderLimit = QualityLevel::high;
    const auto choice = presenter(step).qualityChoice(step, result);
    const QualityLevel levels[] = {QualityLevel::low, QualityLevel::medium, QualityLevel::high, QualityLevel::highest};
    // The loop below indexes up to 3, so a different number of options must stop the test. The
    // options run from the lowest level to the highest.
    ASSERT_EQ(choice.options.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        const auto level = levels[i];
        const auto& option = choice.options[i];
        EXPECT_EQ(option.level, level);
        EXPECT_EQ(option.title, QualityWording::name(level));
        // The encoder limit is high, and highest is the one level above it. Its description is
        // therefore the only one that is expected to mention a limit; the other three get nullopt.
        const std::optional<QualityLevel> limit =
            level == QualityLevel::highest ? std::optional(QualityLevel::high) : std::nullopt;
        EXPECT_EQ(option.description,
                  QualityWording::optionDescription(level, step.quality.availability(level), step.quality.note(level), limit,
                                                    "Studio", ComputerPlatform::mac))
            << QualityWording::name(level);
        // Availability decides: the restricted highest level is disabled, while high stays enabled
        // in spite of its note.
        EXPECT_EQ(option.isEnabled, level != QualityLevel::highest) << QualityWording::name(level);
    }
}

TEST(OnboardingComputerPagesTest, SoundPageAndButtons) {
    const auto continueSound = Intent::of(Intent::Kind::continueFromSound);
    struct Case {
        const char* what;
        OnboardingSoundStep step;
        OnboardingActivities running;
        // Serves three expectations: isApplying itself, the primary button's busy flag, and the
        // locking of the speakers checkbox.
        bool applying;
        std::string primaryTitle;
        bool primaryEnabled;
        bool secondaryEnabled;
        bool secondaryBusy;
        std::optional<std::string> note;
        std::optional<std::string> line;
    };
    // The ready state from which the other steps are copied, so each of them differs from it only
    // in the fields set after the copy.
    OnboardingSoundStep connected;
    connected.display = peer("Studio");
    connected.isDisplayConnected = true;
    connected.isDeviceInstalled = true;
    auto notConnectedWaiting = connected;
    notConnectedWaiting.isDisplayConnected = false;
    // Waiting choices alone do not hold the page. Together with a missing connection they disable
    // the primary button and bring up the line about the display.
    notConnectedWaiting.hasChoicesToApply = true;
    auto connectedWaiting = connected;
    connectedWaiting.hasChoicesToApply = true;
    auto turningOn = connected;
    turningOn.state = OnboardingSoundState::turningOn;
    auto failed = connected;
    failed.state = OnboardingSoundState::failed;
    auto notInstalled = connected;
    notInstalled.isDeviceInstalled = false;
    auto silentNotInstalled = notInstalled;
    // Derived from notInstalled, so the one difference is that no sound is wanted; this is what
    // removes the install note.
    silentNotInstalled.usesSound = false;
    const auto notConnectedLine = SoundStepWording::notConnected("Studio");
    const auto continueTitle = CommonWording::continueTitle();
    // Applying comes from either the turningOn state or the continuingFromSound activity, and it
    // disables both buttons. Going forward also disables the primary button, but there the
    // secondary one is busy and stays enabled, since it is the button that started the move. Going
    // back disables both with neither busy. A failure leaves both usable and retitles the primary
    // button to try again.
    const Case cases[] = {
        {"ready", connected, {}, false, continueTitle, true, true, false, std::nullopt, std::nullopt},
        {"choices waiting, display not connected: held", notConnectedWaiting, {}, false, continueTitle, false, true, false,
         std::nullopt, notConnectedLine},
        {"choices waiting, display connected", connectedWaiting, {}, false, continueTitle, true, true, false, std::nullopt,
         std::nullopt},
        {"turning on", turningOn, {}, true, continueTitle, false, false, false, std::nullopt, std::nullopt},
        {"continuing", connected, {activity(A::continuingFromSound)}, true, continueTitle, false, false, false, std::nullopt,
         std::nullopt},
        {"failed", failed, {}, false, SoundWording::tryAgainTitle(), true, true, false, std::nullopt,
         SoundWording::installFailedLine()},
        {"going on", connected, {activity(A::goingForward)}, false, continueTitle, false, true, true, std::nullopt,
         std::nullopt},
        {"going back", connected, {activity(A::goingBack)}, false, continueTitle, false, false, false, std::nullopt,
         std::nullopt},
        {"device not installed", notInstalled, {}, false, continueTitle, true, true, false, SoundStepWording::installNote(),
         std::nullopt},
        {"no sound wanted: no install note", silentNotInstalled, {}, false, continueTitle, true, true, false, std::nullopt,
         std::nullopt},
    };
    for (const auto& c : cases) {
        const auto p = OnboardingPresenter(snapshotOf(c.step), c.running, false).presentation();
        // Asks a second presenter about the same step and activities, so that the flag is checked
        // on its own besides its effect on the buttons.
        EXPECT_EQ(OnboardingPresenter(snapshotOf(c.step), c.running, false).isApplying(c.step), c.applying) << c.what;
        // Passes c.applying as the busy flag. Being disabled is not enough: in the going forward
        // and going back cases the button is disabled but not busy.
        expectAction(p.primary, c.primaryTitle, continueSound, c.primaryEnabled, c.applying, c.what);
        expectAction(p.secondary, SoundStepWording::notNowTitle(), Intent::goToNextStep(), c.secondaryEnabled,
                     c.secondaryBusy, c.what);
        const auto& page = *p.page.step();
        EXPECT_EQ(page.title, SoundStepWording::title("Studio")) << c.what;
        EXPECT_EQ(page.message, SoundStepWording::message()) << c.what;
        EXPECT_EQ(page.hero, OnboardingHero::symbol("speaker.wave.2", StepHeroStyle::accent)) << c.what;
        const auto* body = page.content.as<OnboardingStepBody::Sound>();
        ASSERT_NE(body, nullptr) << c.what;
        // The flags are ticked, busy and enabled. The box follows usesSound, never shows busy
        // itself, and is locked while the choices are being applied, so they cannot change
        // halfway.
        EXPECT_EQ(body->speakers, (OnboardingCheckbox{SoundStepWording::speakers(), c.step.usesSound, false, !c.applying}))
            << c.what;
        // usesMicrophone is left unset in the table, and an unset value means no microphone
        // checkbox.
        EXPECT_FALSE(body->microphone) << c.what;
        EXPECT_EQ(body->note, c.note) << c.what;
        EXPECT_EQ(body->line, c.line) << c.what;
    }
    auto withMicrophone = connected;
    withMicrophone.display.reset();
    // False is a present value and differs from unset: the checkbox appears, unticked. Leaving
    // this assignment out would make the box disappear.
    withMicrophone.usesMicrophone = false;
    const auto page = presenter(withMicrophone).soundPage(withMicrophone);
    EXPECT_EQ(page.title, SoundStepWording::title(CommonWording::otherComputer(std::nullopt)));
    EXPECT_EQ(page.content.as<OnboardingStepBody::Sound>()->microphone,
              (OnboardingCheckbox{SoundStepWording::microphone(), false, false, true}));
}

TEST(OnboardingComputerPagesTest, CameraRowsByExtensionStateAndApprovalPlace) {
    using Kind = CameraExtensionState::Kind;
    using Place = CameraWording::ApprovalPlace;
    // Rebuilds the text expected for a problem row. The wording may have no line for a state, and
    // the general setting-up line is used then.
    const auto problemText = [](CameraExtensionState state, Place place) {
        const auto line = CameraWording::extensionLine(state, false, place);
        return line ? line->text : CameraWording::settingUpLine();
    };
    // The button on a row that waits for approval; only the pane and the busy flag vary between
    // the cases.
    const auto openPane = [](SystemSettingsPane pane, bool busy) {
        return Action{CommonWording::openSystemSettingsTitle(), true, busy, Intent::openSystemSettings(pane), std::nullopt};
    };
    // The two texts for this computer's row while things are under way: false for work that goes
    // on by itself, true for waiting on a person.
    const auto working = CameraStepWording::thisMachineLine(false).text;
    const auto awaiting = CameraStepWording::thisMachineLine(true).text;
    struct Case {
        const char* what;
        CameraExtensionState state;
        CameraApprovalPlace place;
        OnboardingActivities running;
        std::string text;
        decltype(Row::state) rowState;
    };
    // A state that is not installed yet counts as working, like activating and removing. The
    // approval place matters when a person has to act: login items and extensions by category both
    // lead to the cameraExtensions pane, privacy leads to privacyAndSecurity. Failed, turned off,
    // needing a restart, absent from the build or needing its installed place all become a problem
    // row, which has a text but no button.
    const Case cases[] = {
        {"enabled", CameraExtensionState::of(Kind::enabled), CameraApprovalPlace::loginItemsAndExtensions, {},
         CameraWording::allowExtensionLine(), Row::Done{OnboardingWording::allowedTitle()}},
        {"not installed", CameraExtensionState::of(Kind::notInstalled), CameraApprovalPlace::loginItemsAndExtensions, {},
         working, Row::Working{}},
        {"activating", CameraExtensionState::of(Kind::activating), CameraApprovalPlace::privacyAndSecurity, {}, working,
         Row::Working{}},
        {"removing", CameraExtensionState::of(Kind::removing), CameraApprovalPlace::privacyAndSecurity, {}, working,
         Row::Working{}},
        {"awaiting approval in login items", CameraExtensionState::of(Kind::awaitingApproval),
         CameraApprovalPlace::loginItemsAndExtensions, {}, awaiting,
         Row::AwaitingPerson{openPane(SystemSettingsPane::cameraExtensions, false)}},
        {"awaiting approval by category", CameraExtensionState::of(Kind::awaitingApproval),
         CameraApprovalPlace::extensionsByCategory, {settingsOpening(SystemSettingsPane::cameraExtensions)}, awaiting,
         Row::AwaitingPerson{openPane(SystemSettingsPane::cameraExtensions, true)}},
        {"awaiting approval in privacy", CameraExtensionState::of(Kind::awaitingApproval),
         CameraApprovalPlace::privacyAndSecurity, {}, awaiting,
         Row::AwaitingPerson{openPane(SystemSettingsPane::privacyAndSecurity, false)}},
        {"failed", CameraExtensionState::failed(3), CameraApprovalPlace::privacyAndSecurity, {},
         problemText(CameraExtensionState::failed(3), Place::privacyAndSecurity), Row::Problem{}},
        {"needs the applications folder", CameraExtensionState::of(Kind::needsInstalledPlace),
         CameraApprovalPlace::loginItemsAndExtensions, {},
         problemText(CameraExtensionState::of(Kind::needsInstalledPlace), Place::loginItemsAndExtensions), Row::Problem{}},
        {"turned off", CameraExtensionState::of(Kind::turnedOff), CameraApprovalPlace::loginItemsAndExtensions, {},
         problemText(CameraExtensionState::of(Kind::turnedOff), Place::loginItemsAndExtensions), Row::Problem{}},
        {"needs a restart", CameraExtensionState::of(Kind::needsRestart), CameraApprovalPlace::extensionsByCategory, {},
         problemText(CameraExtensionState::of(Kind::needsRestart), Place::extensionsByCategory), Row::Problem{}},
        {"absent from the build", CameraExtensionState::of(Kind::absentFromBuild), CameraApprovalPlace::privacyAndSecurity,
         {}, problemText(CameraExtensionState::of(Kind::absentFromBuild), Place::privacyAndSecurity), Row::Problem{}},
    };
    for (const auto& c : cases) {
        OnboardingCameraStep step;
        step.display = peer("Studio");
        // The rows describe a camera that is turned on; with it off, the camera page has no rows
        // at all.
        step.isOn = true;
        step.extensionState = c.state;
        step.approvalPlace = c.place;
        const auto row = presenter(step, c.running).thisMachineRow(step);
        EXPECT_EQ(row.symbolName, "laptopcomputer") << c.what;
        EXPECT_EQ(row.text, c.text) << c.what;
        // Compares the whole state, so the button of a waiting row is covered too, with its pane
        // and its busy flag.
        EXPECT_EQ(row.state, c.rowState) << c.what;
    }
}

TEST(OnboardingComputerPagesTest, CameraPageAndButtons) {
    const auto turnOn = Intent::of(Intent::Kind::turnOnCamera);
    struct Case {
        const char* what;
        bool isOn;
        bool isTurningOn;
        bool connected;
        bool answered;
        OnboardingActivities running;
        // Primary: title, intent, enabled, busy. Secondary: shown, enabled, busy.
        std::string primaryTitle;
        Intent primaryIntent;
        bool primaryEnabled, primaryBusy;
        bool secondary, secondaryEnabled, secondaryBusy;
    };
    const auto turnOnTitle = CameraStepWording::turnOnTitle();
    const auto continueTitle = CameraStepWording::continueTitle();
    // Turning on needs a connected display, but putting it off does not, so the second case
    // disables the primary button alone. The isTurningOn flag and the turningOnCamera activity
    // have the same effect: primary busy, both disabled. Going forward shows as busy on the button
    // that leads on: that is not-now while the camera is off and continue once it is on. Continue
    // is not held by a missing connection, as the case of going on with the camera on shows.
    const Case cases[] = {
        {"off, connected", false, false, true, false, {}, turnOnTitle, turnOn, true, false, true, true, false},
        {"off, not connected", false, false, false, false, {}, turnOnTitle, turnOn, false, false, true, true, false},
        {"turning on: not now held", false, true, true, false, {}, turnOnTitle, turnOn, false, true, true, false, false},
        {"turn-on running", false, false, true, false, {activity(A::turningOnCamera)}, turnOnTitle, turnOn, false, true,
         true, false, false},
        {"going on from off", false, false, true, false, {activity(A::goingForward)}, turnOnTitle, turnOn, false, false,
         true, true, true},
        {"going back from off", false, false, true, false, {activity(A::goingBack)}, turnOnTitle, turnOn, false, false,
         true, false, false},
        {"on: continue, no not-now", true, false, true, true, {}, continueTitle, Intent::goToNextStep(), true, false, false,
         false, false},
        {"on, going on", true, false, false, false, {activity(A::goingForward)}, continueTitle, Intent::goToNextStep(),
         true, true, false, false, false},
        {"on, going back", true, false, true, false, {activity(A::goingBack)}, continueTitle, Intent::goToNextStep(), false,
         false, false, false, false},
    };
    for (const auto& c : cases) {
        OnboardingCameraStep step;
        step.display = peer("Studio");
        step.isOn = c.isOn;
        step.isTurningOn = c.isTurningOn;
        step.isDisplayConnected = c.connected;
        step.hasDisplayAnswered = c.answered;
        // Holds the extension at enabled, so that differences between the cases come from the
        // fields in the table and not from this computer's row.
        step.extensionState = CameraExtensionState::of(CameraExtensionState::Kind::enabled);
        const auto p = OnboardingPresenter(snapshotOf(step), c.running, false).presentation();
        expectAction(p.primary, c.primaryTitle, c.primaryIntent, c.primaryEnabled, c.primaryBusy, c.what);
        // Presence is checked first, because expectAction would report a secondary button that is
        // absent on purpose as a failure.
        ASSERT_EQ(p.secondary.has_value(), c.secondary) << c.what;
        if (c.secondary) {
            expectAction(p.secondary, CameraStepWording::notNowTitle(), Intent::goToNextStep(), c.secondaryEnabled,
                         c.secondaryBusy, c.what);
        }
        const auto& page = *p.page.step();
        EXPECT_EQ(page.title, CameraStepWording::title("Studio")) << c.what;
        EXPECT_EQ(page.message, CameraStepWording::message()) << c.what;
        EXPECT_EQ(page.hero, OnboardingHero::symbol("web.camera", StepHeroStyle::accent)) << c.what;
        const auto& rows = page.content.as<OnboardingStepBody::Camera>()->rows;
        // With the camera off there are no rows, and the loop has to move on before the checks
        // below index into an empty list.
        if (!c.isOn) {
            EXPECT_TRUE(rows.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(rows.size(), 2u) << c.what;
        EXPECT_EQ(rows[0].symbolName, "laptopcomputer") << c.what;
        EXPECT_EQ(rows[1].symbolName, "display") << c.what;
        EXPECT_EQ(rows[1].text, CameraStepWording::displayLine("Studio").text) << c.what;
        // The display's row goes by its answer alone and not by the connection. Until the answer
        // comes it waits for a person, with no button, since the approval is given on the other
        // machine.
        if (c.answered) {
            // The expected alternative is wrapped in the state's own type so that both operands
            // have the same type.
            EXPECT_EQ(rows[1].state, decltype(Row::state)(Row::Done{OnboardingWording::allowedTitle()})) << c.what;
        } else {
            EXPECT_EQ(rows[1].state, decltype(Row::state)(Row::AwaitingPerson{})) << c.what;
        }
    }
}

TEST(OnboardingComputerPagesTest, DonePageByDisplayFlowAndLoginItem) {
    using Status = OpenAtLoginStatus;
    const auto settings = [](SystemSettingsPane pane) { return Intent::openSystemSettings(pane); };
    const auto move = Intent::of(Intent::Kind::moveToInstalledPlace);
    struct Case {
        const char* what;
        OnboardingFlow flow;
        std::optional<RememberedPeer> display;
        bool withoutDisplay;
        bool remoteOnly;
        std::optional<OnboardingStep> laterFrom;
        Status status;
        OnboardingActivities running;
        std::string title;
        std::string message;
        std::optional<std::string> note;
        // Whether the button that opens the displays pane is expected. It is missing when the
        // display was put off and when the app is used for remote control only.
        bool arrange;
        std::optional<OnboardingCheckbox> openAtLogin;
    };
    const auto recording = OnboardingWording::doneRecordingIndicatorNote();
    const auto doneTitle = OnboardingWording::doneTitle();
    const auto doneMessage = OnboardingWording::doneMessage();
    // Builds the expected checkbox, which stays enabled even while its change is running; the busy
    // flag alone shows that.
    const auto loginBox = [](bool on, bool busy) {
        return OnboardingCheckbox{OnboardingWording::openAtLoginTitle(), on, busy, true};
    };
    // A first run that ends with an iMac gets the general title, as does one with no display;
    // another family, or the flow that adds a display, names it in the title. Being put off
    // changes both title and message, and the cable step adds a note of its own where the connect
    // step adds none. Remote control only borrows the title for later but keeps the usual message.
    // An unsupported login item has no checkbox, and a disabled one that is being changed is
    // unticked and busy.
    const Case cases[] = {
        {"first run with an iMac", OnboardingFlow::firstRun, peer("Desk", ComputerModelFamily::iMac), false, false, std::nullopt,
         Status::enabled(), {}, doneTitle, doneMessage, recording, true, loginBox(true, false)},
        {"first run with another display", OnboardingFlow::firstRun, peer("Studio"), false, false, std::nullopt,
         Status::disabled(), {activity(A::changingOpenAtLogin)}, OnboardingWording::addedDisplayTitle("Studio"), doneMessage,
         recording, true, loginBox(false, true)},
        {"adding an iMac names it", OnboardingFlow::addDisplay, peer("Desk", ComputerModelFamily::iMac), false, false,
         std::nullopt, Status::unsupported(), {}, OnboardingWording::addedDisplayTitle("Desk"), doneMessage, recording, true,
         std::nullopt},
        {"no display at all", OnboardingFlow::firstRun, std::nullopt, false, false, std::nullopt, Status::unsupported(), {},
         doneTitle, doneMessage, recording, true, std::nullopt},
        {"put off from the cable step", OnboardingFlow::firstRun, std::nullopt, true, false, OnboardingStep::cable,
         Status::unsupported(), {}, DisplayLaterWording::doneTitle(), DisplayLaterWording::doneMessage(),
         DisplayLaterWording::cableNote(), false, std::nullopt},
        {"put off from the connect step", OnboardingFlow::firstRun, std::nullopt, true, false, OnboardingStep::connect,
         Status::unsupported(), {}, DisplayLaterWording::doneTitle(), DisplayLaterWording::doneMessage(), std::nullopt, false,
         std::nullopt},
        {"remote control only", OnboardingFlow::firstRun, peer("Studio"), false, true, std::nullopt, Status::unsupported(),
         {}, DisplayLaterWording::doneTitle(), doneMessage, std::nullopt, false, std::nullopt},
    };
    for (const auto& c : cases) {
        OnboardingDoneStep step;
        step.display = c.display;
        step.isWithoutDisplay = c.withoutDisplay;
        step.isRemoteOnly = c.remoteOnly;
        step.displayLaterFrom = c.laterFrom;
        step.opensAtLogin = c.status;
        // The flow travels in the snapshot, not in the step, so snapshotOf needs it for the title
        // to tell a first run from an added display.
        const auto page = OnboardingPresenter(snapshotOf(step, c.flow), c.running, false).donePage(step);
        EXPECT_EQ(page.title, c.title) << c.what;
        EXPECT_EQ(page.message, c.message) << c.what;
        EXPECT_EQ(page.hero, OnboardingHero::symbol("checkmark.circle.fill", StepHeroStyle::success)) << c.what;
        const auto* body = page.content.as<OnboardingDoneBody>();
        ASSERT_NE(body, nullptr) << c.what;
        EXPECT_EQ(body->note, c.note) << c.what;
        EXPECT_EQ(body->openAtLogin, c.openAtLogin) << c.what;
        // The expected note is built from the same status and opening, so the page must pass both
        // on unchanged.
        EXPECT_EQ(body->loginItemNote, OpenAtLoginPresentation(c.status, std::nullopt, step.loginItemsOpening).note)
            << c.what;
        if (c.arrange) {
            expectAction(body->arrangeDisplays, CommonWording::arrangeDisplaysTitle(), settings(SystemSettingsPane::displays),
                         true, false, c.what);
        } else {
            EXPECT_FALSE(body->arrangeDisplays) << c.what;
        }
    }

    // The login item's button takes the slot its action belongs to, titled as the settings window titles it.
    struct ActionCase {
        const char* what;
        Status status;
        OnboardingActivities running;
        std::optional<Action> openLoginItems;
        std::optional<Action> moveToInstalledPlace;
    };
    const auto loginItems = settings(SystemSettingsPane::loginItems);
    // At most one of the two slots is filled. Approval uses the login items slot, busy because its
    // pane is being opened. Moving and reopening share the other slot and the same intent and
    // differ in title; the busy flag there comes from movingToInstalledPlace. The bool on
    // needsInstalledPlace decides whether a move is offered: with false both slots stay empty.
    const ActionCase actions[] = {
        {"needs approval", Status::requiresApproval(), {settingsOpening(SystemSettingsPane::loginItems)},
         Action{OpenAtLoginPresentation::title(OpenAtLoginPresentation::Action::openLoginItems), true, true, loginItems,
                std::nullopt},
         std::nullopt},
        {"needs the applications folder", Status::needsInstalledPlace(true), {},
         std::nullopt, Action{SettingsWording::moveToInstalledPlaceTitle(), true, false, move, std::nullopt}},
        {"needs reopening", Status::needsReopening(true), {activity(A::movingToInstalledPlace)}, std::nullopt,
         Action{SettingsWording::reopenTitle(), true, true, move, std::nullopt}},
        {"cannot move", Status::needsInstalledPlace(false), {}, std::nullopt, std::nullopt},
    };
    for (const auto& c : actions) {
        OnboardingDoneStep step;
        step.display = peer("Studio");
        step.opensAtLogin = c.status;
        // Sets how the pane opens to the settings program, which is what gives the first case its
        // title for System Settings.
        step.loginItemsOpening = SettingsPaneOpening::settingsProgram;
        // Copies the body out before the temporary page ends, as the checks below still need it.
        const auto body = *presenter(step, c.running).donePage(step).content.as<OnboardingDoneBody>();
        EXPECT_EQ(body.openLoginItems, c.openLoginItems) << c.what;
        EXPECT_EQ(body.moveToInstalledPlace, c.moveToInstalledPlace) << c.what;
    }
}

TEST(OnboardingComputerPagesTest, OpenAtLoginActionTitles) {
    using Act = OpenAtLoginPresentation::Action;
    // The two login item actions differ in the program they name, System Settings or System
    // Preferences, so each needs a title of its own.
    EXPECT_EQ(OpenAtLoginPresentation::title(Act::openLoginItems), CommonWording::openSystemSettingsTitle());
    EXPECT_EQ(OpenAtLoginPresentation::title(Act::openLoginItemsInSystemPreferences),
              CommonWording::openSystemPreferencesTitle());
    EXPECT_EQ(OpenAtLoginPresentation::title(Act::moveToInstalledPlace), SettingsWording::moveToInstalledPlaceTitle());
    EXPECT_EQ(OpenAtLoginPresentation::title(Act::reopen), SettingsWording::reopenTitle());
}

} // namespace
} // namespace ov::presentation::onboarding_computer_pages_test
