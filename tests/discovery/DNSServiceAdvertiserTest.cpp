/*
 * Drives the advertiser without a real DNS-SD daemon or real time: a scripted registrar answers
 * its calls, a virtual clock triggers its retries, and a step executor runs its coroutines when
 * told to. Registrations are numbered from 0, and a reply names the number it belongs to, which is
 * how late replies are told apart. Tests act through the fixture's helpers, then compare the
 * registrar's recorded numbers and the queued statuses. The last test needs none of this and
 * checks how a peer announcement turns into a registration and its text record.
 */
#include "discovery/DNSServicePeerAdvertiser.h"
#include "discovery/DNSServiceTextRecord.h"
#include "discovery/DNSServiceAdvertiser.h"

#include "core/concurrency/StepExecutor.h"
#include "core/concurrency/VirtualClock.h"
#include "core/logging/testing/RecordingLogSink.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include <deque>

namespace ov::dns_service_advertiser_test {
namespace {

/// Records every call and answers with scripted outcomes; replies are delivered by the test.
class FakeRegistrar final : public ServiceRegistrar {
public:
    // Shared between test and fake, because the advertiser takes ownership of the registrar and
    // the test could not reach it afterwards.
    struct State {
        std::vector<std::uint64_t> registered;
        std::vector<std::uint32_t> interfaceIndexes;
        std::vector<std::uint64_t> updated;
        std::vector<std::uint64_t> removed;
        // Used up from the front, one per registration; once it is empty, registrations succeed.
        std::deque<DNSServiceOutcome> registerOutcomes;
        // Unlike the registration outcomes this one is not used up: it answers every update until
        // the test changes it.
        DNSServiceOutcome updateOutcome = DNSServiceOutcome::success();
        ReplyHandler handler;
    };
    explicit FakeRegistrar(std::shared_ptr<State> state) : state_(std::move(state)) {}

    // Stored in the shared state so that the test can play the daemon and deliver replies at a
    // moment it chooses.
    void setReplyHandler(ReplyHandler handler) override { state_->handler = std::move(handler); }
    DNSServiceOutcome registerService(std::uint64_t number, const DNSServiceType&, const ServiceRegistration&,
                                      std::uint32_t interfaceIndex) override {
        // Recorded before the outcome is looked up, so failed attempts count too. The retry tests
        // rely on this when they compare the size of the list.
        state_->registered.push_back(number);
        state_->interfaceIndexes.push_back(interfaceIndex);
        if (state_->registerOutcomes.empty()) {
            return DNSServiceOutcome::success();
        }
        auto outcome = state_->registerOutcomes.front();
        state_->registerOutcomes.pop_front();
        return outcome;
    }
    DNSServiceOutcome updateTextRecord(std::uint64_t number, const std::vector<std::uint8_t>&) override {
        state_->updated.push_back(number);
        return state_->updateOutcome;
    }
    void remove(std::uint64_t number) override { state_->removed.push_back(number); }

private:
    std::shared_ptr<State> state_;
};

class AdvertiserTest : public ::testing::Test {
protected:
    // The order of these members matters: they are initialised from top to bottom, and the
    // advertiser's initialiser uses the executor, clock, log and fake declared above it.
    StepExecutor step;
    VirtualClock clock{step};
    RecordingLogSink log;
    std::shared_ptr<FakeRegistrar::State> fake = std::make_shared<FakeRegistrar::State>();
    // The advertiser asks for this through a lambda that reads the member at call time, so a test
    // can still change it before it advertises. Zero stands for an interface that doesn't exist.
    std::uint32_t interfaceIndex = 7;
    std::shared_ptr<DNSServiceAdvertiser> advertiser =
        DNSServiceAdvertiser::make(step.executor(), *DNSServiceType::make("_orvane._tcp"), "Advertisement", clock,
                                   log, nullptr, std::make_unique<FakeRegistrar>(fake),
                                   [this](const std::string&) { return interfaceIndex; });
    // Subscribed before anything is advertised, so the first drain also contains the initial
    // notAdvertised.
    AsyncQueue<AdvertisementStatus> statuses = advertiser->statusUpdates();

    // Spawns the coroutine and runs the executor until nothing is ready. Its completion is not
    // reported; tests judge by the fake's lists and the statuses.
    void advertise(ServiceRegistration registration) {
        asio::co_spawn(step.executor(), advertiser->advertise(std::move(registration)), asio::detached);
        step.runReady();
    }
    void reply(RegistrationReply reply) {
        fake->handler(std::move(reply));
        step.runReady();
    }
    void advance(TimeSpan span) {
        clock.advance(span);
        step.runReady();
    }
    // Takes the statuses buffered so far and leaves the queue empty, so consecutive calls show
    // only what happened in between.
    std::vector<AdvertisementStatus> drained() {
        std::vector<AdvertisementStatus> taken;
        // The count is fixed beforehand so that the coroutine doesn't go on to wait for a status
        // that hasn't come. It also has to finish within runReady, as it writes to locals of this
        // function by reference.
        const std::size_t count = statuses.bufferedCount();
        asio::co_spawn(
            step.executor(),
            [&]() -> asio::awaitable<void> {
                for (std::size_t i = 0; i < count; ++i) {
                    if (auto status = co_await statuses.next(asio::use_awaitable)) {
                        taken.push_back(*status);
                    }
                }
            },
            asio::detached);
        step.runReady();
        return taken;
    }
    // The text only has to differ between calls for the advertiser to see a change; the fake
    // ignores its content.
    static ServiceRegistration display(std::string txt = "a=1") {
        return {"Display", 5000, std::vector<std::uint8_t>(txt.begin(), txt.end()), std::nullopt};
    }
};

TEST_F(AdvertiserTest, SameServiceRegistersOnceAndUpdatesOnlyTheTextRecord) {
    advertise(display());
    advertise(display());
    EXPECT_EQ(fake->registered.size(), 1u);
    EXPECT_TRUE(fake->updated.empty());

    advertise(display("a=2"));
    EXPECT_EQ(fake->registered.size(), 1u);
    // The update goes to number 0, the registration that is already running.
    EXPECT_EQ(fake->updated, std::vector<std::uint64_t>{0});

    // When the update fails, the advertiser falls back to replacement: registration 0 is removed
    // and 1 takes its place with the new text.
    fake->updateOutcome = DNSServiceOutcome::failed(-1);
    advertise(display("a=3"));
    EXPECT_EQ(fake->registered, (std::vector<std::uint64_t>{0, 1}));
    EXPECT_EQ(fake->removed, std::vector<std::uint64_t>{0});

    // A name can't be changed by a text update, so the same text under a new name replaces
    // registration 1 with 2.
    auto renamed = display("a=3");
    renamed.name = "Other";
    advertise(renamed);
    EXPECT_EQ(fake->registered, (std::vector<std::uint64_t>{0, 1, 2}));
    EXPECT_EQ(fake->removed, (std::vector<std::uint64_t>{0, 1}));
}

TEST_F(AdvertiserTest, ConflictRenameIsLoggedAndStaleRepliesIgnored) {
    advertise(display());
    // The reply carries another name than the one requested, which is how a rename after a
    // conflict becomes visible. The status must show the new name.
    reply({0, DNSReplyFlags{DNSReplyFlags::add}, DNSServiceOutcome::success(), "Display #2"});
    EXPECT_TRUE(log.contains("Advertisement registered as \"Display #2\" after the system renamed it"));
    EXPECT_EQ(drained(), (std::vector{AdvertisementStatus::notAdvertised(), AdvertisementStatus::registering(),
                                      AdvertisementStatus::registered("Display #2")}));

    // A new port also forces a new registration, so number 0 is removed and number 1 is current.
    auto moved = display();
    moved.port = 5001;
    advertise(moved);
    // Discards the statuses caused by the move; whatever appears below could only come from the
    // stale reply.
    drained();
    reply({0, DNSReplyFlags{}, DNSServiceOutcome::failed(-3), std::nullopt});  // of the removed registration
    EXPECT_TRUE(drained().empty());
    EXPECT_EQ(fake->registered.size(), 2u);
}

TEST_F(AdvertiserTest, FailuresRetryOrRefuseByOutcome) {
    // Two denials for the first two tries; the third finds the queue empty and succeeds.
    fake->registerOutcomes = {DNSServiceOutcome::localNetworkDenied(), DNSServiceOutcome::localNetworkDenied()};
    advertise(display());
    EXPECT_EQ(drained().back(), AdvertisementStatus::refused(AdvertisementRefusal::localNetworkDenied));
    // The retry after a denial is due at exactly 2000 ms: nothing at 1999, the second registration
    // one millisecond later.
    advance(TimeSpan::milliseconds(1999));
    EXPECT_EQ(fake->registered.size(), 1u);
    advance(TimeSpan::milliseconds(1));
    EXPECT_EQ(fake->registered.size(), 2u);
    advance(TimeSpan::seconds(2));
    EXPECT_EQ(fake->registered.size(), 3u);
    // The denial stands until a reply says otherwise: no flicker to registering.
    EXPECT_TRUE(drained().empty());

    // Number 2 is the third registration. An unavailable daemon changes the status back to
    // registering and is retried after one second, not two.
    reply({2, DNSReplyFlags{}, DNSServiceOutcome::daemonUnavailable(), std::nullopt});
    EXPECT_EQ(drained(), std::vector{AdvertisementStatus::registering()});
    advance(TimeSpan::seconds(1));
    EXPECT_EQ(fake->registered.size(), 4u);

    // Any other error is final: the status turns to refused, and ten more seconds bring no fifth
    // registration.
    reply({3, DNSReplyFlags{}, DNSServiceOutcome::failed(-42), std::nullopt});
    EXPECT_EQ(drained(), std::vector{AdvertisementStatus::refused(AdvertisementRefusal::refusedBySystem)});
    EXPECT_TRUE(log.contains("Advertisement refused by the system, DNS-SD error -42"));
    advance(TimeSpan::seconds(10));
    EXPECT_EQ(fake->registered.size(), 4u);
}

TEST_F(AdvertiserTest, WithdrawCancelsAPendingRetry) {
    // The first try fails in a way that would be retried after one second, so a retry is pending
    // when withdraw runs. Five seconds pass to show that it was cancelled.
    fake->registerOutcomes = {DNSServiceOutcome::daemonUnavailable()};
    advertise(display());
    asio::co_spawn(step.executor(), advertiser->withdraw(), asio::detached);
    step.runReady();
    advance(TimeSpan::seconds(5));
    EXPECT_EQ(fake->registered.size(), 1u);
    EXPECT_EQ(drained().back(), AdvertisementStatus::notAdvertised());
}

TEST_F(AdvertiserTest, MissingInterfaceIsRefusedWithoutRegistering) {
    // Makes the lookup of the named interface fail. The advertiser must refuse before it reaches
    // the registrar, so not even a failed attempt is recorded.
    interfaceIndex = 0;
    auto onInterface = display();
    onInterface.interface = NetworkInterfaceID{"veth-gone"};
    advertise(onInterface);
    EXPECT_TRUE(fake->registered.empty());
    EXPECT_TRUE(log.contains("Advertisement refused: interface veth-gone does not exist"));
    EXPECT_EQ(drained().back(), AdvertisementStatus::refused(AdvertisementRefusal::refusedBySystem));
}

TEST(DNSServicePeerAdvertiser, AnnouncementBecomesARegistration) {
    PeerAnnouncement announcement{
        .name = std::string(70, 'n'),
        .installationID = *InstallationID::fromString("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9"),
        .protocolVersion = ProtocolVersion{3},
        .port = *ListeningPort::fromNumber(50000),
        .interface = std::nullopt,
        .deviceKind = DeviceKind::computer,
        .isIPv6Off = false,
        .offersKeyboardMouse = true,
    };
    const auto registration = DNSServicePeerAdvertiser::registration(announcement);
    EXPECT_EQ(registration.name, std::string(63, 'n'));
    EXPECT_EQ(registration.port, 50000);
    // The whole map is compared, so it also proves what is left out: no kind for a computer and no
    // entry for IPv6 while it isn't off. The installation ID is written in lower case although it
    // was given in upper case.
    EXPECT_EQ(DNSServiceTextRecord::decode(registration.textRecord),
              (DNSServiceTextRecord::TextEntries{{"install", "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9"},
                                              {"keyboardmouse", "1"},
                                              {"protocol", "3"}}));

    // A kind other than computer is written out, while protocol version 0 is left out instead of
    // being sent as "0".
    announcement.deviceKind = DeviceKind::iPad;
    announcement.protocolVersion = ProtocolVersion{0};
    const auto entries = DNSServiceTextRecord::decode(DNSServicePeerAdvertiser::textRecord(announcement));
    EXPECT_EQ(entries.at("kind"), "iPad");
    EXPECT_FALSE(entries.contains("protocol"));
}

} // namespace
} // namespace ov::dns_service_advertiser_test
