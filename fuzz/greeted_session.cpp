// A display session of a computer that greeted and was accepted, taken whole behind the registry's
// seam: its handshake, reducer, responses, statements, timers and sound pipeline, driven by
// hostile control messages and sound packets in any order. The session must never crash, never
// send a message its own writer refuses, and end when told to quit.
//
// The input is a list of records, each a tag byte, a 16-bit little-endian length and that many
// bytes:
//   tag % 4 == 0: a control message: a 16-bit kind, then its body (bodies that do not read are
//                 dropped, as the transport would end such a connection);
//   tag % 4 == 1: a sound packet on the computer's sound connection: a 48-byte header, then the
//                 payload (headers that do not read are dropped);
//   tag % 4 == 2: time passes: the length in milliseconds, so timers fire;
//   tag % 4 == 3: a display-wide fact changes (the length picks which).
// The computer greeted with every feature the display offers; the seeds in
// fuzz/corpus/greeted_session (scripts/fuzz-seeds writes them) hold one valid body of every control
// message kind, each followed by time passing, and sound packets with display-wide changes.

#include "application/assembly/DisplaySessionAssembly.h"
#include "application/assembly/DisplaySoundPipelines.h"
#include "application/assembly/RoutedDisplaySession.h"
#include "application/registry/AdmissionHandshake.h"
#include "application/session/DisplaySession.h"
#include "core/concurrency/StepExecutor.h"
#include "core/concurrency/VirtualClock.h"
#include "pipeline/testing/VirtualPipelineTimers.h"
#include "ports/camera/CameraSender.h"
#include "ports/sound/MicrophonePorts.h"
#include "ports/stage/StageSurface.h"
#include "ports/testing/FakeDisplayPeerConnection.h"
#include "ports/testing/FakeSoundPlayer.h"
#include "ports/testing/FakeSoundReceiver.h"
#include "wire/control/ControlMessage.h"
#include "wire/framing/MessageKind.h"
#include "wire/media/SoundPacketHeader.h"
#include "wire/text/WireError.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include <cstdint>
#include <span>

namespace {

using namespace ov;

struct SessionFuzzLog final : LogSink {
    void record(LogEntry) override {}
};

class SessionFuzzBoard final : public SessionStageBoard {
public:
    void publish(InstallationID, const DisplaySessionStatus&) override {}
    void rememberComputer(const RememberedPeer&) override {}
    bool otherComputerHasSurface(InstallationID) const override { return false; }
    bool otherComputerAwaitsFirstFrame(InstallationID) const override { return false; }
    std::int64_t computersShowingPicture() const override { return 0; }
    StagePlacement placement(InstallationID) const override { return placed; }
    void requestPlacement(StagePlacement placement, InstallationID) override { placed = placement; }
    void setShowsStatistics(bool, InstallationID) override {}
    StagePlacement placed = StagePlacement::fullScreen;
};

class SessionFuzzActivities final : public SessionPowerActivities {
public:
    asio::awaitable<void> keepPanelAwake(bool, InstallationID, std::optional<DisplaySleepCause>, bool, bool) override {
        co_return;
    }
    asio::awaitable<void> forget(InstallationID) override { co_return; }
    asio::awaitable<void> lightPanel() override { co_return; }
};

/// A stage that plans a panel, so the display states its greeting, and opens no surface.
class SessionFuzzStage final : public StageSurfaceProvider {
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

class SessionFuzzPlayers final : public SoundPlayerFactory {
public:
    std::unique_ptr<SoundPlayer> makePlayer() const override { return std::make_unique<testing::FakeSoundPlayer>(); }
};

class SessionFuzzDevices final : public SessionMicrophoneHub, public SessionCameraHub {
public:
    asio::awaitable<void> withdraw(InstallationID) override { co_return; }
    asio::awaitable<void> ask(InstallationID) override { co_return; }
    asio::awaitable<void> listen(std::shared_ptr<MicrophoneSender> sender, InstallationID, bool) override {
        sender->close();
        co_return;
    }
    asio::awaitable<void> setAway(std::shared_ptr<MicrophoneSender>, bool) override { co_return; }
    asio::awaitable<void> listen(std::shared_ptr<CameraSender> sender, InstallationID, std::shared_ptr<LogSink>) override {
        sender->close();
        co_return;
    }
    DisplayMicrophoneAvailability microphoneAvailability() const override { return DisplayMicrophoneAvailability::ready; }
    bool microphoneHoldsPictures() const override { return false; }
    std::optional<DisplayCameraAvailability> cameraAvailability() const override {
        return DisplayCameraAvailability::of(DisplayCameraAvailability::Kind::noCamera);
    }
    bool cameraHoldsPictures() const override { return false; }
};

/// Every message the session sends must be one its own writer takes.
void checkSent(const wire::ControlMessage& message) {
    try {
        static_cast<void>(message.encodedBody());
    } catch (const wire::WireError&) {
        __builtin_trap();
    }
}

std::uint16_t littleEndian16(std::span<const std::uint8_t> bytes) {
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

RoutedSessionInput displayFact(std::uint16_t which, SessionFuzzBoard& board) {
    using R = RoutedSessionInput;
    switch (which % 12) {
    case 0: return {R::LockChanged{(which & 0x100) != 0}};
    case 1: return {R::Away{(which & 0x100) != 0}};
    case 2: return {R::BrightnessChanged{PanelBrightness(static_cast<std::uint32_t>(which) * 997U % 1'000'001U)}};
    case 3: return {R::CableChanged{CableState::none()}};
    case 4: return {R::DisplayWillSleep{wire::WireSleepReason::displaySleep}};
    case 5:
        board.placed = (which & 0x100) != 0 ? StagePlacement::pictureInPicture : StagePlacement::fullScreen;
        return {R::PlacementChanged{}};
    case 6: return {R::CameraAvailabilityChanged{}};
    case 7: return {R::SoundConsentChanged{}};
    case 8: return {R::WakeComputer{}};
    case 9: return {R::Reconnect{}};
    case 10: return {R::LinkJitterChanged{TimeSpan::milliseconds(static_cast<std::int64_t>(which >> 8))}};
    default: return {R::FirstFrameShownOnStage{}};
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ov;
    StepExecutor step;
    auto clock = std::make_shared<VirtualClock>(step, MonotonicInstant(1'000'000'000));
    testing::VirtualPipelineTimers timers(*clock, step);
    auto log = std::make_shared<SessionFuzzLog>();
    auto board = std::make_shared<SessionFuzzBoard>();
    auto devices = std::make_shared<SessionFuzzDevices>();

    DisplaySessionAssembly assembly;
    assembly.executor = step.executor();
    assembly.environment.build =
        BuildVersions{AppVersion{MarketingVersion(1, 2, 0), 42}, *ProtocolVersionRange::make(ProtocolVersion{3}, ProtocolVersion{1})};
    assembly.environment.clock = clock;
    assembly.environment.log = log;
    assembly.environment.surfaces = std::make_shared<SessionFuzzStage>();
    assembly.environment.microphone = devices;
    assembly.environment.camera = devices;
    // The fuzzer's own virtual timers drive the sound pipeline, so a run never waits on the wall clock.
    assembly.environment.sounds = std::make_shared<DisplaySoundPipelineMaker>(
        std::make_shared<SessionFuzzPlayers>(), clock, log, nullptr, &timers);
    assembly.board = board;
    assembly.activities = std::make_shared<SessionFuzzActivities>();
    const auto maker = makeDisplaySessionMaker(std::move(assembly));

    const InstallationID computer(Uuid::fromString("00000000-0000-4000-8000-0000000000c1").value());
    auto routed = maker(RoutedSessionSeed{computer, CableState::unknown(), PanelBrightness(500'000), SoundOutput::none(),
                                          nullptr});
    asio::co_spawn(step.executor(), routed->start(), asio::detached);
    step.runReady();

    const ConnectionID id(Uuid::fromString("00000000-0000-4000-8000-0000000000a1").value());
    auto peer = std::make_shared<testing::FakeDisplayPeerConnection>(step.executor(), testing::FakePeerConnection::Facts{});
    peer->onSend(checkSent);
    AdmissionHandshake handshake;
    handshake.connection = id;
    handshake.local.name = "Display";
    handshake.local.protocolVersions = *ProtocolVersionRange::make(ProtocolVersion{3}, ProtocolVersion{1});
    handshake.linkView = LinkKind::ethernet;
    handshake.offers.sound = handshake.offers.opusSound = handshake.offers.microphone = true;
    handshake.offers.camera = handshake.offers.power = handshake.offers.pictureInPicture = true;
    handshake.offers.keyboardMouse = handshake.offers.desktopControl = handshake.offers.closeApp = true;
    wire::ComputerGreeting greeting;
    greeting.identity.installation = computer.uuid();
    greeting.identity.name = "Computer";
    greeting.identity.appVersion = "1.2";
    greeting.identity.build = 42;
    greeting.identity.protocolVersions = wire::ProtocolVersions::thisBuild();
    greeting.linkClass = wire::WireLinkClass::ethernet;
    greeting.offeredFeatures = {"sound", "sound.opus", "microphone", "camera", "power", "pictureInPicture",
                                "keyboardMouse", "desktopControl", "closeApp"};
    auto lastHeard = std::make_shared<LockedValue<MonotonicInstant>>(clock->now());
    if (!routed->bind(RoutedConnection{id, peer, handshake, wire::ControlMessage(greeting), lastHeard, clock->now()})) {
        __builtin_trap();
    }
    step.runReady();

    std::shared_ptr<testing::FakeSoundReceiver> sound;
    std::span<const std::uint8_t> rest(data, size);
    // A bound on the records of one input keeps every run short.
    for (int records = 0; rest.size() >= 3 && records < 512; ++records) {
        const std::uint8_t tag = rest[0];
        const std::size_t length = std::min<std::size_t>(littleEndian16(rest.subspan(1, 2)), rest.size() - 3);
        const auto record = rest.subspan(3, length);
        rest = rest.subspan(3 + length);
        switch (tag % 4) {
        case 0: {
            if (record.size() < 2) {
                break;
            }
            // Only kinds the reader knows reach a decoder; the reader skips the others.
            const auto kind = wire::messageKind(littleEndian16(record));
            if (!kind || !wire::travelsOnControlChannel(*kind)) {
                break;
            }
            try {
                auto decoded = wire::ControlMessage::decode(*kind, record.subspan(2));
                routed->post({RoutedSessionInput::Message{id, std::move(decoded.message), clock->now()}});
            } catch (const wire::WireError&) {
            }
            break;
        }
        case 1: {
            if (record.size() < wire::SoundPacketHeader::encodedLength) {
                break;
            }
            if (!sound || tag % 64 == 1) {
                // A new sound connection supersedes the one before, as on the wire.
                sound = std::make_shared<testing::FakeSoundReceiver>(step.executor());
                peer->arriveSoundConnection(sound, testing::FakeDisplayPeerConnection::enderOf(sound));
                step.runReady();
            }
            try {
                const auto header = wire::SoundPacketHeader::decode(record.first(wire::SoundPacketHeader::encodedLength));
                const auto payload = record.subspan(wire::SoundPacketHeader::encodedLength);
                sound->deliver(header.header, std::vector<std::uint8_t>(payload.begin(), payload.end()));
            } catch (const wire::WireError&) {
            }
            break;
        }
        case 2:
            lastHeard->withLock([&](MonotonicInstant& at) { at = clock->now(); });
            timers.advance(TimeSpan::milliseconds(static_cast<std::int64_t>(length)));
            clock->advance(TimeSpan::milliseconds(static_cast<std::int64_t>(length)));
            break;
        default:
            routed->post(displayFact(static_cast<std::uint16_t>(length | (tag << 8)), *board));
            break;
        }
        step.runReady();
    }

    bool quitReturned = false;
    asio::co_spawn(
        step.executor(),
        [&]() -> asio::awaitable<void> {
            co_await routed->quit(wire::WireGoodbyeReason::quit);
            quitReturned = true;
        },
        asio::detached);
    step.runReady();
    // A goodbye waits for its write at most its second.
    clock->advance(TimeSpan::seconds(2L));
    step.runReady();
    if (!quitReturned) {
        __builtin_trap();
    }
    routed->finishInputs();
    step.runReady();
    if (auto* display = dynamic_cast<RoutedDisplaySession*>(routed.get())) {
        display->session().stop();
    }
    step.runReady();
    return 0;
}
