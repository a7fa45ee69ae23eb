/*
 * Checks the permissions settings in two layers. The first tests build a view state directly from
 * a snapshot and a predicate that says which intents run, then compare its rows. The later ones
 * drive the view model over a fake facade, which publishes snapshots, holds calls at a gate and
 * records those that reach it. Rows are picked by index, so the tests lean on the row order that
 * the first test pins down. Many start from the same display snapshot and alter one part of it.
 */
#include "presentation/settings/PermissionsSettingsViewModel.h"

#include "SettingsFacadeFakes.h"
#include "core/concurrency/StepExecutor.h"
#include "presentation/files/FilesApprovalPrompt.h"
#include "text/CommonWording.h"
#include "text/DisplayAccountWording.h"
#include "text/OnboardingWording.h"
#include "text/PermissionsWording.h"

#include <gtest/gtest.h>

namespace ov::presentation::permissions_view_model_test {
namespace {

using namespace testing;
using Intent = PermissionsSettingsIntent;
using Row = PermissionsSettingsViewState::Row;
using Calls = std::vector<std::string>;

// The baseline of a display: file sharing off, camera allowed, microphone not asked yet, disk
// encryption not read and an old account still to delete. Changing a value here shifts the
// expectations of many tests below.
PermissionsSettingsSnapshot displayRole() {
    PermissionsSettingsSnapshot s;
    s.localNetwork = LocalNetworkAccess::allowed;
    s.display = DisplayPermissions{AccessibilityPermission::granted, false, DeviceGrant::allowed, DeviceGrant::notAsked,
                                   SettingsAppStyle::systemSettings};
    s.displayAccount =
        DisplayAccountRequirements{std::nullopt, OldDisplayAccount::toDelete, SettingsAppStyle::systemSettings};
    return s;
}

// Stands for a state in which no intent is under way, so no control built with it shows as busy.
bool nothingRuns(Intent) {
    return false;
}

// Reduces the rows to their symbols in order, so one comparison catches a missing, an extra or a
// moved row.
std::vector<std::string> symbols(const PermissionsSettingsViewState& state) {
    std::vector<std::string> names;
    for (const auto& row : state.rows) {
        names.push_back(row.symbolName);
    }
    return names;
}

TEST(PermissionsSettingsViewStateTest, DisplayRoleRowsInOrder) {
    const PermissionsSettingsViewState state(displayRole(), false, nothingRuns);
    // Later tests rely on these places: 0 local network, 1 link-local addresses, 2 desktop
    // control, 3 file sharing, 4 camera, 5 microphone, 6 disk encryption, 7 old account. Allowed
    // computers, once listed, are inserted after 2 and push the rest down.
    EXPECT_EQ(symbols(state),
              (std::vector<std::string>{"point.3.connected.trianglepath.dotted", "network", "accessibility", "folder",
                                        "camera", "mic", "lock", "person.crop.circle.badge.minus"}));
    EXPECT_FALSE(state.footer);
    EXPECT_EQ(state.rows[0].caption,
              PermissionsWording::localNetworkCaption(LocalNetworkAccess::allowed, Role::display));
    // A switch carries the intent that a click would perform, so one that is off offers
    // shareFiles; the last value is its busy mark.
    EXPECT_EQ(state.rows[3].status, Row::Status(Row::SwitchControl{false, Intent::shareFiles, false}));
    EXPECT_EQ(state.rows[5].status,
              Row::Status(Row::Action{OnboardingWording::allowTitle(), Intent::requestMicrophone}));
    EXPECT_EQ(state.rows[6].status, Row::Status(Row::Neutral{""})) << "disk encryption not read yet";
    EXPECT_EQ(state.rows[7].status,
              Row::Status(Row::Action{DisplayAccountWording::openUsersAndGroupsTitle(), Intent::openUsersAndGroups}));
}

TEST(PermissionsSettingsViewStateTest, ADesktopThatCannotTakePostedInputSaysWhyAndOffersNoButton) {
    auto s = displayRole();
    // No input gap is set yet, so the missing permission alone decides and the row offers a
    // button. Each pass of the loop below then sets a gap on this same snapshot, and the gap takes
    // precedence over the permission.
    s.display->desktopControl = AccessibilityPermission::notGranted;
    // Where input can be posted the row asks for the permission.
    EXPECT_EQ(PermissionsSettingsViewState(s, false, nothingRuns).rows[2].status,
              Row::Status(Row::Action{CommonWording::openTitle(SettingsAppStyle::systemSettings),
                                      Intent::requestDesktopControl}));
    // The second value is the word the caption must contain, so that the person learns which part
    // of the desktop stands in the way.
    const std::pair<DesktopInputGap, std::string> cases[] = {
        {DesktopInputGap::noXTest, "XTest"},
        {DesktopInputGap::wayland, "Wayland"},
    };
    for (const auto& [gap, named] : cases) {
        s.display->desktopInputGap = gap;
        // Copied out, because the state it is taken from is a temporary that ends with this
        // statement.
        const auto row = PermissionsSettingsViewState(s, false, nothingRuns).rows[2];
        EXPECT_EQ(row.status, Row::Status(Row::Neutral{"Not available"})) << named << ": no button that opens nothing";
        EXPECT_NE(row.caption.find(named), std::string::npos) << row.caption;
        EXPECT_EQ(row.caption.find("Mac"), std::string::npos) << row.caption;
    }
}

TEST(PermissionsSettingsViewStateTest, CameraAndMicrophoneRowsByGrantSayWhenThereIsNoDevice) {
    struct Case {
        DeviceGrant grant;
        Row::Status camera;
        Row::Status microphone;
    };
    const auto open = CommonWording::openTitle(SettingsAppStyle::systemSettings);
    // The two devices differ only where access was denied: the microphone has a settings page to
    // open, the camera has none and gets a note without a button.
    const Case cases[] = {
        {DeviceGrant::notAsked, Row::Action{OnboardingWording::allowTitle(), Intent::requestCamera},
         Row::Action{OnboardingWording::allowTitle(), Intent::requestMicrophone}},
        // No settings pane governs who may open a camera's device node: the caption gives the cure.
        {DeviceGrant::denied, Row::AttentionNote{"Not allowed"}, Row::Action{open, Intent::openMicrophoneSettings}},
        {DeviceGrant::allowed, Row::Allowed{}, Row::Allowed{}},
        // Nothing to allow where this machine has no such device: never "Allowed".
        {DeviceGrant::noDevice, Row::Neutral{"No camera"}, Row::Neutral{"No microphone"}},
    };
    for (const auto& c : cases) {
        auto snapshot = displayRole();
        // Both devices get the same grant, so one pass checks both rows and would show a mix-up of
        // the two.
        snapshot.display->camera = c.grant;
        snapshot.display->microphone = c.grant;
        const PermissionsSettingsViewState state(snapshot, false, nothingRuns);
        // Stops the test if another row has moved to this place, because the status checks that
        // follow go by index.
        ASSERT_EQ(state.rows[4].symbolName, "camera");
        EXPECT_EQ(state.rows[4].status, c.camera) << static_cast<int>(c.grant);
        EXPECT_EQ(state.rows[5].status, c.microphone) << static_cast<int>(c.grant);
    }
    // The rows speak for this display, whose camera and microphone a connected computer borrows.
    const PermissionsSettingsViewState state(displayRole(), false, nothingRuns);
    // A camera this account may not open is cured by joining the "video" group, under the
    // account's own name (or the shell's name for it, where none is known), and a new login.
    for (const auto& [account, named] :
         {std::pair<std::string, std::string>{"ada", "sudo usermod -aG video ada\u201d"},
          std::pair<std::string, std::string>{"", "sudo usermod -aG video $USER\u201d"}}) {
        // The expected command ends with the closing quotation mark, so the match fails if
        // anything follows the account name. With an empty name the caption carries the literal
        // $USER, which the person's shell fills in.
        auto snapshot = displayRole();
        snapshot.display->camera = DeviceGrant::denied;
        snapshot.display->accountName = account;
        const auto caption = PermissionsSettingsViewState(snapshot, false, nothingRuns).rows[4].caption;
        EXPECT_NE(caption.find(named), std::string::npos) << caption;
        EXPECT_NE(caption.find("\u201cvideo\u201d group"), std::string::npos) << caption;
        EXPECT_NE(caption.find("log out and back in"), std::string::npos) << caption;
    }
    // These are the captions for an allowed camera and a microphone not asked yet: just the
    // purpose, with no cure.
    EXPECT_EQ(state.rows[4].caption, "So a connected computer can use this display\u2019s camera.");
    EXPECT_EQ(state.rows[5].caption, "So a connected computer can use this display\u2019s microphone.");
}

TEST(PermissionsSettingsViewStateTest, LinkLocalRowByVerdict) {
    struct Case {
        const char* name;
        LinkLocalStatus status;
        Row::Status shown;
    };
    // The false between the two parameters says that no repair is running. The verdict's link is
    // en0 throughout, whatever links the cause names; the rows depend on the cause.
    const auto missing = [](LinkLocalCause cause, bool canRepair, bool didNotHelp) {
        return LinkLocalStatus{LinkLocalVerdict::missing({"en0"}, std::move(cause)), canRepair, false, didNotHelp};
    };
    // Takes the status by value, so the case it is made from keeps its own setting.
    const auto withoutPrompt = [](LinkLocalStatus status) {
        status.canAskForAdministrator = false;
        return status;
    };
    const Row::Status repair = Row::Attention{PermissionsWording::linkLocalRepairTitle(), Intent::repairLinkLocal};
    const Row::Status note = Row::AttentionNote{PermissionsWording::linkLocalNotReady()};
    // The button needs four things together: IPv6 being off as the cause, a monitor that offers
    // the repair, a way to ask for an administrator, and at least one link that NetworkManager
    // does not keep. With eth0 and usb0 off and eth0 kept, usb0 is left and the button stays; with
    // eth0 alone, off and kept, nothing is left and the note shows. A repair that did not help
    // does not take the button away.
    const Case cases[] = {
        {"ready", LinkLocalStatus::initial(), Row::Met{PermissionsWording::linkLocalReady()}},
        // This system's repair turns IPv6 back on: the button stands exactly where the monitor
        // offers it.
        {"IPv6 off, repairable", missing(LinkLocalCause::ipv6Off({"Wi-Fi"}), true, false), repair},
        {"IPv6 off, repair did not help", missing(LinkLocalCause::ipv6Off({"Wi-Fi"}), true, true), repair},
        {"IPv6 off, needs an administrator", missing(LinkLocalCause::ipv6Off({"Wi-Fi"}), false, false), note},
        // Without pkexec the right cannot be asked for: no button that would do nothing.
        {"IPv6 off, an administrator without pkexec", withoutPrompt(missing(LinkLocalCause::ipv6Off({"usb0"}), true, false)),
         note},
        // A link NetworkManager keeps is its own: IPv6 is turned on there, never by this repair.
        {"IPv6 off where NetworkManager keeps it", missing(LinkLocalCause::ipv6Off({"eth0"}, {"eth0"}), true, false),
         note},
        {"IPv6 off on two links, NetworkManager keeps one",
         missing(LinkLocalCause::ipv6Off({"eth0", "usb0"}, {"eth0"}), true, false), repair},
        {"secure neighbour discovery, which this system has no repair for",
         missing(LinkLocalCause::cgaBroken(), true, false), note},
        {"unknown cause", missing(LinkLocalCause::unknown(), true, false), note},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = displayRole();
        s.linkLocal = c.status;
        const PermissionsSettingsViewState state(s, false, nothingRuns);
        EXPECT_EQ(state.rows[1].status, c.shown);
        // Holds the row and the status to one rule: a button appears exactly when offersRepair
        // says so. The ready case is false on both sides.
        EXPECT_EQ(std::holds_alternative<Row::Attention>(c.shown), c.status.offersRepair());
        // Compares with the wording function fed from the same status, so this shows that the
        // fields reach it, not what it says. Literal texts are checked at the end of this test and
        // in the view model test on finished repairs.
        EXPECT_EQ(state.rows[1].caption,
                  PermissionsWording::linkLocalCaption(c.status.verdict, c.status.canRepair, c.status.repairDidNotHelp,
                                                       SettingsAppStyle::systemSettings, c.status.repairFailure,
                                                       c.status.canAskForAdministrator));
    }
    // The caption says what an administrator runs instead.
    auto s = displayRole();
    // The name eth0.100 has a dot of its own. sysctl also accepts slashes as separators, and with
    // them that dot stays part of the link's name instead of splitting the key. For each link the
    // address generation mode is set before IPv6 is turned on.
    s.linkLocal = withoutPrompt(missing(LinkLocalCause::ipv6Off({"usb0", "eth0.100"}), true, false));
    EXPECT_EQ(PermissionsSettingsViewState(s, false, nothingRuns).rows[1].caption,
              "IPv6 is turned off for usb0 and eth0.100. pkexec isn\u2019t installed, so Orvane can\u2019t ask for an "
              "administrator to turn it back on: run \u201csudo sysctl -w net/ipv6/conf/usb0/addr_gen_mode=0 "
              "net/ipv6/conf/usb0/disable_ipv6=0 net/ipv6/conf/eth0.100/addr_gen_mode=0 "
              "net/ipv6/conf/eth0.100/disable_ipv6=0\u201d in a terminal, or install pkexec.");
}

TEST(PermissionsSettingsViewStateTest, ComputerRoleRowsAndFooter) {
    // With display left empty the state takes the computer's role: screen recording comes first,
    // there are no camera, microphone or file rows, and a footer appears that the display's state
    // lacks.
    PermissionsSettingsSnapshot s;
    s.screenRecording = ScreenRecordingPermission::relaunchRequired;
    s.localNetwork = LocalNetworkAccess::denied;
    s.accessibility = AccessibilityStatus{AccessibilityPermission::notGranted, true};
    const PermissionsSettingsViewState state(s, false, nothingRuns);
    EXPECT_EQ(symbols(state),
              (std::vector<std::string>{"rectangle.inset.filled.badge.record", "point.3.connected.trianglepath.dotted",
                                        "network", "accessibility"}));
    // A grant that takes effect only after a relaunch leads to quitting and reopening, not to
    // another request.
    EXPECT_EQ(state.rows[0].status, Row::Status(Row::Attention{CommonWording::quitAndReopenTitle(), Intent::relaunch}));
    EXPECT_EQ(state.rows[1].status,
              Row::Status(Row::Attention{CommonWording::openSystemSettingsTitle(), Intent::openLocalNetworkSettings}));
    EXPECT_EQ(state.rows[3].caption, PermissionsWording::toggleEntryNote());
    EXPECT_EQ(state.footer, PermissionsWording::footer());
}

TEST(PermissionsSettingsViewStateTest, DesktopControlListsItsAllowedComputersEachWithFingerprintAndForget) {
    // The two keys differ in every byte, so a lookup by key cannot confuse the computers.
    const DesktopControlApproval studio{PeerIdentityKey{std::vector<std::uint8_t>(32, 7)}, "Studio"};
    const DesktopControlApproval laptop{PeerIdentityKey{std::vector<std::uint8_t>(32, 9)}, "Laptop"};
    auto s = displayRole();

    // Not read yet: the row as before, nothing listed.
    EXPECT_EQ(symbols(PermissionsSettingsViewState(s, false, nothingRuns))[3], "folder");

    // An empty list is not the same as an unread one: it adds no rows either, but the caption now
    // says that no computer is allowed yet.
    s.display->desktopControlComputers = std::vector<DesktopControlApproval>{};
    const PermissionsSettingsViewState none(s, false, nothingRuns);
    EXPECT_EQ(none.rows[2].caption, "To let a computer you approve use its keyboard and mouse on this display’s "
                                    "desktop. No computer is allowed yet: each one is asked first.");
    EXPECT_EQ(none.rows[3].symbolName, "folder");

    s.display->desktopControlComputers = std::vector<DesktopControlApproval>{studio, laptop};
    // The last argument says for which key a forget is running. It is true for the laptop only, so
    // only that row carries the busy mark below.
    const PermissionsSettingsViewState two(s, false, nothingRuns,
                                           [&](const PeerIdentityKey& key) { return key == laptop.computerKey; });
    EXPECT_EQ(symbols(two), (std::vector<std::string>{"point.3.connected.trianglepath.dotted", "network",
                                                      "accessibility", "desktopcomputer", "desktopcomputer", "folder",
                                                      "camera", "mic", "lock", "person.crop.circle.badge.minus"}));
    // Once computers are listed, the caption returns to its general text and drops the sentence
    // about none being allowed.
    EXPECT_EQ(two.rows[2].caption, PermissionsWording::displayAccessibilityCaption());
    EXPECT_EQ(two.rows[2].status, Row::Status(Row::Allowed{}));
    EXPECT_EQ(two.rows[3].title, "Studio");
    // The short fingerprint the files question shows for the same key.
    EXPECT_EQ(two.rows[3].caption, "Allowed to control the keyboard and mouse. Key fingerprint " +
                                       FilesApprovalPrompt::fingerprint(studio.computerKey.bytes) + ".");
    // Sixteen digits and three no-break spaces of two bytes each.
    EXPECT_EQ(FilesApprovalPrompt::fingerprint(studio.computerKey.bytes).size(), 22u);
    EXPECT_EQ(two.rows[3].status, Row::Status(Row::Forget{"Forget", studio, false}));
    EXPECT_EQ(two.rows[4].title, "Laptop");
    EXPECT_EQ(two.rows[4].status, Row::Status(Row::Forget{"Forget", laptop, true}));
}

// Runs the view model against the fake with both queues under the test's control. A test calls
// make before it touches the facade or the model.
class PermissionsSettingsViewModelTest : public ::testing::Test {
protected:
    // Settles before returning, so a test starts with the first snapshot delivered and no work
    // pending.
    void make(PermissionsSettingsSnapshot first = displayRole()) {
        facade = std::make_shared<PermissionsFacadeFake>(step.executor(), std::move(first));
        model = PermissionsSettingsViewModel::make(facade, {main, step.executor()});
        settle();
    }
    void settle() {
        // A facade call that ends on the step side may post to the main queue and the other way
        // round, so both are served until a whole round finds nothing.
        while (step.runReady() + main.pump() > 0) {
        }
    }
    // The model goes first and the queues are drained after it, so work it leaves behind still
    // runs while the executor, the queue and the facade exist.
    void TearDown() override {
        model.reset();
        settle();
    }

    // Declared before the facade and the model, which are built on them, and so destroyed after
    // both.
    StepExecutor step;
    ManualMainQueue main;
    std::shared_ptr<PermissionsFacadeFake> facade;
    std::shared_ptr<PermissionsSettingsViewModel> model;
};

TEST_F(PermissionsSettingsViewModelTest, RepairAsksFirstAndNeverRunsTwice) {
    auto shown = displayRole();
    shown.linkLocal = LinkLocalStatus{
        LinkLocalVerdict::missing({"eth0", "usb0"}, LinkLocalCause::ipv6Off({"eth0", "usb0"}, {"eth0"})), true, false,
        false};
    make(shown);
    // False means that no operation was started: for a repair, perform only raises the question.
    EXPECT_FALSE(model->perform(Intent::repairLinkLocal));
    EXPECT_TRUE(model->state().asksToRepair);
    settle();
    // Checked after settling, so a call merely queued by the question would show up here too.
    EXPECT_TRUE(facade->calls.empty());
    model->cancelRepair();
    EXPECT_FALSE(model->state().asksToRepair);

    model->perform(Intent::repairLinkLocal);
    // Closed before confirming, so the repair stays under way while the refusals below are tried.
    facade->gate.close();
    EXPECT_TRUE(model->confirmRepair());
    EXPECT_FALSE(model->state().asksToRepair);
    EXPECT_TRUE(model->state().running.contains(Intent::repairLinkLocal));
    // While the first repair waits at the gate, neither a new request nor a second confirmation
    // starts another.
    EXPECT_FALSE(model->perform(Intent::repairLinkLocal));
    EXPECT_FALSE(model->confirmRepair());
    facade->gate.open();
    settle();
    // A single entry shows that the cancelled question and the refused attempts never reached the
    // facade.
    EXPECT_EQ(facade->calls, Calls{"repairLinkLocalAddresses"});
    // The prompt names what changes: only the link the repair turns on.
    EXPECT_EQ(facade->prompts, std::vector<PrivilegedPrompt>{PrivilegedPrompt{
                                   "Orvane needs an administrator to turn IPv6 and its address generation back on for "
                                   "usb0."}});

    // A repair the facade reports as running counts as running.
    auto repairing = displayRole();
    // The model has no repair of its own at this point. The mark comes from the published snapshot
    // alone, and it must block a confirmation just as the model's own operation would.
    repairing.linkLocal.isRepairing = true;
    facade->published.setValue(repairing);
    settle();
    EXPECT_TRUE(model->state().running.contains(Intent::repairLinkLocal));
    model->perform(Intent::repairLinkLocal);
    EXPECT_FALSE(model->confirmRepair());
    settle();
    // The count is still the one call from the first half.
    EXPECT_EQ(facade->calls.size(), 1u);
}

TEST_F(PermissionsSettingsViewModelTest, AfterEachRepairTheRowSaysWhetherItHelpedAndWhyBesideItsButton) {
    // Builds a status for usb0 with IPv6 off, which NetworkManager does not keep, so only
    // canRepair decides here whether the button shows.
    const auto offered = [](bool didNotHelp, std::optional<LinkLocalRepairFailure> why, bool canRepair = true) {
        LinkLocalStatus status{LinkLocalVerdict::missing({"usb0"}, LinkLocalCause::ipv6Off({"usb0"})), canRepair, false,
                               didNotHelp, why};
        return status;
    };
    // The texts are written out here instead of being taken from the wording functions, so this
    // test also notices a change in the wording itself.
    const Row::Status button = Row::Attention{"Repair\u2026", Intent::repairLinkLocal};
    const std::string off = "IPv6 is turned off for usb0. Click Repair\u2026 to turn it back on.";
    const std::string notBack = "The repair didn\u2019t bring the link-local addresses back";
    struct Case {
        const char* name;
        LinkLocalStatus status;
        std::string caption;
        Row::Status shown;
    };
    // A failed repair puts its reason between two fixed parts. With no known reason the caption
    // reads notBack, a full stop and then off; with one, a colon and the reason stand between
    // them. A dismissed prompt does not count as a failed repair, so its status and caption equal
    // those from before any repair.
    const Case cases[] = {
        {"before any repair", offered(false, std::nullopt), off, button},
        {"repaired", LinkLocalStatus::initial(),
         "Direct connections by cable or Wi-Fi can use IPv6 link-local addresses.", Row::Met{"Ready"}},
        {"ran, and the address is still missing", offered(true, std::nullopt), notBack + ". " + off, button},
        {"the prompt dismissed", offered(false, std::nullopt), off, button},
        {"the right refused", offered(true, LinkLocalRepairFailure::notAuthorized),
         notBack + ": this account wasn\u2019t given the administrator\u2019s right. " + off, button},
        {"no authentication agent", offered(true, LinkLocalRepairFailure::noAuthenticationAgent),
         notBack + ": no authentication agent is running to ask for an administrator\u2019s password. " + off, button},
        {"the batch failed", offered(true, LinkLocalRepairFailure::failed),
         notBack + ": turning IPv6 back on failed, and the log says why. " + off, button},
        {"a copy others may change", offered(true, LinkLocalRepairFailure::damaged),
         notBack + ": this copy of Orvane can be changed by other users, so it asks for no administrator\u2019s right. " +
             off,
         button},
        // Without the button the caption sends the person to the network settings.
        {"not an administrator", offered(false, std::nullopt, false),
         "IPv6 is turned off for usb0. Turn it on in the network settings.", Row::AttentionNote{"Not ready"}},
    };
    // One model goes through all the cases in turn, so each also shows that the text and button of
    // the case before it are gone.
    make();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto shown = displayRole();
        shown.linkLocal = c.status;
        facade->published.setValue(shown);
        // The published value reaches the model through the queues; without this the row would
        // still show the previous case.
        settle();
        const auto& row = model->state().rows.at(1);
        EXPECT_EQ(row.symbolName, "network");
        EXPECT_EQ(row.caption, c.caption);
        EXPECT_EQ(row.status, c.shown);
    }
}

TEST_F(PermissionsSettingsViewModelTest, FileSharingSwitchFlipsAtOnceAndIsBusyUntilTheFacadeReturns) {
    make();
    facade->gate.close();
    EXPECT_TRUE(model->perform(Intent::shareFiles));
    // The facade still says off, yet the switch already shows on and offers the opposite intent.
    // The running intent is shareFiles while the row now carries stopSharingFiles, so the busy
    // mark cannot be looked up by the row's own intent alone.
    EXPECT_EQ(model->state().rows[3].status, Row::Status(Row::SwitchControl{true, Intent::stopSharingFiles, true}));
    EXPECT_TRUE(model->state().running.contains(Intent::shareFiles));
    // Refused because the first call is still held; the list of calls below accordingly has the
    // switch only once.
    EXPECT_FALSE(model->perform(Intent::shareFiles));
    EXPECT_TRUE(model->perform(Intent::requestCamera)) << "another intent may run meanwhile";
    facade->gate.open();
    settle();
    EXPECT_EQ(facade->calls, (Calls{"setSharesFiles(true)", "requestCamera"}));
    // The fake published no new snapshot, so when the operation ends the pending edit goes and the
    // facade's own value, off, shows again.
    EXPECT_EQ(model->state().rows[3].status, Row::Status(Row::SwitchControl{false, Intent::shareFiles, false}))
        << "the facade did not switch it on";
}

TEST_F(PermissionsSettingsViewModelTest, ForgetIsBusyUntilTheFacadeReturnsAndRunsOncePerComputer) {
    const DesktopControlApproval studio{PeerIdentityKey{std::vector<std::uint8_t>(32, 7)}, "Studio"};
    const DesktopControlApproval laptop{PeerIdentityKey{std::vector<std::uint8_t>(32, 9)}, "Laptop"};
    auto shown = displayRole();
    shown.display->desktopControlComputers = std::vector<DesktopControlApproval>{studio, laptop};
    make(shown);
    // Holds both forget calls, so their busy marks can be seen apart from each other.
    facade->gate.close();
    EXPECT_TRUE(model->forgetDesktopControlComputer(studio));
    EXPECT_EQ(model->state().rows[3].status, Row::Status(Row::Forget{"Forget", studio, true}));
    EXPECT_EQ(model->state().rows[4].status, Row::Status(Row::Forget{"Forget", laptop, false}));
    // The limit goes by computer and not by intent: a second forget for the studio is refused
    // while one for the laptop may start beside it.
    EXPECT_FALSE(model->forgetDesktopControlComputer(studio)) << "one at a time per computer";
    EXPECT_TRUE(model->forgetDesktopControlComputer(laptop));
    facade->gate.open();
    settle();
    // Two keys in the order of the clicks; the refused one for the studio left no third.
    EXPECT_EQ(facade->forgotten, (std::vector<PeerIdentityKey>{studio.computerKey, laptop.computerKey}));
    // The row is still there because the fake does not publish a shorter list. Only the busy mark
    // ends with the call.
    EXPECT_EQ(model->state().rows[3].status, Row::Status(Row::Forget{"Forget", studio, false}));
}

TEST_F(PermissionsSettingsViewModelTest, ButtonsReachTheirFacadeCalls) {
    make();
    // Repairing is left out because its perform only asks. The snapshot is a display's, yet
    // requestScreenRecording and relaunch go through: perform does not check whether the current
    // rows offer the intent.
    for (const auto intent : {Intent::requestScreenRecording, Intent::requestAccessibility,
                              Intent::openLocalNetworkSettings, Intent::turnOffDiskEncryption, Intent::openUsersAndGroups,
                              Intent::relaunch, Intent::requestDesktopControl, Intent::stopSharingFiles,
                              Intent::openCameraSettings, Intent::requestMicrophone, Intent::openMicrophoneSettings}) {
        model->perform(intent);
    }
    model->appeared();
    model->disappeared();
    settle();
    // Builds the same text the fake records, taking the number from the enum so that reordering
    // the panes does not break the test.
    auto pane = [](SystemSettingsPane p) { return "openSystemSettings(" + std::to_string(static_cast<int>(p)) + ")"; };
    // The calls arrive in the order of the loop, one for each intent. turnOffDiskEncryption
    // changes nothing itself; like openUsersAndGroups it just opens a settings pane.
    EXPECT_EQ(facade->calls,
              (Calls{"requestScreenRecording", "requestAccessibility", pane(SystemSettingsPane::localNetworkPrivacy),
                     pane(SystemSettingsPane::diskEncryption), pane(SystemSettingsPane::usersAndGroups), "relaunchApp",
                     "requestDesktopControl", "setSharesFiles(false)", pane(SystemSettingsPane::cameraPrivacy),
                     "requestMicrophone", pane(SystemSettingsPane::microphonePrivacy)}));
    // Appearing and disappearing are counted apart from the calls, so they do not show up in the
    // list above.
    EXPECT_EQ(facade->appearances, 1);
    EXPECT_EQ(facade->disappearances, 1);
}

} // namespace
} // namespace ov::presentation::permissions_view_model_test
