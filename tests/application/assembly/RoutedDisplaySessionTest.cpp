// A real display session behind the registry's seam, on a step executor and a virtual clock: the
// greeted connection is adopted through `bind`, quitting says goodbye with the registry's cause on
// the computer's connection, and the session's going dormant reaches the registry with the very
// object the registry holds.

#include "application/assembly/DisplaySessionAssembly.h"
#include "application/assembly/RoutedDisplaySession.h"
#include "application/session/DisplaySession.h"
#include "core/concurrency/StepExecutor.h"
#include "core/concurrency/VirtualClock.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "ports/stage/StageSurface.h"
#include "ports/testing/FakeDisplayPeerConnection.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <gtest/gtest.h>

namespace ov::routed_display_session_test {
namespace {

class RoutedTestBoard final : public SessionStageBoard {
public:
    void publish(InstallationID, const SessionStatus& status) override { statuses.push_back(status); }
    void rememberComputer(const RememberedPeer&) override {}
    bool otherComputerHasSurface(InstallationID) const override { return false; }
    bool otherComputerAwaitsFirstFrame(InstallationID) const override { return false; }
    std::int64_t computersShowingPicture() const override { return 0; }
    std::vector<SessionStatus> statuses;
};

class RoutedTestActivities final : public SessionPowerActivities {
public:
    asio::awaitable<void> keepPanelAwake(bool, InstallationID, std::optional<DisplaySleepCause>, bool, bool) override {
        co_return;
    }
    asio::awaitable<void> forget(InstallationID) override { co_return; }
    asio::awaitable<void> lightPanel() override { co_return; }
};

/// A stage that plans a panel but opens no surface.
class RoutedTestStage final : public StageSurfaceProvider {
public:
    asio::awaitable<std::shared_ptr<StageSurface>> openSurface(InstallationID) override { co_return nullptr; }
    asio::awaitable<void> closeSurface(InstallationID) override { co_return; }
    asio::awaitable<std::optional<DisplayPanel>> plannedPanel(InstallationID) override {
        co_return DisplayPanel(PixelSize{1920, 1080}, PixelSize{1920, 1080}, PointSize{1920, 1080}, BackingScale{1.0},
                               true, RefreshRate(60), PhysicalSize{520.0, 290.0});
    }
    AsyncQueue<std::optional<DisplayPanel>> stagePanelUpdates() override {
        return AsyncQueue<std::optional<DisplayPanel>>();
    }
};

class RoutedDisplaySessionTest : public ::testing::Test {
protected:
    RoutedDisplaySessionTest() {
        DisplaySessionAssembly assembly;
        assembly.executor = step.executor();
        assembly.environment.build = BuildVersions{AppVersion{MarketingVersion(1, 2, 0), 42},
                                                   *ProtocolVersionRange::make(ProtocolVersion{3}, ProtocolVersion{1})};
        assembly.environment.clock = clock;
        assembly.environment.log = log;
        assembly.environment.surfaces = std::make_shared<RoutedTestStage>();
        assembly.board = board;
        assembly.activities = std::make_shared<RoutedTestActivities>();
        maker = makeDisplaySessionMaker(std::move(assembly));
    }

    ~RoutedDisplaySessionTest() override {
        if (routed) {
            routed->finishInputs();
            step.runReady();
            if (auto* display = dynamic_cast<RoutedDisplaySession*>(routed.get())) {
                display->session()->stop();
            }
            step.runReady();
        }
    }

    /// A greeted connection of the computer, as the registry routes it.
    RoutedConnection greetedConnection() {
        const auto id = ConnectionID(Uuid::random());
        peer = std::make_shared<testing::FakeDisplayPeerConnection>(step.executor(), testing::FakePeerConnection::Facts{});
        peer->onSend([this](const wire::ControlMessage& message) { sent.push_back(message); });
        AdmissionHandshake handshake;
        handshake.connection = id;
        handshake.local.name = "Display";
        handshake.local.protocolVersions = *ProtocolVersionRange::make(ProtocolVersion{3}, ProtocolVersion{1});
        handshake.linkView = LinkKind::ethernet;
        wire::ComputerGreeting greeting;
        greeting.identity.installation = computer.uuid();
        greeting.identity.name = "Computer";
        greeting.identity.appVersion = "1.2";
        greeting.identity.build = 42;
        greeting.identity.protocolVersions = wire::ProtocolVersions::thisBuild();
        greeting.linkClass = wire::WireLinkClass::ethernet;
        return RoutedConnection{id, peer, handshake, wire::ControlMessage(greeting),
                                std::make_shared<LockedValue<MonotonicInstant>>(clock->now()), clock->now()};
    }

    template <class T>
    std::vector<T> sentOfKind() const {
        std::vector<T> found;
        for (const auto& message : sent) {
            if (const auto* value = message.as<T>()) {
                found.push_back(*value);
            }
        }
        return found;
    }

    StepExecutor step;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(step, MonotonicInstant(1'000'000'000));
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
    std::shared_ptr<RoutedTestBoard> board = std::make_shared<RoutedTestBoard>();
    RoutedSessionMaker maker;
    InstallationID computer = InstallationID(Uuid::random());
    std::shared_ptr<RoutedSession> routed;
    std::shared_ptr<testing::FakeDisplayPeerConnection> peer;
    std::vector<wire::ControlMessage> sent;
};

TEST_F(RoutedDisplaySessionTest, QuittingSaysGoodbyeWithTheRegistrysCauseAndReportsTheSessionDormant) {
    for (const auto reason : {wire::WireGoodbyeReason::quit, wire::WireGoodbyeReason::update,
                              wire::WireGoodbyeReason::signingOut, wire::WireGoodbyeReason::restarting}) {
        SCOPED_TRACE(std::string(wire::toToken(reason)));
        sent.clear();
        std::vector<std::shared_ptr<RoutedSession>> dormant;
        RoutedSessionSeed seed{computer, CableState::none(), std::nullopt, SoundOutput::none(),
                               [&](InstallationID from, std::shared_ptr<RoutedSession> session) {
                                   EXPECT_EQ(from, computer);
                                   dormant.push_back(std::move(session));
                               }};
        routed = maker(std::move(seed));
        asio::co_spawn(step.executor(), routed->start(), asio::detached);
        step.runReady();
        ASSERT_TRUE(routed->bind(greetedConnection()));
        step.runReady();
        // The session went on from admission's handshake: it stated the display's greeting.
        ASSERT_EQ(sentOfKind<wire::DisplayGreeting>().size(), 1U);
        EXPECT_FALSE(sentOfKind<wire::DisplayGreeting>().front().isProvisional());
        EXPECT_FALSE(board->statuses.empty());

        bool quitReturned = false;
        asio::co_spawn(
            step.executor(),
            [&]() -> asio::awaitable<void> {
                co_await routed->quit(reason);
                quitReturned = true;
            },
            asio::detached);
        step.runReady();
        EXPECT_TRUE(quitReturned);
        const auto goodbyes = sentOfKind<wire::GoodbyeNotice>();
        ASSERT_EQ(goodbyes.size(), 1U);
        EXPECT_EQ(goodbyes.front().reason, reason);
        ASSERT_EQ(dormant.size(), 1U);
        EXPECT_EQ(dormant.front(), routed);
        EXPECT_TRUE(routed->retireIfIdle());
        // A retired session binds nothing more.
        EXPECT_FALSE(routed->bind(greetedConnection()));
        routed->finishInputs();
        step.runReady();
    }
}

} // namespace
} // namespace ov::routed_display_session_test
