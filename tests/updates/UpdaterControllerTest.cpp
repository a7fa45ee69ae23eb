/*
 * These tests drive UpdaterController from both sides without a real update engine. The factory
 * passed to make() hands the controller a FakeEngine and keeps a pointer to the controller's user
 * driver, through which the tests play the engine's reports. Requests such as checkForUpdates()
 * and installUpdate() come from the app's side. The tests then compare the published status, the
 * held answer, the replies given and the log.
 */
#include "updates/UpdaterController.h"

#include "core/logging/testing/RecordingLogSink.h"

#include <gtest/gtest.h>

namespace ov::updater_controller_test {
namespace {

using namespace updates;
using H = UpdateCycle::HeldAnswer;

/// An engine that only records what the controller asks of it.
class FakeEngine final : public UpdateEngine {
public:
    // What the engine was told and what it should answer, shared between engine and test because
    // the controller owns the engine. Checks start off and downloads on, the opposite of what the
    // controller should set, so a missing call shows.
    struct Record {
        bool checks = false;
        bool downloads = true;
        bool canCheck = true;
        int checksAsked = 0;
        // Empty means the engine starts; a value is returned from start() as the reason it cannot.
        std::optional<EngineError> startFailure;
    };
    explicit FakeEngine(std::shared_ptr<Record> record) : record_(std::move(record)) {}
    std::optional<EngineError> start() override { return record_->startFailure; }
    bool automaticallyChecks() const override { return record_->checks; }
    void setAutomaticallyChecks(bool checks) override { record_->checks = checks; }
    bool automaticallyDownloads() const override { return record_->downloads; }
    void setAutomaticallyDownloads(bool downloads) override { record_->downloads = downloads; }
    bool canCheckForUpdates() const override { return record_->canCheck; }
    void checkForUpdates() override { ++record_->checksAsked; }

private:
    std::shared_ptr<Record> record_;
};

/// A reply that keeps its answers and tells whether the controller released it.
struct ReplyProbe {
    // Shared with every copy of the reply, so answers can still be read after the controller has
    // dropped the function, and writing one stays valid after the probe itself is gone.
    std::shared_ptr<std::vector<UserChoice>> answers = std::make_shared<std::vector<UserChoice>>();
    std::shared_ptr<int> token = std::make_shared<int>();
    // Must stay declared after token, because members are initialised in order and this one
    // watches the object that token creates.
    std::weak_ptr<int> watch = token;
    // Call this once for each probe. It moves the token into the returned function, leaving the
    // probe with only the weak pointer, and a second call would hand out a function without a
    // token.
    UpdateUserDriver::Reply reply() {
        return [answers = answers, kept = std::move(token)](UserChoice choice) { answers->push_back(choice); };
    }
    std::vector<UserChoice> given() const { return *answers; }
    // True once the last copy of the reply has been destroyed, whether or not it was answered.
    // Before reply() is called the probe still holds the token, so this is false.
    bool isReleased() const { return watch.expired(); }
};

// The version that item011 stands for: its machine text "2" is the build and "0.1.1" the marketing
// version, so the log writes it as 0.1.1 (2).
const AppVersion v011 = *AppVersion::parse("0.1.1", "2");
const FeedItem item011{"2", "0.1.1", "https://x.example/a.tar.gz", 10, "sig", false};

// The members are public because table rows use lambdas that take the fixture by reference. Those
// are written inside a class derived from it, and C++ does not allow protected access through a
// reference to the base.
class UpdaterControllerTest : public ::testing::Test {
public:
    // Makes a new controller around whatever record is set at the time. A test can therefore
    // assign a fresh record and call this again to start over.
    void SetUp() override {
        controller = UpdaterController::make(
            "https://x.example/feed.xml",
            [record = record](UpdateUserDriver& driver, UpdateEngineDelegate&) {
                // The driver is only borrowed here, so it may be used only as long as the object
                // behind it lives.
                record->driver = &driver;
                return std::make_unique<FakeEngine>(record->engine);
            },
            log);
        // Collects each call in order: true when a relaunch is announced, false when an announced
        // one does not happen.
        controller->setRelaunchHandler([this](bool relaunches) { relaunchCalls.push_back(relaunches); });
    }

    UpdateStatus status() const { return controller->cycle().status; }
    UpdateUserDriver& driver() const { return *record->driver; }

    struct Made {
        std::shared_ptr<FakeEngine::Record> engine = std::make_shared<FakeEngine::Record>();
        UpdateUserDriver* driver = nullptr;
    };
    std::shared_ptr<Made> record = std::make_shared<Made>();
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
    std::shared_ptr<UpdaterController> controller;
    std::vector<bool> relaunchCalls;
};

TEST_F(UpdaterControllerTest, StartSwitchesAutomaticChecksOnAndDownloadsOffAndPublishesNotChecked) {
    EXPECT_TRUE(record->engine->checks);
    EXPECT_FALSE(record->engine->downloads);
    EXPECT_TRUE(log->contains("Updates are checked automatically at https://x.example/feed.xml"));
    EXPECT_EQ(controller->broadcast().latest(), UpdateStatus::notChecked());
    // The controller made last is also the one that running() hands out.
    EXPECT_EQ(UpdaterController::running(), controller);
}

// make() still returns a controller when the engine fails to start, but its status is disabled and
// neither request reaches the engine. The log line puts the error's domain, code and text
// together.
TEST_F(UpdaterControllerTest, AnEngineThatCannotStartLeavesUpdatesDisabledAndIgnoresRequests) {
    auto failing = std::make_shared<FakeEngine::Record>();
    failing->startFailure = EngineError{"orvane.updates", 5001, "the public key has 31 bytes, not 32"};
    auto broken = UpdaterController::make(
        "https://x.example/feed.xml",
        [failing](UpdateUserDriver&, UpdateEngineDelegate&) { return std::make_unique<FakeEngine>(failing); }, log);
    EXPECT_TRUE(
        log->contains("The update engine cannot start (orvane.updates 5001: the public key has 31 bytes, not 32)"));
    EXPECT_EQ(broken->broadcast().latest(), UpdateStatus::disabled());
    broken->checkForUpdates();
    broken->installUpdate();
    EXPECT_EQ(failing->checksAsked, 0);
}

// One update takes two requests, because each answers a different question. The first answers the
// offer and starts the download; the second answers the finished download and starts the install.
// The held value names the question that is open in between.
TEST_F(UpdaterControllerTest, AFoundItemIsDownloadedOnTheFirstInstallAndInstalledOnTheSecond) {
    controller->checkForUpdates();
    EXPECT_EQ(record->engine->checksAsked, 1);
    driver().checkStarted();
    EXPECT_EQ(status(), UpdateStatus::checking());
    ReplyProbe found;
    driver().updateFound(item011, ItemStage::notDownloaded, found.reply());
    EXPECT_EQ(status(), UpdateStatus::available(v011));
    EXPECT_EQ(controller->cycle().held, H::downloadChoice);
    EXPECT_TRUE(log->contains("Update 0.1.1 (2) is available"));

    controller->installUpdate();
    EXPECT_EQ(found.given(), std::vector{UserChoice::install});
    EXPECT_EQ(status(), UpdateStatus::available(v011)) << "available until the download starts";
    driver().downloadStarted();
    EXPECT_EQ(status(), UpdateStatus::downloading(v011));
    // Unpacking has no status of its own and still shows as downloading.
    driver().extractionStarted();
    EXPECT_EQ(status(), UpdateStatus::downloading(v011));
    ReplyProbe ready;
    driver().readyToInstallAndRelaunch(ready.reply());
    EXPECT_EQ(status(), UpdateStatus::readyToInstall(v011));
    EXPECT_EQ(controller->cycle().held, H::relaunchChoice);
    // The earlier install answer was used up by the download, so this reply waits for another
    // request.
    EXPECT_TRUE(ready.given().empty());

    controller->installUpdate();
    EXPECT_EQ(status(), UpdateStatus::installing(v011));
    EXPECT_EQ(ready.given(), std::vector{UserChoice::install});
    EXPECT_TRUE(log->contains("Installing the update and relaunching, as asked"));
    // The function passed here is kept as the held answer while the engine waits for the app to
    // end.
    driver().installing(false, [] {});
    EXPECT_EQ(controller->cycle().held, H::retryTermination);
    controller->willRelaunch();
    EXPECT_EQ(relaunchCalls, std::vector{true});
    EXPECT_TRUE(log->contains("The updater relaunches the app"));
}

// The item is already on disk, so the first request goes straight to installing. When the engine
// then asks whether to install and relaunch, the controller answers from that request and the user
// is not asked twice.
TEST_F(UpdaterControllerTest, AnAlreadyDownloadedItemInstallsOnOneRequestAndALaterReadyIsAnsweredAtOnce) {
    ReplyProbe found;
    driver().updateFound(item011, ItemStage::downloaded, found.reply());
    EXPECT_EQ(status(), UpdateStatus::readyToInstall(v011));
    EXPECT_EQ(controller->cycle().held, H::resumeChoice);
    controller->installUpdate();
    EXPECT_EQ(status(), UpdateStatus::installing(v011));
    EXPECT_EQ(found.given(), std::vector{UserChoice::install});
    ReplyProbe ready;
    driver().readyToInstallAndRelaunch(ready.reply());
    EXPECT_EQ(ready.given(), std::vector{UserChoice::install});
    EXPECT_EQ(status(), UpdateStatus::installing(v011));
}

// Only one reply is held at a time. The new item replaces the old reply, which is destroyed, and
// the status moves to 0.1.2 with build 3.
TEST_F(UpdaterControllerTest, ASecondItemReleasesTheFirstReplyUnanswered) {
    ReplyProbe first;
    driver().updateFound(item011, ItemStage::notDownloaded, first.reply());
    ReplyProbe second;
    driver().updateFound(FeedItem{"3", "0.1.2", "u", 1, "s", false}, ItemStage::notDownloaded, second.reply());
    EXPECT_TRUE(first.isReleased());
    EXPECT_FALSE(second.isReleased());
    EXPECT_EQ(status(), UpdateStatus::available(*AppVersion::parse("0.1.2", "3")));
}

TEST_F(UpdaterControllerTest, ChecksAreAskedOnlyFromNotCheckedUpToDateOrFailed) {
    struct Case {
        const char* name;
        std::function<void(UpdaterControllerTest&)> reach;
        bool checks;
    };
    // The probe ends with this lambda, but the controller keeps the reply, and its answers live on
    // through the shared pointer.
    auto found = [](UpdaterControllerTest& t, ItemStage stage) {
        ReplyProbe probe;
        t.driver().updateFound(item011, stage, probe.reply());
    };
    for (const auto& c : std::vector<Case>{
             {"notChecked", [](UpdaterControllerTest&) {}, true},
             {"upToDate", [](UpdaterControllerTest& t) { t.driver().updateNotFound({}); }, true},
             {"failed",
              [](UpdaterControllerTest& t) {
                  t.driver().updaterError({"d", 1, "x"});
              },
              true},
             {"checking", [](UpdaterControllerTest& t) { t.driver().checkStarted(); }, false},
             {"available", [found](UpdaterControllerTest& t) { found(t, ItemStage::notDownloaded); }, false},
             {"readyToInstall", [found](UpdaterControllerTest& t) { found(t, ItemStage::downloaded); }, false},
             {"downloading",
              [found](UpdaterControllerTest& t) {
                  found(t, ItemStage::notDownloaded);
                  t.controller->installUpdate();
                  t.driver().downloadStarted();
              },
              false},
         }) {
        // The record must be replaced before SetUp, since the factory captures the one that is set
        // then. Each row thus gets its own engine and controller and cannot inherit the previous
        // row's state.
        record = std::make_shared<Made>();
        SetUp();
        c.reach(*this);
        const int before = record->engine->checksAsked;
        // Drops the start line and whatever reaching the state logged, so that an empty log
        // afterwards speaks for the refused request alone.
        log->clear();
        controller->checkForUpdates();
        EXPECT_EQ(record->engine->checksAsked - before, c.checks ? 1 : 0) << c.name;
        // The log is judged only in the rows where no check is expected.
        EXPECT_TRUE(c.checks || log->entries().empty()) << c.name << ": nothing is logged";
    }
}

TEST_F(UpdaterControllerTest, ABusyEngineIsNotAskedToCheck) {
    // The status is still not checked, which would allow a check, so it is the engine's own answer
    // that holds the request back.
    record->engine->canCheck = false;
    controller->checkForUpdates();
    EXPECT_EQ(record->engine->checksAsked, 0);
}

// The same report leads to up to date when nothing is held. Here an offer is open, and neither the
// driver's report nor the delegate's may overwrite it or drop its reply.
TEST_F(UpdaterControllerTest, NotFoundChangesNothingWhileAReplyIsHeld) {
    ReplyProbe found;
    driver().updateFound(item011, ItemStage::notDownloaded, found.reply());
    driver().updateNotFound({});
    controller->didNotFindUpdate({});
    EXPECT_EQ(status(), UpdateStatus::available(v011));
    EXPECT_FALSE(found.isReleased());
}

TEST_F(UpdaterControllerTest, AnAnnouncedRelaunchThatFailsCallsTheHandlerWithFalseOnce) {
    controller->willRelaunch();
    driver().updaterError({"orvane.updates", 4001, "the link cannot be made"});
    // The same failure arrives a second time, now through the delegate. The handler must not get a
    // second false, so the relaunch counts as ended after the first report.
    controller->didAbort({"orvane.updates", 4001, "the link cannot be made"});
    EXPECT_EQ(relaunchCalls, (std::vector{true, false}));
    EXPECT_EQ(status(), UpdateStatus::failed(UpdateStatus::Failure::install));
    EXPECT_TRUE(log->contains("Update failed (orvane.updates 4001: the link cannot be made)"));
    EXPECT_TRUE(log->contains("The update ended without the relaunch"));
}

// The result says whether the controller took the trigger: true the first time, false while
// something is held. Unlike the replies in the next test, this trigger survives a dismissal, and
// an install request then runs it at once instead of waiting for the app to quit.
TEST_F(UpdaterControllerTest, InstallOnQuitIsHeldAndADismissalKeepsIt) {
    bool installedNow = false;
    EXPECT_TRUE(controller->willInstallOnQuit(item011, [&] { installedNow = true; }));
    EXPECT_EQ(status(), UpdateStatus::readyToInstall(v011));
    EXPECT_TRUE(log->contains("Update 0.1.1 (2) is ready to install"));
    EXPECT_FALSE(controller->willInstallOnQuit(item011, [] {})) << "something is held already";
    driver().installationDismissed();
    EXPECT_EQ(controller->cycle().held, H::installOnQuit);
    EXPECT_EQ(status(), UpdateStatus::readyToInstall(v011));
    controller->installUpdate();
    EXPECT_TRUE(installedNow);
    EXPECT_EQ(status(), UpdateStatus::installing(v011));
    EXPECT_EQ(controller->cycle().held, H::installOnQuit) << "the trigger stays held";
}

// The install reply is still open when the dismissal comes. It is let go, and the status returns
// to not checked, from which a new check may be asked.
TEST_F(UpdaterControllerTest, ADismissalEndsTheCycleAtNotChecked) {
    ReplyProbe found;
    driver().updateFound(item011, ItemStage::notDownloaded, found.reply());
    controller->installUpdate();
    driver().downloadStarted();
    ReplyProbe ready;
    driver().readyToInstallAndRelaunch(ready.reply());
    driver().installationDismissed();
    EXPECT_EQ(status(), UpdateStatus::notChecked());
    EXPECT_TRUE(ready.isReleased());
}

TEST_F(UpdaterControllerTest, InformationOnlyAndUnreadableItemsAreDismissedAtOnce) {
    ReplyProbe info;
    // The last field marks the item as information only. It has nothing to install, so the status
    // is up to date and the reply is not kept.
    driver().updateFound(FeedItem{"9", "0.9", "", 0, "", true}, ItemStage::notDownloaded, info.reply());
    EXPECT_EQ(status(), UpdateStatus::upToDate());
    EXPECT_TRUE(log->contains("Update 0.9 (9) offers nothing to install"));
    EXPECT_TRUE(info.isReleased());

    std::vector<UserChoice> answers;
    // Neither "beta" nor "preview" gives a version, so the item cannot be offered. The reply is
    // answered with a dismissal, and the check counts as failed.
    driver().updateFound(FeedItem{"beta", "preview", "u", 1, "s", false}, ItemStage::notDownloaded,
                         [&answers](UserChoice choice) { answers.push_back(choice); });
    EXPECT_EQ(status(), UpdateStatus::failed());
    EXPECT_EQ(answers, std::vector{UserChoice::dismiss});
}

TEST_F(UpdaterControllerTest, AbortsFailOnlyAnInstallAndIgnoreTheNoUpdateReport) {
    // Finding no update also arrives as an abort, but it is not a failure: the status stays and
    // nothing is logged.
    controller->didAbort({"orvane.updates", engineErrors::noUpdateFound, "version 0.1.0 is the newest"});
    EXPECT_EQ(status(), UpdateStatus::notChecked());
    EXPECT_TRUE(log->entries().size() == 1) << "only the start line";

    // Nobody has asked for an install yet, so the failure goes to the log and the status is left
    // alone.
    controller->didAbort({"orvane.updates", engineErrors::feedUnreachable, "the feed could not be fetched"});
    EXPECT_EQ(status(), UpdateStatus::notChecked());
    EXPECT_TRUE(
        log->contains("A background update check stopped (orvane.updates 2001: the feed could not be fetched)"));

    // The same kind of report does change the status once an install has been requested, here with
    // code 4001.
    ReplyProbe found;
    driver().updateFound(item011, ItemStage::downloaded, found.reply());
    controller->installUpdate();
    controller->didAbort({"orvane.updates", engineErrors::installFailed, "no room"});
    EXPECT_EQ(status(), UpdateStatus::failed(UpdateStatus::Failure::install));
    EXPECT_TRUE(log->contains("Installing the update failed (orvane.updates 4001: no room)"));
}

TEST_F(UpdaterControllerTest, AFailureSaysWhichStepFailedSoACheckThatWorkedIsNotCalledFailed) {
    using Failure = UpdateStatus::Failure;
    struct Row {
        const char* name;
        EngineError error;
        Failure failure;
    };
    // The code picks the failed step only within the engine's own domain. The "another domain" row
    // carries the code that means refused further down, yet it counts as a failed check.
    const Row rows[] = {
        {"feed unreachable", {"orvane.updates", engineErrors::feedUnreachable, "no route"}, Failure::check},
        {"feed unreadable", {"orvane.updates", engineErrors::feedUnreadable, "not XML"}, Failure::check},
        {"another domain", {"elsewhere", engineErrors::archiveRejected, "?"}, Failure::check},
        {"download", {"orvane.updates", engineErrors::downloadFailed, "the archive 404"}, Failure::download},
        {"signature", {"orvane.updates", engineErrors::signatureRejected, "does not match"}, Failure::refused},
        {"archive", {"orvane.updates", engineErrors::archiveRejected, "climbs out"}, Failure::refused},
        {"install", {"orvane.updates", engineErrors::installFailed, "no room"}, Failure::install},
    };
    // All rows share one controller, since a new item may follow a failure. Each one is brought to
    // downloading first, so the difference in the result comes from the error and not from the
    // step reached.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ReplyProbe found;
        driver().updateFound(item011, ItemStage::notDownloaded, found.reply());
        controller->installUpdate();
        driver().downloadStarted();
        driver().updaterError(row.error);
        EXPECT_EQ(status(), UpdateStatus::failed(row.failure));
        EXPECT_EQ(status().failure(), row.failure);
    }
}

// The engine waits for an answer to both questions, so a driver without a controller dismisses
// them instead of staying silent. Reports that need no answer pass without effect on the list.
TEST_F(UpdaterControllerTest, ADriverWithoutItsControllerDismissesWhatItMustAnswer) {
    SilentUpdateUserDriver alone;
    std::vector<UserChoice> answers;
    alone.updateFound(item011, ItemStage::notDownloaded, [&](UserChoice c) { answers.push_back(c); });
    alone.readyToInstallAndRelaunch([&](UserChoice c) { answers.push_back(c); });
    alone.checkStarted();
    alone.updaterError({});
    EXPECT_EQ(answers, (std::vector{UserChoice::dismiss, UserChoice::dismiss}));
}

} // namespace
} // namespace ov::updater_controller_test
