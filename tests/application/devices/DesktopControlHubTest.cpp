#include "application/devices/DesktopControlHub.h"

#include "application/devices/DesktopControlBoard.h"
#include "core/concurrency/Broadcast.h"
#include "core/concurrency/StepExecutor.h"
#include "core/concurrency/VirtualClock.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "ports/testing/FakeDesktopControl.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ov::desktop_control_hub_test {
namespace {

using testing::FakeDesktopControlApprovalStore;
using testing::FakeDesktopInputPoster;
using testing::FakeInputPostingPermission;
using Status = DesktopControlStatus;

/// A stage with separate windows: every computer shows its picture full screen unless the test
/// says otherwise.
class ControlBoardDouble final : public DesktopControlBoard {
public:
    void placeForControl(InstallationID computer) override {
        ++placings;
        if (placements[computer] == StagePlacement::pictureInPicture || !showsPicture) {
            return;
        }
        placedForControl = computer;
        setPlacement(computer, StagePlacement::pictureInPicture);
    }
    void endControl(InstallationID computer, bool keepingPicture) override {
        asker.reset();
        if (placedForControl == computer) {
            placedForControl.reset();
            if (!keepingPicture) {
                setPlacement(computer, StagePlacement::fullScreen);
            }
        }
    }
    void askForDesktopControl(std::optional<DesktopControlAsk> ask) override { asker = std::move(ask); }
    std::optional<StagePlacement> placement(InstallationID computer) const override {
        const auto found = placements.find(computer);
        if (found == placements.end()) {
            return std::nullopt;
        }
        return found->second;
    }
    AsyncQueue<Placements> placementUpdates() override { return updates.makeStream(); }

    void setPlacement(InstallationID computer, StagePlacement placement) {
        placements[computer] = placement;
        updates.publish(placements);
    }

    bool showsPicture = true;
    Placements placements;
    std::optional<InstallationID> placedForControl;
    std::optional<DesktopControlAsk> asker;
    /// How often a claim was about to be made (each a change of the stage on the main thread).
    int placings = 0;
    Broadcast<Placements> updates = Broadcast<Placements>::withLatest({}, StreamBuffering::unbounded());
};

struct ControlComputer {
    InstallationID id = InstallationID::random();
    ConnectionID connection = ConnectionID::random();
    PeerIdentityKey key{std::vector<std::uint8_t>(32, 7)};
    /// The key its session says a files connection proved; by default the stated one.
    std::optional<PeerIdentityKey> proven = key;
    std::vector<Status> told;
};

class DesktopControlHubTest : public ::testing::Test {
protected:
    void SetUp() override {
        board->setPlacement(first.id, StagePlacement::fullScreen);
        board->setPlacement(second.id, StagePlacement::fullScreen);
        second.key = PeerIdentityKey{std::vector<std::uint8_t>(32, 9)};
        second.proven = second.key;
        hub->start();
        step.runReady();
    }

    // Stopped and drained, as the registry does, so no task outlives the test.
    void TearDown() override {
        hub->stop();
        step.runReady();
    }

    /// A request to start comes a pace after the last claim, as a person's would (the pace has tests
    /// of its own); a stop at once.
    void ask(bool active, ControlComputer& computer, bool namesKey = true, bool isLocked = false,
             std::optional<ConnectionID> on = std::nullopt) {
        if (active) {
            clock->advance(DesktopControlHub::claimPace);
        }
        askAtOnce(active, computer, namesKey, isLocked, on);
    }
    void askAtOnce(bool active, ControlComputer& computer, bool namesKey = true, bool isLocked = false,
                   std::optional<ConnectionID> on = std::nullopt) {
        // Made outside the coroutine: gcc 12 destroys a conditional's temporary twice inside one.
        std::optional<PeerIdentityKey> stated;
        if (namesKey) {
            stated = computer.key;
        }
        const ConnectionID connection = on.value_or(computer.connection);
        DesktopControlHub::Tell tell = [&computer](Status status) { computer.told.push_back(status); };
        auto task = spawnTask(step.executor(), [&]() -> asio::awaitable<void> {
            co_await hub->request(active, computer.id, "Studio", connection, stated, computer.proven, isLocked, tell);
        });
        step.runReady();
    }
    /// The user's answer to the question the stage shows now (or to the claim named).
    void answer(bool allows, std::optional<std::int64_t> claim = std::nullopt) {
        const std::int64_t asked = claim.value_or(board->asker ? board->asker->claim : 0);
        auto task = spawnTask(step.executor(),
                              [&]() -> asio::awaitable<void> { co_await hub->answerPermission(asked, allows); });
        step.runReady();
    }
    std::optional<std::string> askerName() const {
        return board->asker ? std::optional<std::string>(board->asker->name) : std::nullopt;
    }
    void approve(const ControlComputer& computer) {
        std::vector<DesktopControlApproval> list;
        list.push_back(DesktopControlApproval{computer.key, "Studio"});
        auto task = spawnTask(step.executor(), [&]() -> asio::awaitable<void> { co_await approvals->setApprovals(list); });
        step.runReady();
    }
    void forget(const ControlComputer& computer) {
        auto task = spawnTask(step.executor(), [&]() -> asio::awaitable<void> { co_await hub->forget(computer.key); });
        step.runReady();
    }
    void forgetAll() {
        auto task = spawnTask(step.executor(), [&]() -> asio::awaitable<void> { co_await hub->forgetAll(); });
        step.runReady();
    }
    std::vector<DesktopControlApproval> listed() {
        std::vector<DesktopControlApproval> list;
        auto task =
            spawnTask(step.executor(), [&]() -> asio::awaitable<void> { list = co_await hub->approvedComputers(); });
        step.runReady();
        return list;
    }
    /// Asked, allowed on the question and in control, as the user gives it.
    void allowOnTheQuestion(ControlComputer& computer) {
        permission->set(AccessibilityPermission::granted);
        ask(true, computer);
        ASSERT_EQ(computer.told.back(), Status::needsPermission());
        answer(true);
        clock->advance(DesktopControlHub::waitingCheck);
        ASSERT_EQ(computer.told.back(), Status::active());
    }
    void type(const ControlComputer& computer, std::optional<ConnectionID> on = std::nullopt) {
        hub->post({DesktopInputEvent(DesktopInputEvent::KeyDown{KeyUsage(4), KeyModifiers()})}, computer.id,
                  on.value_or(computer.connection));
        step.runReady();
    }

    StepExecutor step;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(step);
    std::shared_ptr<FakeDesktopInputPoster> poster = std::make_shared<FakeDesktopInputPoster>();
    std::shared_ptr<FakeInputPostingPermission> permission = std::make_shared<FakeInputPostingPermission>();
    std::shared_ptr<FakeDesktopControlApprovalStore> approvals = std::make_shared<FakeDesktopControlApprovalStore>();
    std::shared_ptr<ControlBoardDouble> board = std::make_shared<ControlBoardDouble>();
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
    std::shared_ptr<DesktopControlHub> hub =
        DesktopControlHub::make(step.executor(), poster, permission, approvals, board, clock, log);
    ControlComputer first;
    ControlComputer second;
};

// A computer the person approves to control the desktop is told on as the person's: by the yes on
// the question, or by an earlier approval of the key it proved; one declined, or whose approval
// stands for an unproven key only, is not.
TEST_F(DesktopControlHubTest, TheComputersThePersonApprovesAreToldAsThePersons) {
    struct Case {
        const char* name;
        bool approvedEarlier;
        bool proves;
        std::optional<bool> answers;
        bool told;
    };
    // In this order: a yes is remembered for the key, which every computer here names.
    const std::vector<Case> cases{
        {"no on the question", false, true, false, false},
        {"yes on the question", false, true, true, true},
        {"approved earlier, key only stated", true, false, std::nullopt, false},
        {"approved earlier, key proven", true, true, std::nullopt, true},
    };
    permission->set(AccessibilityPermission::granted);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto told = hub->personApprovals();
        ControlComputer computer;
        if (!c.proves) {
            computer.proven.reset();
        }
        if (c.approvedEarlier) {
            approve(computer);
        }
        ask(true, computer);
        if (c.answers) {
            answer(*c.answers);
        }
        EXPECT_EQ(told.bufferedCount(), c.told ? 1U : 0U);
        ask(false, computer);
    }
}

TEST_F(DesktopControlHubTest, AComputerThatNamesNoKeyNeverControlsTheDesktopAndNobodyIsAsked) {
    permission->set(AccessibilityPermission::granted);
    approve(first);
    ask(true, first, false);
    // Not `declined`: nobody was asked.
    EXPECT_EQ(first.told, std::vector<Status>{Status::off()});
    EXPECT_FALSE(board->asker);
    EXPECT_EQ(board->placement(first.id), StagePlacement::fullScreen);
    EXPECT_EQ(log->messages(LogCategory::displaySession),
              std::vector<std::string>{"desktop control of " + first.id.uuidString() +
                                       " refused: it named no identity key to approve"});
    type(first);
    EXPECT_TRUE(poster->posted().empty());
}

TEST_F(DesktopControlHubTest, AnUnapprovedComputerWaitsForTheUserWhoseApprovalIsRemembered) {
    permission->set(AccessibilityPermission::granted);
    ask(true, first);
    EXPECT_EQ(first.told.back(), Status::needsPermission());
    EXPECT_EQ(askerName(), "Studio");
    EXPECT_EQ(board->placement(first.id), StagePlacement::pictureInPicture);
    type(first);
    EXPECT_TRUE(poster->posted().empty());

    answer(true);
    ASSERT_EQ(approvals->stored().size(), 1u);
    EXPECT_EQ(approvals->stored()[0].computerKey, first.key);
    clock->advance(DesktopControlHub::waitingCheck);
    EXPECT_EQ(first.told.back(), Status::active());
    EXPECT_EQ(askerName(), std::nullopt);
    type(first);
    EXPECT_EQ(poster->posted().size(), 1u);

    // Approved once, approved for good: the next claim starts at once.
    ask(false, first);
    ask(true, first);
    EXPECT_EQ(first.told.back(), Status::active());
}

TEST_F(DesktopControlHubTest, AnEarlierApprovalCountsOnlyForAKeyTheComputerProved) {
    const PeerIdentityKey other{std::vector<std::uint8_t>(32, 3)};
    struct Case {
        const char* what;
        bool approvedEarlier;
        std::optional<PeerIdentityKey> proven;
        /// What the hub tells the computer at once.
        Status told;
        /// The line after "desktop control of <computer> ".
        std::string said;
        /// The approvals kept once the user said yes (when asked).
        std::size_t keptAfterYes;
    };
    const std::string earlier = ": approved earlier (key proven on its files connection)";
    const std::string stated = ", and asks: its key is stated, not proven";
    const Case cases[] = {
        // Anyone may state an approved computer's public key: it is in greetings and files offers.
        {"an approved key, only stated", true, std::nullopt, Status::needsPermission(),
         "waits for the user's approval" + stated, 1},
        {"an approved key, proven", true, first.key, Status::active(), "starts" + earlier, 1},
        {"a key never approved, proven", false, first.key, Status::needsPermission(),
         "waits for the user's approval", 1},
        {"a key never approved, only stated", false, std::nullopt, Status::needsPermission(),
         "waits for the user's approval" + stated, 0},
        {"an approved key stated, another proven", true, other, Status::needsPermission(),
         "waits for the user's approval" + stated, 1},
    };
    permission->set(AccessibilityPermission::granted);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto computer = ControlComputer{};
        computer.proven = c.proven;
        board->setPlacement(computer.id, StagePlacement::fullScreen);
        if (c.approvedEarlier) {
            approve(computer);
        } else {
            auto task = spawnTask(step.executor(), [&]() -> asio::awaitable<void> { co_await approvals->setApprovals({}); });
            step.runReady();
        }
        log->clear();
        const auto postedBefore = poster->posted().size();
        ask(true, computer);
        ASSERT_EQ(computer.told, std::vector<Status>{c.told});
        EXPECT_EQ(log->messages(LogCategory::displaySession),
                  std::vector<std::string>{"desktop control of " + computer.id.uuidString() + " " + c.said});
        type(computer);
        EXPECT_EQ(poster->posted().size() - postedBefore, c.told == Status::active() ? 1U : 0U);
        if (c.told != Status::active()) {
            EXPECT_EQ(askerName(), "Studio");
            // The question's yes gives control this time, and is kept only for a proven key.
            answer(true);
            clock->advance(DesktopControlHub::waitingCheck);
            EXPECT_EQ(computer.told.back(), Status::active());
            ASSERT_EQ(approvals->stored().size(), c.keptAfterYes);
            if (c.proven == computer.key) {
                EXPECT_EQ(approvals->stored().back().computerKey, computer.key);
            }
        }
        EXPECT_EQ(askerName(), std::nullopt);
        // Asked again next time, unless the key was proven and approved.
        ask(false, computer);
        ask(true, computer);
        EXPECT_EQ(computer.told.back(), c.proven == computer.key ? Status::active() : Status::needsPermission());
        ask(false, computer);
    }
}

TEST_F(DesktopControlHubTest, AKeyProvenWhileTheQuestionIsOpenLeavesTheQuestionAsked) {
    permission->set(AccessibilityPermission::granted);
    approve(first);
    first.proven.reset();
    ask(true, first);
    ASSERT_EQ(first.told.back(), Status::needsPermission());
    // Its files connection proves the key now, and the computer asks again: the open question
    // stays, and nothing answers it for the user.
    first.proven = first.key;
    ask(true, first);
    clock->advance(TimeSpan::seconds(3));
    EXPECT_EQ(first.told.back(), Status::needsPermission());
    EXPECT_EQ(askerName(), "Studio");
    type(first);
    EXPECT_TRUE(poster->posted().empty());
}

TEST_F(DesktopControlHubTest, AWaitingClaimEndsDeclinedAfterTwoMinutesOrOnRefusal) {
    approve(first);
    ask(true, first);
    EXPECT_EQ(first.told.back(), Status::needsPermission());
    clock->advance(TimeSpan::seconds(119));
    EXPECT_EQ(first.told.back(), Status::needsPermission());
    clock->advance(TimeSpan::seconds(1));
    EXPECT_EQ(first.told.back(), Status::off(DesktopControlEnd::declined));
    EXPECT_EQ(board->placement(first.id), StagePlacement::fullScreen);

    ask(true, first);
    answer(false);
    EXPECT_EQ(first.told.back(), Status::off(DesktopControlEnd::declined));
    EXPECT_EQ(permission->requests(), 0);
}

TEST_F(DesktopControlHubTest, OneComputerAtATimeAndOthersMustAskAgain) {
    permission->set(AccessibilityPermission::granted);
    approve(first);
    ask(true, first);
    ask(true, second);
    EXPECT_EQ(second.told, std::vector<Status>{Status::heldByOther()});

    // Asking again on a new connection changes nothing: input from it is dropped.
    const auto newer = ConnectionID::random();
    ask(true, first, true, false, newer);
    EXPECT_EQ(first.told.back(), Status::active());
    type(first, newer);
    type(first);
    hub->release(first.id, newer);
    step.runReady();
    EXPECT_EQ(first.told.back(), Status::active());

    hub->release(first.id, first.connection);
    step.runReady();
    EXPECT_EQ(first.told.back(), Status::off());
    EXPECT_EQ(second.told.back(), Status::off());
    EXPECT_EQ(poster->releases(), 1);
    EXPECT_TRUE(log->contains("ended (off): 1 events posted, 1 dropped"));
}

TEST_F(DesktopControlHubTest, FullScreenLockAndLostPermissionEndControl) {
    permission->set(AccessibilityPermission::granted);
    approve(first);

    ask(true, first);
    board->setPlacement(first.id, StagePlacement::fullScreen);
    step.runReady();
    EXPECT_EQ(first.told.back(), Status::off(DesktopControlEnd::backToFullScreen));

    ask(true, first);
    hub->locked(first.id);
    step.runReady();
    EXPECT_EQ(first.told.back(), Status::locked());
    EXPECT_EQ(board->placement(first.id), StagePlacement::pictureInPicture);  // kept
    EXPECT_EQ(board->placedForControl, std::nullopt);

    // Already in picture in picture before the claim: left there when control ends.
    ask(true, first);
    permission->set(AccessibilityPermission::notGranted);
    clock->advance(DesktopControlHub::activeCheck);
    EXPECT_EQ(first.told.back(), Status::off(DesktopControlEnd::lostPermission));
    EXPECT_EQ(board->placement(first.id), StagePlacement::pictureInPicture);
}

TEST_F(DesktopControlHubTest, TheLogNamesWhatThisDesktopWaitsForNeverTheOtherSystemsGrant) {
    allowOnTheQuestion(first);
    EXPECT_TRUE(log->contains("desktop control of " + first.id.uuidString() + " starts after the user's approval"));
    ask(false, first);

    // Approved, but input cannot be posted here (no XTest): the claim waits for that.
    permission->set(AccessibilityPermission::notGranted);
    log->clear();
    ask(true, first);
    EXPECT_EQ(log->messages(LogCategory::displaySession),
              std::vector<std::string>{"desktop control of " + first.id.uuidString() +
                                       " waits until input can be posted on this desktop (XTest): approved earlier "
                                       "(key proven on its files connection)"});
    permission->set(AccessibilityPermission::granted);
    clock->advance(DesktopControlHub::waitingCheck);
    EXPECT_EQ(first.told.back(), Status::active());
    EXPECT_TRUE(log->contains(" starts now that input can be posted on this desktop (XTest)"));
    for (const auto& line : log->messages(LogCategory::displaySession)) {
        EXPECT_EQ(line.find("Accessibility"), std::string::npos) << line;
    }
}

TEST_F(DesktopControlHubTest, AForgottenComputerLosesControlAtOnceAndIsAskedAgain) {
    allowOnTheQuestion(first);
    ASSERT_EQ(listed(), (std::vector<DesktopControlApproval>{{first.key, "Studio"}}));
    type(first);
    ASSERT_EQ(poster->posted().size(), 1u);

    log->clear();
    forget(first);
    // Released before it is told, and told that the user took the yes back.
    EXPECT_EQ(poster->releases(), 1);
    EXPECT_EQ(first.told.back(), Status::off(DesktopControlEnd::declined));
    EXPECT_EQ(board->placement(first.id), StagePlacement::fullScreen);
    EXPECT_TRUE(approvals->stored().empty());
    EXPECT_TRUE(listed().empty());
    EXPECT_EQ(
        log->messages(LogCategory::displaySession),
        (std::vector<std::string>{
            "the user forgot \"Studio\": it is no longer allowed to control this computer",
            "desktop control of " + first.id.uuidString() + " loses its approval (the user forgot it), so it ends now",
            "desktop control of " + first.id.uuidString() + " ended (off(declined)): 1 events posted, 0 dropped"}));
    type(first);
    EXPECT_EQ(poster->posted().size(), 1u) << "its input no longer reaches the desktop";

    // Its next request is a question again, even with its key proven.
    ask(true, first);
    EXPECT_EQ(first.told.back(), Status::needsPermission());
    EXPECT_EQ(askerName(), "Studio");
    type(first);
    EXPECT_EQ(poster->posted().size(), 1u);
}

TEST_F(DesktopControlHubTest, ForgettingAnotherComputerOrOneStillAskedChangesNoClaim) {
    permission->set(AccessibilityPermission::granted);
    approve(second);
    allowOnTheQuestion(first);
    forget(second);
    EXPECT_EQ(first.told.back(), Status::active());
    EXPECT_EQ(listed(), (std::vector<DesktopControlApproval>{{first.key, "Studio"}}));
    ask(false, first);

    // A claim the question still waits on holds no approval: the question stays to be answered.
    forget(first);
    ask(true, first);
    forget(first);
    EXPECT_EQ(first.told.back(), Status::needsPermission());
    EXPECT_EQ(askerName(), "Studio");
    EXPECT_EQ(poster->releases(), 1) << "only the earlier end released input";
}

TEST_F(DesktopControlHubTest, ForgettingEveryComputerEndsTheControlHeldOnAnApproval) {
    permission->set(AccessibilityPermission::granted);
    approve(second);
    allowOnTheQuestion(first);
    ASSERT_EQ(approvals->stored().size(), 2u);
    log->clear();
    forgetAll();
    EXPECT_TRUE(approvals->stored().empty());
    EXPECT_EQ(first.told.back(), Status::off(DesktopControlEnd::declined));
    EXPECT_EQ(poster->releases(), 1);
    EXPECT_TRUE(log->contains("a reset of every setting forgot 2 computers allowed to control this computer"));
    EXPECT_TRUE(log->contains("loses its approval (every setting was reset), so it ends now"));
    ask(true, first);
    EXPECT_EQ(first.told.back(), Status::needsPermission());
}

TEST_F(DesktopControlHubTest, ALockedScreenOrNoPictureMakesNoClaim) {
    permission->set(AccessibilityPermission::granted);
    approve(first);
    ask(true, first, true, true);
    EXPECT_EQ(first.told, std::vector<Status>{Status::locked()});
    board->showsPicture = false;
    ask(true, first);
    EXPECT_EQ(first.told.back(), Status::off());
    ask(true, second);
    EXPECT_EQ(second.told.back(), Status::off());  // no claim was held
}

TEST_F(DesktopControlHubTest, AYesReachesOnlyTheClaimItsQuestionShowed) {
    // Two computers of the same name, each with its own proven key.
    permission->set(AccessibilityPermission::granted);
    ask(true, first);
    ASSERT_TRUE(board->asker);
    const DesktopControlAsk shownFirst = *board->asker;
    EXPECT_EQ(shownFirst.name, "Studio");
    EXPECT_EQ(shownFirst.key, first.key.bytes);
    EXPECT_TRUE(shownFirst.isKeyProven);

    // The first withdraws and the second asks a tenth of a second later.
    ask(false, first);
    clock->advance(TimeSpan::milliseconds(100));
    askAtOnce(true, second);
    clock->advance(DesktopControlHub::claimPace);
    ASSERT_EQ(second.told.back(), Status::needsPermission());
    ASSERT_TRUE(board->asker);
    const DesktopControlAsk shownSecond = *board->asker;
    EXPECT_EQ(shownSecond.name, "Studio");
    EXPECT_NE(shownSecond.claim, shownFirst.claim) << "another claim is another question";
    EXPECT_EQ(shownSecond.key, second.key.bytes);

    // The yes the user gave to the first question grants the second computer nothing.
    log->clear();
    answer(true, shownFirst.claim);
    clock->advance(DesktopControlHub::waitingCheck);
    EXPECT_EQ(second.told.back(), Status::needsPermission());
    EXPECT_TRUE(approvals->stored().empty());
    EXPECT_EQ(board->asker, shownSecond);
    type(second);
    EXPECT_TRUE(poster->posted().empty());
    EXPECT_EQ(log->messages(LogCategory::displaySession),
              std::vector<std::string>{"the user's yes to desktop-control question " +
                                       std::to_string(shownFirst.claim) +
                                       " came after that claim ended: it changes nothing"});

    // A no to it takes nothing from the second either; the yes to its own question gives control.
    answer(false, shownFirst.claim);
    EXPECT_EQ(second.told.back(), Status::needsPermission());
    answer(true, shownSecond.claim);
    clock->advance(DesktopControlHub::waitingCheck);
    EXPECT_EQ(second.told.back(), Status::active());
    EXPECT_EQ(approvals->stored(), (std::vector<DesktopControlApproval>{{second.key, "Studio"}}));

    // A key only stated is shown as such.
    ask(false, second);
    first.proven.reset();
    ask(true, first);
    ASSERT_TRUE(board->asker);
    EXPECT_FALSE(board->asker->isKeyProven);
}

TEST_F(DesktopControlHubTest, AsksAndStopsHoweverFastMakeAtMostOneClaimAPace) {
    permission->set(AccessibilityPermission::granted);
    approve(first);
    ask(true, first);
    ASSERT_EQ(first.told.back(), Status::active());
    ASSERT_EQ(board->placings, 1);
    // Ten thousand asks and stops in a second: each is answered, the stage changes no more.
    for (int i = 0; i < 10'000; ++i) {
        askAtOnce(false, first);
        askAtOnce(true, first);
    }
    askAtOnce(false, first);
    EXPECT_EQ(board->placings, 1);
    EXPECT_EQ(first.told.size(), 1U + 10'000U + 1U) << "every stop is answered, every ask after the first held";
    EXPECT_EQ(first.told.back(), Status::off());
    // With the pace over nothing is left to take up: the last word was a stop.
    clock->advance(DesktopControlHub::claimPace);
    EXPECT_EQ(board->placings, 1);

    // Over five seconds of asking and stopping, a claim a pace at most.
    for (int tick = 0; tick < 50; ++tick) {
        for (int i = 0; i < 100; ++i) {
            askAtOnce(true, first);
            askAtOnce(false, first);
        }
        clock->advance(TimeSpan::milliseconds(100));
    }
    EXPECT_EQ(board->placings, 1 + 5);
    // An ask held for the pace is taken up once it is over, and a stop takes it back.
    askAtOnce(true, first);
    ASSERT_EQ(first.told.back(), Status::active());
    askAtOnce(false, first);
    askAtOnce(true, first);
    const auto told = first.told.size();
    clock->advance(DesktopControlHub::claimPace);
    ASSERT_EQ(first.told.size(), told + 1);
    EXPECT_EQ(first.told.back(), Status::active());
    askAtOnce(false, first);
    askAtOnce(true, first);
    askAtOnce(false, first);
    clock->advance(DesktopControlHub::claimPace);
    EXPECT_EQ(first.told.back(), Status::off());
    EXPECT_EQ(askerName(), std::nullopt);
}

TEST_F(DesktopControlHubTest, TheEndCountsWhatThePosterTookAndWhatItRefused) {
    permission->set(AccessibilityPermission::granted);
    approve(first);
    ask(true, first);
    poster->takesAtMost(3);
    for (int i = 0; i < 5; ++i) {
        type(first);
    }
    ask(false, first);
    EXPECT_TRUE(log->contains("ended (cancelled by the Computer): 3 events posted, 2 dropped"));
}

} // namespace
} // namespace ov::desktop_control_hub_test
