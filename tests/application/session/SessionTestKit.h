#pragma once

#include "application/session/DisplaySession.h"
#include "core/concurrency/StepExecutor.h"
#include "core/concurrency/VirtualClock.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "ports/stage/StageSurface.h"
#include "ports/testing/FakeDisplayPeerConnection.h"
#include "ports/testing/FakeFrameReceiver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ov::testing {

/// Everything a session did that a test looks at, in the order it happened: messages sent
/// ("C1 > timeProbe"), connections closed ("C1 closed(superseded)"), calls on the neighbours.
class SessionTranscript {
public:
    void add(std::string line) { lines_.push_back(std::move(line)); }
    /// The lines since the last call.
    std::vector<std::string> take() {
        std::vector<std::string> taken(lines_.begin() + static_cast<std::ptrdiff_t>(taken_), lines_.end());
        taken_ = lines_.size();
        return taken;
    }
    const std::vector<std::string>& all() const { return lines_; }

private:
    std::vector<std::string> lines_;
    std::size_t taken_ = 0;
};

std::string sessionConnectionName(const ConnectionID& id);
ConnectionID sessionConnection(std::uint8_t n);
InstallationID sessionComputer(std::uint8_t n);
PeerDescription sessionComputerPeer(std::uint8_t n);
BuildVersions sessionBuild();

/// A handshake that reads the few messages the tests send and states a greeting once.
class ScriptedHandshake final : public session::SessionHandshake {
public:
    ScriptedHandshake(ConnectionID connection, LinkKind localLink, session::SharedFeatures features)
        : connection_(connection), localLink_(localLink), features_(features) {}

    session::MessageFromComputer receive(const wire::ControlMessage& message, MonotonicInstant at) override;
    std::optional<DisplaySessionEvent> sessionEvent(const session::MessageFromComputer& reading) const override;
    wire::ControlMessage notice(PeerFarewell farewell) const override;
    std::optional<wire::ControlMessage> statement(const DisplayPanel& panel) override;
    bool hasStated() const override { return stated_; }
    bool isComputerAccepted() const override { return facts_.has_value() && accepts; }
    session::SharedFeatures shares() const override { return features_; }
    bool isComputerInSetup() const override { return inSetup; }
    std::optional<ComputerFacts> computer() const override { return facts_; }
    std::optional<PeerIdentityKey> computerFilesKey() const override { return filesKey; }
    std::optional<PeerIdentityKey> computerStatedKey() const override { return statedKey; }

    bool computerTakesCapsLockKey() const override { return takesCapsLockKey; }
    std::optional<std::uint32_t> statedFrameLimit() const override { return stated_ ? frameLimit : std::nullopt; }

    /// The frame limit each statement offers.
    std::optional<std::uint32_t> frameLimit;
    /// States again at every panel, not only the first time.
    bool restatesEveryPanel = false;
    /// What announced streams carry; their generation comes from the announcement.
    std::optional<StreamProfile> announcedProfile;
    /// Readings given for the next messages, whatever they are, before the scripted ones.
    std::deque<session::MessageFromComputer> readings;

    bool refusesOnlyForBeingPlain() const override { return onlyForBeingPlain; }
    SoundCoding soundCoding() const override { return coding; }

    bool inSetup = false;
    /// False: the computer greeted, but its protocol range does not meet this display's.
    bool accepts = true;
    bool onlyForBeingPlain = false;
    SoundCoding coding = SoundCoding::pcm16;
    bool takesCapsLockKey = false;
    std::optional<PeerIdentityKey> filesKey;
    std::optional<PeerIdentityKey> statedKey;
    std::optional<std::pair<LinkKind, LinkKind>> linkViews() const override;
    std::optional<wire::WireSleepReason> computerSleepReason() const override { return sleepReason_; }
    wire::ControlMessage incompatibleRefusal() const override;
    wire::ControlMessage unsupportedStreamRefusal() const override;

private:
    ConnectionID connection_;
    LinkKind localLink_;
    session::SharedFeatures features_;
    std::optional<ComputerFacts> facts_;
    std::optional<wire::WireSleepReason> sleepReason_;
    bool stated_ = false;
};

/// The computer's greeting, a stream announcement and the notices the tests send.
wire::ControlMessage computerGreetingMessage(std::uint8_t computer);
wire::ControlMessage streamAnnouncementMessage(std::uint64_t generation);
wire::ControlMessage goodbyeMessage(wire::WireGoodbyeReason reason);
wire::ControlMessage sleepMessage();
wire::ControlMessage wakeMessage();

class RecordingPowerActivities final : public SessionPowerActivities {
public:
    explicit RecordingPowerActivities(SessionTranscript& transcript) : transcript_(transcript) {}
    asio::awaitable<void> keepPanelAwake(bool wanted, InstallationID, std::optional<DisplaySleepCause>, bool,
                                         bool computerAsleep) override;
    asio::awaitable<void> forget(InstallationID) override;
    asio::awaitable<void> lightPanel() override;

    /// While set, a change of the panel hold waits until `release()`: activities that wait on a
    /// desktop service slow to answer.
    bool holdsPanelHolds = false;
    void release() { held_.push(true); }

private:
    SessionTranscript& transcript_;
    AsyncQueue<bool> held_;
};

class RecordingStageBoard final : public SessionStageBoard {
public:
    explicit RecordingStageBoard(SessionTranscript& transcript) : transcript_(transcript) {}
    void publish(InstallationID, const DisplaySessionStatus& status) override { statuses.push_back(status); }
    void rememberComputer(const RememberedPeer&) override { transcript_.add("board remembers computer"); }
    bool otherComputerHasSurface(InstallationID) const override { return otherHasSurface; }
    bool otherComputerAwaitsFirstFrame(InstallationID) const override { return false; }
    std::int64_t computersShowingPicture() const override { return showingPicture; }
    StagePlacement placement(InstallationID) const override { return placed; }
    void requestPlacement(StagePlacement placement, InstallationID) override {
        transcript_.add(std::string("board places computer ") +
                        (placement == StagePlacement::pictureInPicture ? "pictureInPicture" : "fullScreen"));
    }
    void setShowsStatistics(bool shows, InstallationID) override {
        transcript_.add(std::string("board ") + (shows ? "shows" : "hides") + " the computer's statistics");
    }

    std::vector<DisplaySessionStatus> statuses;
    StagePlacement placed = StagePlacement::fullScreen;
    bool otherHasSurface = false;
    std::int64_t showingPicture = 0;

private:
    SessionTranscript& transcript_;
};

/// A stage with one surface per computer, a fixed planned panel and panel updates the test pushes.
class ScriptedStage final : public StageSurfaceProvider {
public:
    explicit ScriptedStage(SessionTranscript& transcript);
    asio::awaitable<std::shared_ptr<StageSurface>> openSurface(InstallationID installation) override;
    asio::awaitable<void> closeSurface(InstallationID installation) override;
    asio::awaitable<std::optional<DisplayPanel>> plannedPanel(InstallationID installation) override;
    AsyncQueue<std::optional<DisplayPanel>> stagePanelUpdates() override { return AsyncQueue<std::optional<DisplayPanel>>(); }

    static DisplayPanel panel();

    /// While set, an opening (or a planning) of a surface waits until `release()`: a stage busy
    /// with other computers.
    bool holdsOpenings = false;
    bool holdsPlans = false;
    void release() { held_.push(true); }

private:
    SessionTranscript& transcript_;
    std::shared_ptr<StageSurface> surface_;
    AsyncQueue<bool> held_;
};

/// Picture pipelines that record what the session asks of them; the test reports for them.
class ScriptedPictures final : public session::PicturePipelineMaker {
public:
    explicit ScriptedPictures(SessionTranscript& transcript) : transcript_(transcript) {}
    std::optional<int> maker(const session::AnnouncedStream&) const override {
        return offers ? std::optional(0) : std::nullopt;
    }
    bool carriesTiles(const session::AnnouncedStream& stream) const override {
        return stream.profile.tileLayer.has_value();
    }
    std::shared_ptr<session::PicturePipeline> make(int maker, std::shared_ptr<FrameReceiver> stream,
                                                   std::shared_ptr<StageSurface> surface,
                                                   std::function<void(session::PictureReport)> report) override;
    /// Reports as the newest pipeline.
    void report(session::PictureReport report) const { reports_.back()(std::move(report)); }
    int made() const { return static_cast<int>(reports_.size()); }
    /// How many of the pipelines built are still held by anyone.
    int alive() const {
        return static_cast<int>(std::count_if(built_.begin(), built_.end(), [](const auto& weak) { return !weak.expired(); }));
    }
    /// No announced format has a maker.
    bool offers = true;
    /// What every pipeline's statistics window closes with; none keeps no statistics.
    std::shared_ptr<std::optional<session::PictureStatisticsWindow>> window =
        std::make_shared<std::optional<session::PictureStatisticsWindow>>();

private:
    SessionTranscript& transcript_;
    std::vector<std::function<void(session::PictureReport)>> reports_;
    std::vector<std::weak_ptr<session::PicturePipeline>> built_;
};

/// A display session on a step executor and a virtual clock, with recording neighbours.
class SessionFixture : public ::testing::Test {
protected:
    SessionFixture();
    ~SessionFixture() override;

    /// Makes and starts the session with the environment as the test has set it up.
    void startSession();
    /// A new connection of the computer, greeted and bound to the session; `sealed` seals its
    /// control connection, and its data connections too unless `sealsData` is false.
    std::shared_ptr<FakeDisplayPeerConnection> connect(std::uint8_t n, session::SharedFeatures features = {},
                                                       bool sealed = false, bool inSetup = false, bool sealsData = true);
    void deliver(std::uint8_t n, wire::ControlMessage message);
    void closedByTransport(std::uint8_t n, ConnectionClosureCause cause);
    void yield(DisplaySessionInput input) { session->mailbox()->yield(std::move(input)); }
    void run() { step.runReady(); }
    void advance(TimeSpan span) {
        clock->advance(span);
        step.runReady();
    }
    std::vector<std::string> transcript() { return lines.take(); }
    /// A video connection of stream index `index` arriving on connection `n`.
    std::shared_ptr<FakeFrameReceiver> arriveVideo(std::uint8_t n, std::uint8_t index = 0);

    StepExecutor step;
    std::shared_ptr<VirtualClock> clock;
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
    SessionTranscript lines;
    std::shared_ptr<RecordingStageBoard> board = std::make_shared<RecordingStageBoard>(lines);
    std::shared_ptr<RecordingPowerActivities> activities = std::make_shared<RecordingPowerActivities>(lines);
    std::shared_ptr<ScriptedStage> stage = std::make_shared<ScriptedStage>(lines);
    std::shared_ptr<ScriptedPictures> pictures = std::make_shared<ScriptedPictures>(lines);
    DisplaySessionEnvironment environment;
    InstallationID computer = sessionComputer(1);
    std::shared_ptr<DisplaySession> session;
    std::map<std::uint8_t, std::shared_ptr<FakeDisplayPeerConnection>> peers;
    std::map<std::uint8_t, std::shared_ptr<LockedValue<MonotonicInstant>>> heard;
    std::map<std::uint8_t, std::shared_ptr<ScriptedHandshake>> handshakes;
    int dormantCalls = 0;
    /// Connections made from now on take the Caps Lock key as an ordinary key.
    bool connectionsTakeCapsLockKey = false;
    /// The link of connections made from now on, as both ends see it.
    LinkKind connectionsLink = LinkKind::wifi;
    /// Where connections made from now on come from: the computer's address and this machine's
    /// interface; none unknown.
    std::optional<PeerIPAddress> connectionsAddress;
    std::optional<NetworkInterfaceID> connectionsInterface;
};

} // namespace ov::testing
