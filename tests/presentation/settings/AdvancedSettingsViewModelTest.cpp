/*
 * Exercises the advanced settings model through a fake facade, fake export dialogs and two
 * hand-run queues. An accepted edit shows in the model's state at once and marks its intent busy;
 * the facade receives it when the queues run, and its published snapshot takes over once the call
 * has returned. A false answer means that nothing was started, so tests compare the answers with
 * the list of facade calls. Closing the gate holds calls in progress and makes the state in
 * between visible.
 */
#include "presentation/settings/AdvancedSettingsViewModel.h"

#include "AdvancedSnapshotBuilders.h"
#include "SettingsFacadeFakes.h"
#include "core/concurrency/StepExecutor.h"
#include "text/AdvancedWording.h"

#include <gtest/gtest.h>

namespace ov::presentation::advanced_view_model_test {
namespace {

using namespace testing;
using Intent = AdvancedSettingsIntent;
using Calls = std::vector<std::string>;
using Path = std::filesystem::path;

class AdvancedSettingsViewModelTest : public ::testing::Test {
protected:
    void make(AdvancedSettingsSnapshot first) {
        facade = std::make_shared<AdvancedFacadeFake>(step.executor(), std::move(first));
        // The dialogs open nothing. They record what they were asked and keep the callbacks, so a
        // test answers or dismisses at the moment it chooses, even after the model is gone.
        DiagnosticsExportDialogs dialogs{[this](std::function<void(std::optional<Path>)> answer) {
                                             ++questions;
                                             answerDestination = std::move(answer);
                                         },
                                         [this](const Path& at, DiagnosticsWriteProblem problem,
                                                std::function<void()> dismissed) {
                                             reports.push_back(at);
                                             problems.push_back(problem);
                                             dismissReport = std::move(dismissed);
                                         },
                                         [this](const Path& folder, std::function<void()> dismissed) {
                                             unshownLogs.push_back(folder);
                                             dismissReport = std::move(dismissed);
                                         }};
        model = AdvancedSettingsViewModel::make(facade, dialogs, {main, step.executor()});
        settle();
    }
    void settle() {
        // Runs both queues until a pass finds neither with work, as an answer from one may start
        // work on the other.
        while (step.runReady() + main.pump() > 0) {
        }
    }
    void publish(AdvancedSettingsSnapshot snapshot) {
        facade->published.setValue(std::move(snapshot));
        settle();
    }
    void TearDown() override {
        // The model goes first, while the queues and the fake it uses still exist; settling then
        // runs any work left over.
        model.reset();
        settle();
    }

    StepExecutor step;
    ManualMainQueue main;
    std::shared_ptr<AdvancedFacadeFake> facade;
    std::shared_ptr<AdvancedSettingsViewModel> model;
    int questions = 0;
    std::function<void(std::optional<Path>)> answerDestination;
    std::vector<Path> reports;
    std::vector<DiagnosticsWriteProblem> problems;
    std::vector<Path> unshownLogs;
    std::function<void()> dismissReport;
};

TEST_F(AdvancedSettingsViewModelTest, DisplayRoleRefusesThePerDisplayIntents) {
    // These setters must refuse in this role; the empty call list after settling shows that
    // nothing was queued behind a false answer.
    make(displayRoleAdvanced());
    EXPECT_FALSE(model->setEncoder(EncoderPreference::hevc));
    EXPECT_FALSE(model->setColour(ColourMode::full));
    EXPECT_FALSE(model->setFrameRateCap(FrameRateCap::thirty));
    EXPECT_FALSE(model->setBitRateAutomatic(false));
    EXPECT_FALSE(model->setBitRateMegabits(50));
    EXPECT_FALSE(model->setLowLatencyMode(false));
    EXPECT_FALSE(model->setKeepsMotionSmooth(true));
    EXPECT_FALSE(model->setPreferredLink(PreferredLinkClass::wifi));
    EXPECT_FALSE(model->setRemembersArrangement(false));
    EXPECT_FALSE(model->forgetRememberedArrangement());
    EXPECT_FALSE(model->setShowsMenuStatistics(true));
    model->requestForgetTrustedDisplays();
    // This request gives no answer, so its refusal shows as the question staying hidden.
    EXPECT_FALSE(model->state().isConfirmingForgetTrusted);
    settle();
    EXPECT_TRUE(facade->calls.empty());

    EXPECT_TRUE(model->resetToDefaults());
    EXPECT_TRUE(model->setStageLayout(StageLayout::sideBySide));
    // The comparison is with the shown value, which already holds the edit just made although the
    // facade has not run yet.
    EXPECT_FALSE(model->setStageLayout(StageLayout::sideBySide)) << "already shown";
    model->setEncryptsConnections(true);
    model->setShowsStatisticsOverlay(true);
    model->setLogVerbosity(LogVerbosity::debug);
    model->revealLogs();
    EXPECT_TRUE(model->state().encryption.isOn);
    EXPECT_EQ(model->state().stageLayout, StageLayout::sideBySide);
    settle();
    EXPECT_EQ(facade->calls, (Calls{"resetToDefaults(none)", "setStageLayout(1)", "setEncryptsConnections(true)",
                                    "setShowsStatisticsOverlay(true)", "setLogVerbosity(2)", "revealLogs"}));
    // The calls returned without a snapshot that carries the change, so the edit is dropped and
    // the old value is back.
    EXPECT_FALSE(model->state().encryption.isOn) << "the facade's snapshot shows again";
}

TEST_F(AdvancedSettingsViewModelTest, PortEntriesShowTheHintOrRunAChange) {
    auto s = displayRoleAdvanced();
    s.port.listeningPort = ListeningPortChoice::fixed(*ListeningPort::fromNumber(5900));
    make(s);
    EXPECT_FALSE(model->commitListeningPort("80"));
    EXPECT_EQ(model->state().port.problem, AdvancedWording::portRangeHint());
    // False alone does not tell a bad entry from an unchanged one. Here the spaces are ignored,
    // the number equals the current 5900, and the earlier hint is cleared.
    EXPECT_FALSE(model->commitListeningPort(" 5900 ")) << "the current port: nothing to change";
    EXPECT_FALSE(model->state().port.problem);
    EXPECT_FALSE(model->commitListeningPort("+5901"));
    EXPECT_TRUE(model->state().port.problem);
    facade->gate.close();
    // Empty text means automatic, a real change from the fixed 5900, so it clears the hint and
    // shows at once while the call is held.
    EXPECT_TRUE(model->commitListeningPort(""));
    EXPECT_FALSE(model->state().port.problem);
    EXPECT_EQ(model->state().port.fixedPort, ListeningPortChoice::automatic());
    EXPECT_TRUE(model->state().isBusy(Intent::listeningPort));
    facade->gate.open();
    settle();
    EXPECT_EQ(facade->calls, Calls{"setListeningPort(automatic)"});
    EXPECT_FALSE(model->state().isBusy(Intent::listeningPort));
}

TEST_F(AdvancedSettingsViewModelTest, ComputerRoleHasNoPortAndNoStageLayout) {
    make(computerRoleAdvanced({advancedDisplay(1, "Desk")}));
    // The same text that brings up the hint in the display role is ignored here, since this role
    // has no port.
    EXPECT_FALSE(model->commitListeningPort("80"));
    EXPECT_FALSE(model->state().port.problem) << "left unchanged";
    EXPECT_FALSE(model->setStageLayout(StageLayout::sideBySide));
    model->requestForgetTrustedDisplays();
    EXPECT_TRUE(model->state().isConfirmingForgetTrusted);
    model->confirmForgetTrustedDisplays();
    EXPECT_FALSE(model->state().isConfirmingForgetTrusted);
    settle();
    EXPECT_EQ(facade->calls, Calls{"forgetTrustedDisplays"});
}

TEST_F(AdvancedSettingsViewModelTest, BitRateSliderAndAutomaticSwitch) {
    make(computerRoleAdvanced({advancedDisplay(1, "Desk")}));
    const auto id = text(installation(1));
    auto limitShown = [&] { return model->snapshot().displays->at(0).stream.bitRateLimit; };
    EXPECT_FALSE(model->setBitRateMegabits(123.0)) << "the slider does nothing while automatic";
    EXPECT_FALSE(model->setBitRateAutomatic(true)) << "already automatic";
    facade->gate.close();
    // Leaving automatic needs a starting limit, and with none stored it is 200 megabits.
    ASSERT_TRUE(model->setBitRateAutomatic(false));
    EXPECT_EQ(limitShown(), BitRateLimit::limitOf(BitRate(200'000'000)));
    // The slider moves in steps of 5 megabits: 123 becomes 125. 123 again and 124.9 also land on
    // 125, so neither is a change.
    ASSERT_TRUE(model->setBitRateMegabits(123.0));
    EXPECT_EQ(limitShown(), BitRateLimit::limitOf(BitRate(125'000'000)));
    EXPECT_FALSE(model->setBitRateMegabits(123.0)) << "the same stepped value";
    EXPECT_FALSE(model->setBitRateMegabits(124.9));
    facade->gate.open();
    settle();
    EXPECT_EQ(facade->calls,
              (Calls{"setBitRateLimit(200000000, " + id + ")", "setBitRateLimit(125000000, " + id + ")"}));

    // With a limit already stored, turning automatic off keeps it but rounds it to a step. 7.5
    // divided by 5 is 1.5, which rounds up to 2 steps, or 10 megabits.
    auto stored = computerRoleAdvanced({advancedDisplay(1, "Desk")});
    stored.displays->at(0).stream.bitRateLimit = BitRateLimit::limitOf(BitRate(7'500'000));
    publish(stored);
    ASSERT_TRUE(model->setBitRateAutomatic(false)) << "7.5 steps to 10";
    settle();
    EXPECT_EQ(facade->calls.back(), "setBitRateLimit(10000000, " + id + ")");
    stored.displays->at(0).stream.bitRateLimit = BitRateLimit::limitOf(BitRate(10'000'000));
    publish(stored);
    EXPECT_FALSE(model->setBitRateAutomatic(false)) << "a multiple of five is kept";
    // With a limit set, switching to automatic would be a real change; it is refused because the
    // limit is marked unavailable.
    stored.displays->at(0).stream.isBitRateLimitAvailable = false;
    publish(stored);
    EXPECT_FALSE(model->setBitRateAutomatic(true));
}

TEST_F(AdvancedSettingsViewModelTest, PerDisplayEditsAndBusyFlagsStayWithTheirDisplay) {
    make(computerRoleAdvanced({advancedDisplay(1, "Desk", true), advancedDisplay(2, "Sofa")}));
    facade->gate.close();
    ASSERT_TRUE(model->setEncoder(EncoderPreference::h264));
    EXPECT_TRUE(model->state().isBusy(Intent::encoder));
    EXPECT_EQ(model->state().stream->encoder, EncoderPreference::h264);
    // Busy flags and pending edits are kept per display: the second one shows its own automatic
    // encoder and is not busy, though the first one's call is still held.
    model->selectDisplay(installation(2));
    EXPECT_EQ(model->state().picker->selection, installation(2));
    EXPECT_FALSE(model->state().isBusy(Intent::encoder));
    EXPECT_EQ(model->state().stream->encoder, EncoderPreference::automatic);
    ASSERT_TRUE(model->setEncoder(EncoderPreference::hevc));
    // The list is reordered meanwhile: each edit follows its display.
    publish(computerRoleAdvanced({advancedDisplay(2, "Sofa"), advancedDisplay(1, "Desk", true)}));
    const auto shown = model->snapshot();
    // Desk moved from index 0 to index 1, and its h264 moved with it. Edits matched by position
    // would have swapped the two.
    EXPECT_EQ(shown.displays->at(0).stream.encoder, EncoderPreference::hevc);
    EXPECT_EQ(shown.displays->at(1).stream.encoder, EncoderPreference::h264);
    facade->gate.open();
    settle();
    // The calls carry the display chosen when each edit was made, not the one selected when they
    // ran.
    EXPECT_EQ(facade->calls,
              (Calls{"setEncoder(3, " + text(installation(1)) + ")", "setEncoder(2, " + text(installation(2)) + ")"}));
    EXPECT_FALSE(model->state().isBusy(Intent::encoder));
}

TEST_F(AdvancedSettingsViewModelTest, RestrictedChoicesAreRefused) {
    auto desk = advancedDisplay(1, "Desk");
    desk.stream.encoderRestrictions = {
        {EncoderPreference::bc7, EncoderRestriction::of(EncoderRestriction::Kind::bc7NotOffered)}};
    desk.stream.fullColour =
        FullColourAvailability{FullColourAvailability::Kind::unavailable, TileLayerReason::notOffered};
    desk.stream.isFrameRateCapAvailable = false;
    make(computerRoleAdvanced({desk, advancedDisplay(2, "Pad", false, DeviceKind::iPad)}));
    EXPECT_FALSE(model->setEncoder(EncoderPreference::bc7));
    EXPECT_FALSE(model->setColour(ColourMode::standard)) << "even the colour already set";
    EXPECT_FALSE(model->setFrameRateCap(FrameRateCap::thirty));
    EXPECT_FALSE(model->forgetRememberedArrangement()) << "nothing remembered";
    // Unlike the stage layout, an encoder equal to the current one is accepted and sent.
    EXPECT_TRUE(model->setEncoder(EncoderPreference::automatic)) << "choosing the current value runs again";
    model->selectDisplay(installation(2));
    // This iPad refuses thunderbolt as preferred link but takes wifi, so the refusal concerns the
    // choice and not the whole setting.
    EXPECT_FALSE(model->setPreferredLink(PreferredLinkClass::thunderbolt));
    EXPECT_TRUE(model->setPreferredLink(PreferredLinkClass::wifi));
    settle();
    EXPECT_EQ(facade->calls, (Calls{"setEncoder(0, " + text(installation(1)) + ")",
                                    "setPreferredLink(3, " + text(installation(2)) + ")"}));
}

TEST_F(AdvancedSettingsViewModelTest, ResetAllHidesTheQuestionClearsTheHintAndStaysBusyUntilTheFacadeReturns) {
    make(displayRoleAdvanced());
    // Port 1 is refused and leaves the hint in place, so that the reset has something to clear.
    model->commitListeningPort("1");
    model->requestResetAll();
    EXPECT_TRUE(model->state().isConfirmingResetAll);
    model->cancelResetAll();
    EXPECT_FALSE(model->state().isConfirmingResetAll);
    model->requestResetAll();
    // Confirming must hide the question and the hint and set busy before any queue runs; the
    // settle after that shows that a held call keeps it busy.
    facade->gate.close();
    model->confirmResetAll();
    EXPECT_FALSE(model->state().isConfirmingResetAll);
    EXPECT_FALSE(model->state().port.problem);
    EXPECT_TRUE(model->state().isBusy(Intent::resetAll));
    settle();
    EXPECT_TRUE(model->state().isBusy(Intent::resetAll));
    facade->gate.open();
    settle();
    EXPECT_FALSE(model->state().isBusy(Intent::resetAll));
    EXPECT_EQ(facade->calls, Calls{"resetAllSettings"});
}

TEST_F(AdvancedSettingsViewModelTest, ExportAsksForADestinationAndReportsOnlyAFailure) {
    make(displayRoleAdvanced());
    model->exportDiagnostics();
    ASSERT_EQ(questions, 1);
    EXPECT_FALSE(model->state().isBusy(Intent::export_)) << "nothing busy while the question is open";
    answerDestination(std::nullopt);
    settle();
    EXPECT_TRUE(facade->calls.empty());

    facade->exportOutcome = DiagnosticsExportOutcome::failed(DiagnosticsWriteProblem::notPermitted);
    model->exportDiagnostics();
    answerDestination(Path("/tmp/report.zip"));
    EXPECT_TRUE(model->state().isBusy(Intent::export_));
    settle();
    EXPECT_EQ(facade->calls, Calls{"exportDiagnostics(/tmp/report.zip)"});
    ASSERT_EQ(reports, std::vector<Path>{"/tmp/report.zip"});
    EXPECT_EQ(problems, std::vector{DiagnosticsWriteProblem::notPermitted}) << "the report is told why";
    EXPECT_TRUE(model->state().isBusy(Intent::export_)) << "until the report is dismissed";
    dismissReport();
    // A repeated dismissal has to be tolerated: it neither opens another report nor leaves the
    // export busy.
    dismissReport();
    settle();
    EXPECT_FALSE(model->state().isBusy(Intent::export_));
    EXPECT_EQ(reports.size(), 1u);

    // Success needs no report, so busy ends with the facade's call and the count stays at the one
    // earlier failure.
    facade->exportOutcome = DiagnosticsExportOutcome::exported("/tmp/ok.zip");
    model->exportDiagnostics();
    answerDestination(Path("/tmp/ok.zip"));
    settle();
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_FALSE(model->state().isBusy(Intent::export_));
}

TEST_F(AdvancedSettingsViewModelTest, LogsNoFileManagerShowedAreReportedWithTheirFolder) {
    make(displayRoleAdvanced());
    struct Row {
        const char* name;
        std::optional<LogFilesReveal> reveal;
        std::vector<Path> told;
    };
    // Just the middle row is reported: a folder is known but was not shown. With no value at all
    // there is no folder to name.
    const Row rows[] = {
        {"shown", LogFilesReveal{"/home/someone/logs", true}, {}},
        {"no file manager", LogFilesReveal{"/home/someone/logs", false}, {"/home/someone/logs"}},
        {"no way to show them", std::nullopt, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Cleared for each row, because a filled callback is the sign further down that a report
        // was opened for this row.
        unshownLogs.clear();
        dismissReport = nullptr;
        facade->logsReveal = row.reveal;
        model->revealLogs();
        settle();
        EXPECT_EQ(unshownLogs, row.told);
        EXPECT_EQ(model->state().isBusy(Intent::revealLogs), !row.told.empty()) << "busy until the word is dismissed";
        if (dismissReport) {
            dismissReport();
            settle();
        }
        EXPECT_FALSE(model->state().isBusy(Intent::revealLogs));
    }
}

TEST_F(AdvancedSettingsViewModelTest, DestinationChosenAfterThePageClosedExportsNothing) {
    make(displayRoleAdvanced());
    model->exportDiagnostics();
    // The stored answer outlives the model, so running it must cope with the model being gone. The
    // chosen path is dropped and no export starts.
    model.reset();
    answerDestination(Path("/tmp/late.zip"));
    settle();
    EXPECT_TRUE(facade->calls.empty());
}

} // namespace
} // namespace ov::presentation::advanced_view_model_test
