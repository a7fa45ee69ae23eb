/*
 * Drives the recorder against a fake package that keeps its calls, a log sink that keeps its lines
 * and an executor stepped by hand. Configuration and consent have reached the package by the time
 * a recorder is constructed, while events and user properties wait on the executor until a test
 * runs it. The launch object outlives single recorders and remembers which application ID the
 * package was configured with. The last test swaps the stepped executor for an io_context on a
 * real thread to check ordering under concurrent callers.
 */
#include "analytics/AnalyticsPackageRecorder.h"

#include "core/analytics/AnalyticsEvent.h"
#include "core/analytics/AnalyticsUserProperties.h"
#include "core/concurrency/StepExecutor.h"
#include "core/logging/testing/RecordingLogSink.h"

#include <asio/io_context.hpp>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

namespace ov::analytics_package_recorder_test {
namespace {

/// Keeps every call the recorder makes, in order.
class RecorderFakePackage final : public AnalyticsPackage {
public:
    struct Logged {
        std::string name;
        std::unordered_map<std::string, std::string> parameters;
    };

    void configure(const AnalyticsPackageOptions& options) override {
        std::lock_guard lock(mutex);
        configured.push_back(options);
    }
    void setConsent(const AnalyticsConsent& given) override {
        std::lock_guard lock(mutex);
        consent = given;
    }
    void logEvent(const std::string& name, const std::unordered_map<std::string, std::string>& parameters) override {
        std::lock_guard lock(mutex);
        logged.push_back({name, parameters});
    }
    void setUserProperty(const std::optional<std::string>& value, const std::string& name) override {
        std::lock_guard lock(mutex);
        properties.emplace_back(name, value);
    }

    // Guards the fields below while calls come in. The tests read them without it, which holds
    // because they do so on the thread that ran the executor or after joining that thread.
    std::mutex mutex;
    std::vector<AnalyticsPackageOptions> configured;
    // Empty means setConsent was never called, which is not the same as a consent that denies
    // everything.
    std::optional<AnalyticsConsent> consent;
    std::vector<Logged> logged;
    // Pairs of name and value, the reverse of the order of setUserProperty's arguments. An empty
    // value is kept as a call of its own.
    std::vector<std::pair<std::string, std::optional<std::string>>> properties;
};

// One letter and 38 more make a 39-character key, distinctive enough to be searched for in the
// log.
const std::string kRecorderKey = "A" + std::string(38, 'k');

// A complete configuration that yields an active recorder, so a test that expects otherwise spoils
// just the fields it is about.
AnalyticsPackageConfiguration recorderConfiguration(std::string appID = "1:42:ios:beef") {
    return {std::move(appID), "sender", kRecorderKey, "orvane-test", std::nullopt, true};
}

const AnalyticsPackageHostFacts kRecorderHost = AnalyticsPackageHostFacts::ofThisProgram("org.orvane.display");

class AnalyticsPackageRecorderTest : public ::testing::Test {
protected:
    // Recorders made in one test share the log, the package and the launch, so a second one meets
    // the state the first left behind.
    std::unique_ptr<AnalyticsPackageRecorder> makeRecorder(std::optional<AnalyticsPackageConfiguration> configuration) {
        return std::make_unique<AnalyticsPackageRecorder>(configuration, log, kRecorderHost, package,
                                                          executor.executor(), launch);
    }

    RecordingLogSink log;
    std::shared_ptr<RecorderFakePackage> package = std::make_shared<RecorderFakePackage>();
    StepExecutor executor;
    AnalyticsPackageLaunch launch;
};

TEST_F(AnalyticsPackageRecorderTest, WithoutAConfigurationNothingIsRecorded) {
    auto recorder = makeRecorder(std::nullopt);
    EXPECT_EQ(recorder->availability(), AnalyticsPackageAvailability::notConfigured);
    EXPECT_EQ(log.messages(LogCategory::analytics),
              std::vector<std::string>{
                  "the analytics package is not configured in this build; analytics events are not recorded"});
    // Stops the test here on an empty log, since front() below needs an entry.
    ASSERT_FALSE(log.entries().empty());
    EXPECT_EQ(log.entries().front().level, LogLevel::info) << "a build without analytics is an ordinary build";
    recorder->record(AnalyticsEvent::displayAdded());
    recorder->setUserProperties(AnalyticsUserProperties{});
    // Zero means that neither call even queued work, not merely that the package ignored it.
    EXPECT_EQ(executor.runReady(), 0u);
    EXPECT_TRUE(package->logged.empty());
    EXPECT_TRUE(package->configured.empty());
    // Still the one line from construction: dropped events are not logged one by one.
    EXPECT_EQ(log.entries().size(), 1u);
}

TEST_F(AnalyticsPackageRecorderTest, EveryApplyingBlockerIsToldInOneWarning) {
    auto configuration = recorderConfiguration();
    configuration.senderID.clear();
    configuration.projectID.clear();
    auto recorder = makeRecorder(configuration);
    EXPECT_EQ(recorder->availability(), AnalyticsPackageAvailability::unavailable);
    const auto messages = log.messages(LogCategory::analytics);
    // Two missing fields must share a single message rather than give one each.
    ASSERT_EQ(messages.size(), 1u);
    // The search starts at the colon, so the words before it are left open, but both reasons must
    // follow in this order.
    EXPECT_NE(messages[0].find(": the sender ID is missing; the project ID is missing; analytics events are not "
                               "recorded"),
              std::string::npos)
        << messages[0];
    recorder->record(AnalyticsEvent::displayAdded());
    executor.runReady();
    EXPECT_TRUE(package->logged.empty());
    EXPECT_TRUE(package->configured.empty());
}

TEST_F(AnalyticsPackageRecorderTest, ConsentIsNeverAssumed) {
    auto configuration = recorderConfiguration();
    // The identifiers stay complete, so the missing grant alone must make the recorder
    // unavailable.
    configuration.analyticsStorageGranted = false;
    auto recorder = makeRecorder(configuration);
    EXPECT_EQ(recorder->availability(), AnalyticsPackageAvailability::unavailable);
    EXPECT_TRUE(log.contains("does not grant analytics storage"));
    recorder->record(AnalyticsEvent::displayAdded());
    executor.runReady();
    EXPECT_TRUE(package->logged.empty());
    // The package is not even told of a denial; it is left untouched.
    EXPECT_FALSE(package->consent.has_value());
}

TEST_F(AnalyticsPackageRecorderTest, AnActiveRecorderHandsMappedEventsOverInOrder) {
    auto recorder = makeRecorder(recorderConfiguration());
    ASSERT_EQ(recorder->availability(), AnalyticsPackageAvailability::active);
    // The executor has not run yet, so the constructor itself must have configured the package.
    ASSERT_EQ(package->configured.size(), 1u);
    EXPECT_EQ(package->configured[0].apiKey, kRecorderKey);
    // The configuration's one grant must not spread to the other three statuses. The extra
    // parentheses keep the macro from splitting its arguments at the commas inside the braces.
    EXPECT_EQ(package->consent, (AnalyticsConsent{AnalyticsConsentStatus::granted, AnalyticsConsentStatus::denied,
                                                  AnalyticsConsentStatus::denied, AnalyticsConsentStatus::denied}));
    EXPECT_EQ(log.messages(LogCategory::analytics),
              std::vector<std::string>{"the analytics package records events for the project orvane-test"});
    EXPECT_FALSE(log.contains(kRecorderKey));

    recorder->record(AnalyticsEvent::soundStarted({LinkKind::wifi, SoundOutputClass::usb, SoundCoding::opus}));
    recorder->record(AnalyticsEvent::displayForgotten());
    EXPECT_TRUE(package->logged.empty()); // nothing runs on the caller's thread
    executor.runReady();
    ASSERT_EQ(package->logged.size(), 2u);
    EXPECT_EQ(package->logged[0].name, "sound_started");
    EXPECT_EQ(package->logged[0].parameters,
              (std::unordered_map<std::string, std::string>{{"link", "wifi"}, {"output", "usb"}, {"codec", "opus"}}));
    EXPECT_EQ(package->logged[1].name, "display_forgotten");
    EXPECT_TRUE(package->logged[1].parameters.empty());

    // Role and model family stay at their defaults, to show that an unset role is handed over
    // without a value and the default family as "other".
    AnalyticsUserProperties properties;
    properties.appVersion = *AppVersion::parse("3.0", "7");
    properties.systemVersion = SystemVersion{12, 0, 0};
    recorder->setUserProperties(properties);
    executor.runReady();
    using Property = std::pair<std::string, std::optional<std::string>>;
    EXPECT_EQ(package->properties, (std::vector<Property>{{"role", std::nullopt},
                                                          {"app_version", "3.0 (7)"},
                                                          {"system_version", "12.0.0"},
                                                          {"model_family", "other"}}));
}

TEST_F(AnalyticsPackageRecorderTest, ThePackageIsConfiguredOncePerLaunch) {
    auto first = makeRecorder(recorderConfiguration());
    // Drops the first recorder's line so that the checks below count only what later ones log.
    log.clear();
    auto same = makeRecorder(recorderConfiguration());
    EXPECT_EQ(same->availability(), AnalyticsPackageAvailability::active);
    EXPECT_TRUE(log.entries().empty());
    // A different ID cannot reconfigure the package: this recorder is active too, but logs one
    // line, and the first ID stays in force.
    auto other = makeRecorder(recorderConfiguration("1:43:ios:cafe"));
    EXPECT_EQ(other->availability(), AnalyticsPackageAvailability::active);
    EXPECT_EQ(log.messages(LogCategory::analytics).size(), 1u);
    EXPECT_TRUE(log.contains("another application ID"));
    EXPECT_EQ(package->configured.size(), 1u);
    EXPECT_EQ(launch.configuredAppID(), "1:42:ios:beef");
}

TEST(AnalyticsPackageRecorderThreadsTest, EventsFromOneThreadArriveInTheirOrder) {
    RecordingLogSink log;
    auto package = std::make_shared<RecorderFakePackage>();
    asio::io_context context;
    AnalyticsPackageLaunch launch;
    AnalyticsPackageRecorder recorder(recorderConfiguration(), log, kRecorderHost, package, context.get_executor(),
                                      launch);
    // Keeps run() from returning while the queue is empty, which could otherwise happen before the
    // first event is posted.
    auto work = asio::make_work_guard(context);
    std::thread runner([&context] { context.run(); });
    constexpr int kPerThread = 200;
    std::vector<std::thread> callers;
    for (int caller = 0; caller < 3; ++caller) {
        callers.emplace_back([&recorder, caller] {
            for (int index = 0; index < kPerThread; ++index) {
                // Packs caller and index into one number: caller 2 at index 57 sends 2057, which
                // is later split into 2 and 57. This works while kPerThread stays at or below
                // 1000.
                recorder.record(AnalyticsEvent::timedCaptureTaken(caller * 1000 + index));
            }
        });
    }
    for (auto& caller : callers) {
        caller.join();
    }
    // Released only after all callers have joined, so run() finishes the queued events and then
    // returns. Joining the runner then makes the log readable without the lock.
    work.reset();
    runner.join();
    ASSERT_EQ(package->logged.size(), 3u * kPerThread);
    // Holds the index expected next from each caller. Callers may interleave freely, but a lost,
    // repeated or swapped event breaks its own caller's count.
    std::vector<int> next(3, 0);
    for (const auto& logged : package->logged) {
        const int value = std::stoi(logged.parameters.at("seconds"));
        EXPECT_EQ(value % 1000, next[static_cast<std::size_t>(value / 1000)]++);
    }
}

} // namespace
} // namespace ov::analytics_package_recorder_test
