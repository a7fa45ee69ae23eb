/*
 * Drives the microphone hub by hand through its life: permission, held connections, capture
 * retries, consent and stop. The fixture's step executor runs queued work only when a test drains
 * it or moves the virtual clock, so each delay and each order of events is exact. The hub builds
 * its pipeline through a factory that leaves a record with the fixture; tests read from that
 * record what the hub asked for, and speak as the pipeline through its output callback. A null
 * record means that no pipeline has been made yet.
 */
#include "application/devices/DisplayMicrophoneHub.h"

#include "core/concurrency/StepExecutor.h"
#include "core/concurrency/VirtualClock.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "ports/testing/FakeDevicePermissions.h"
#include "ports/testing/FakeMicrophoneSender.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ov::display_microphone_hub_test {
namespace {

using testing::FakeMicrophonePermissionService;
using testing::FakeMicrophoneSender;
using Availability = DisplayMicrophoneAvailability;

/// What the hub asked of the one pipeline it made, kept by the test past the hub's own close; the
/// test reports the pipeline's events through `output`.
struct MicrophonePipelineRecord {
    // Moved in by the factory in makeHub. Calling it plays the pipeline's part: the report reaches
    // the hub once the step executor has run.
    MicrophonePipeline::Output output;
    std::vector<std::pair<std::shared_ptr<MicrophoneSender>, bool>> added;
    std::vector<bool> aways;
    // Answers awaitsCapture. No test here changes it, so the retries run with a pipeline that
    // wants to capture.
    bool wantsCapture = true;
    int restarts = 0;
    bool closed = false;
    DisplayMicrophoneStatistics statistics;
};

/// The shared pipeline as the hub sees it, owned by the hub; everything it is told lands in the record.
class MicrophonePipelineDouble final : public MicrophonePipeline {
public:
    explicit MicrophonePipelineDouble(std::shared_ptr<MicrophonePipelineRecord> record) : record_(std::move(record)) {}
    void add(std::shared_ptr<MicrophoneSender> sender, bool away) override {
        record_->added.emplace_back(std::move(sender), away);
    }
    // Records the flag without the sender, so the order of calls can be checked but not which
    // connection each was for.
    void setAway(const std::shared_ptr<MicrophoneSender>&, bool away) override { record_->aways.push_back(away); }
    bool awaitsCapture() const override { return record_->wantsCapture; }
    // Only counts. A restart reports no outcome of its own; a test that wants one sends it through
    // the record's output.
    void restartCapture() override { ++record_->restarts; }
    void close() override { record_->closed = true; }
    DisplayMicrophoneStatistics closeStatisticsWindow() override { return record_->statistics; }

private:
    std::shared_ptr<MicrophonePipelineRecord> record_;
};

class DisplayMicrophoneHubTest : public ::testing::Test {
protected:
    std::shared_ptr<DisplayMicrophoneHub> makeHub() {
        return DisplayMicrophoneHub::make(
            step.executor(), permission,
            [this](MicrophonePipeline::Output output) {
                // Runs when the hub decides it needs a pipeline, not when the hub is made. A
                // second call would replace the record, so tests look at the latest pipeline only.
                pipeline = std::make_shared<MicrophonePipelineRecord>();
                pipeline->output = std::move(output);
                return std::make_unique<MicrophonePipelineDouble>(pipeline);
            },
            clock, [this](const AnalyticsEvent& event) { recorded.push_back(event); }, log);
    }
    // Stopping queues work, and the callbacks given to the hub capture this fixture. Draining the
    // executor here lets that work finish while the members it uses still exist.
    void TearDown() override {
        hub->stop();
        step.runReady();
    }
    // Drains the executor after listen, so on return the hub has already held the connection or
    // handed it to the pipeline.
    std::shared_ptr<FakeMicrophoneSender> connect(InstallationID computer, bool away = false) {
        auto sender = std::make_shared<FakeMicrophoneSender>(step.executor());
        hub->listen(sender, computer, away);
        step.runReady();
        return sender;
    }
    // Counts messages that contain the fragment, not occurrences within a message, and looks at
    // the sound category alone.
    std::size_t count(const std::string& fragment) const {
        std::size_t n = 0;
        for (const auto& message : log->messages(LogCategory::sound)) {
            n += message.find(fragment) != std::string::npos ? 1 : 0;
        }
        return n;
    }

    // Members are initialised in the order they are declared. The clock needs the executor, and
    // makeHub reads the executor, clock, permission and log and hands out callbacks that write to
    // recorded and pipeline, so the hub has to stay below all of these.
    StepExecutor step;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(step);
    std::shared_ptr<FakeMicrophonePermissionService> permission = std::make_shared<FakeMicrophonePermissionService>();
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
    std::vector<AnalyticsEvent> recorded;
    std::shared_ptr<MicrophonePipelineRecord> pipeline;
    std::shared_ptr<DisplayMicrophoneHub> hub = makeHub();
    InstallationID studio = InstallationID::random();
};

TEST_F(DisplayMicrophoneHubTest, AGrantedPermissionHandsEveryConnectionOverWithItsAwayFlag) {
    permission->set(MicrophonePermission::granted);
    // The fixture's hub was made before the permission was granted. The new one reports ready at
    // once, before the executor has run anything.
    hub = makeHub();
    EXPECT_EQ(hub->availability(), Availability::ready);
    auto first = connect(studio, true);
    auto second = connect(studio);
    ASSERT_NE(pipeline, nullptr);
    ASSERT_EQ(pipeline->added.size(), 2u);  // two connections of one computer are both kept
    EXPECT_TRUE(pipeline->added[0].second);
    EXPECT_FALSE(pipeline->added[1].second);
    hub->setAway(second, true);
    step.runReady();
    // The hub is told about the second connection alone, so one flag arrives; the away flag given
    // with the first connection travelled with add and does not show up here.
    EXPECT_EQ(pipeline->aways, std::vector<bool>{true});
}

TEST_F(DisplayMicrophoneHubTest, ThePromptHoldsPicturesAndADenialIsReadAgainWithGrowingDelays) {
    auto sender = connect(studio);
    EXPECT_EQ(permission->requests(), 1);
    EXPECT_EQ(hub->prompt(), PermissionPromptState::holdingPictures);
    // There is no pipeline to tell yet, so the hub has to remember the flag itself. It comes out
    // at the end of the test, as the true that accompanies the sender when it is added.
    hub->setAway(sender, true);  // still held: marked away
    permission->answer(MicrophonePermission::denied);
    step.runReady();
    EXPECT_EQ(hub->prompt(), PermissionPromptState::none);
    EXPECT_EQ(hub->availability(), Availability::denied);
    EXPECT_EQ(count("the microphone is not allowed; 1 Computers hear nothing"), 1u);
    ASSERT_EQ(recorded.size(), 1u);

    // Read again after 1 s, 2 s, 5 s, then every 10 s; granted at the fourth read.
    for (const auto delay : {1, 2, 5}) {
        clock->advance(TimeSpan::seconds(delay - 1));
        EXPECT_EQ(pipeline, nullptr);
        clock->advance(TimeSpan::seconds(1));
    }
    // Granted at 8 s, but the hub learns of it only at its next read at 18 s. That is why there is
    // still no pipeline after nine more seconds.
    permission->set(MicrophonePermission::granted);
    clock->advance(TimeSpan::seconds(9));
    EXPECT_EQ(pipeline, nullptr);
    clock->advance(TimeSpan::seconds(1));
    ASSERT_NE(pipeline, nullptr);
    ASSERT_EQ(pipeline->added.size(), 1u);
    EXPECT_TRUE(pipeline->added[0].second);
    EXPECT_EQ(hub->availability(), Availability::ready);
    // The reads at 1, 3 and 8 s found the same denial and logged nothing further.
    EXPECT_EQ(count("the microphone is not allowed"), 1u);
}

TEST_F(DisplayMicrophoneHubTest, PipelineReportsArriveInTheOrderTheyWereMade) {
    permission->set(MicrophonePermission::granted);
    hub = makeHub();
    connect(studio);
    ASSERT_NE(pipeline, nullptr);
    // A failure reported just before the capture started must not win over it.
    pipeline->output({MicrophonePipelineEvent::Kind::captureFailed, MicrophoneSourceFailure{}, {}});
    pipeline->output({MicrophonePipelineEvent::Kind::captureStarted, std::nullopt, {}});
    step.runReady();
    EXPECT_EQ(hub->availability(), Availability::ready);
    const auto messages = log->messages(LogCategory::sound);
    EXPECT_EQ(messages.back(), "this computer has no microphone to capture");
    // Well past the 1 s after which a first failure is retried, so a retry left behind would show
    // in the count.
    clock->advance(TimeSpan::seconds(10));
    EXPECT_EQ(pipeline->restarts, 0);  // the start cancelled the retry
}

TEST_F(DisplayMicrophoneHubTest, FailedCapturesAreRetriedWhileThePipelineWantsToCapture) {
    permission->set(MicrophonePermission::granted);
    hub = makeHub();
    connect(studio);
    pipeline->output({MicrophonePipelineEvent::Kind::captureFailed,
                      MicrophoneSourceFailure{MicrophoneSourceFailure::Case::captureFailed, -50}, {}});
    step.runReady();
    EXPECT_EQ(hub->availability(), Availability::failed);
    EXPECT_TRUE(log->contains("the microphone could not be captured: captureFailed(-50)"));
    clock->advance(TimeSpan::seconds(1));
    EXPECT_EQ(pipeline->restarts, 1);
    // An encoder failure continues the same series of delays as a capture failure: no start was
    // reported in between, so the wait grows from 1 s to 2 s.
    pipeline->output({MicrophonePipelineEvent::Kind::encoderFailed, std::nullopt, "unsupportedFormat"});
    step.runReady();
    clock->advance(TimeSpan::seconds(1));
    EXPECT_EQ(pipeline->restarts, 1);  // the second failure waits 2 s
    clock->advance(TimeSpan::seconds(1));
    EXPECT_EQ(pipeline->restarts, 2);

    // A granted decision does not hide a capture failure.
    pipeline->output({MicrophonePipelineEvent::Kind::captureFailed, MicrophoneSourceFailure{}, {}});
    step.runReady();
    // A new connection makes the hub look at the permission again, which is still granted. The
    // default failure, reported as noInput, has to survive that.
    connect(studio);
    EXPECT_EQ(hub->availability(), Availability::noInput);
}

TEST_F(DisplayMicrophoneHubTest, AConsentSourceThatTurnsTheMicrophoneOffSilencesEverything) {
    class ConsentSource final : public DeviceConsentState {
    public:
        DeviceConsents consents() const override { return current; }
        AsyncQueue<DeviceConsents> consentUpdates() override { return updates.makeStream(); }
        DeviceConsents current;
        // Replays nothing to a new stream, so the hub has to take its first state from consents()
        // and only later changes from here.
        Broadcast<DeviceConsents> updates{BroadcastReplay::nothing(), StreamBuffering::unbounded()};
    };
    auto source = std::make_shared<ConsentSource>();
    hub->start(source);
    step.runReady();
    EXPECT_EQ(hub->availability(), Availability::turnedOff);
    connect(studio);
    EXPECT_EQ(permission->requests(), 0);

    DeviceConsents on;
    on.deviceSwitches = {ConsentFeature::microphone};
    // The value in current stays without the microphone switch, so the hub must act on the
    // published consents and not on a second call to consents().
    source->updates.publish(on);
    step.runReady();
    EXPECT_EQ(permission->requests(), 1);
    EXPECT_EQ(hub->prompt(), PermissionPromptState::shown);  // with a consent source the prompt shows plainly
    EXPECT_TRUE(log->contains("the microphone is turned on on this device"));
}

TEST_F(DisplayMicrophoneHubTest, StopClosesHeldConnectionsAndStatisticsNeedListeners) {
    permission->set(MicrophonePermission::granted);
    hub = makeHub();
    connect(studio);
    // Starts with one entry, so that an empty result proves the task ran and assigned it. The
    // pipeline double would supply statistics, yet with no one listening the hub gives no line.
    std::vector<DisplayMicrophoneStatistics> lines{DisplayMicrophoneStatistics{}};
    auto read = spawnTask(step.executor(), [&]() -> asio::awaitable<void> { lines = co_await hub->closeSoundStatisticsWindows(); });
    step.runReady();
    EXPECT_TRUE(lines.empty());

    permission->set(MicrophonePermission::denied);
    auto held = connect(studio);
    // TearDown stops the same hub again, so stop has to bear being called twice.
    hub->stop();
    step.runReady();
    EXPECT_TRUE(pipeline->closed);
    EXPECT_TRUE(held->waiting().empty());
    // A connection that arrives after the stop must not bring up a prompt.
    auto late = connect(studio);
    EXPECT_EQ(hub->prompt(), PermissionPromptState::none);
}

} // namespace
} // namespace ov::display_microphone_hub_test
