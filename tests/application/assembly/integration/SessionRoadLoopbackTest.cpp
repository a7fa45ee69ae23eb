// The middle of a computer's road, whole: the real listener on a loopback address, the registry,
// display sessions made by the assembly, the picture pipeline with the raw frame assembler, and a
// surface whose presenter keeps every picture it is given. The test computer greets, announces a
// raw stream and sends frames; the pictures reach the presenter with the pixels sent, the first
// frame is confirmed and reaches the stage board, and quitting says goodbye with its cause. A speed
// test of four bursts on its own video stream is timed and reported, and the statistics reports of
// the periods that follow reach the computer. Raw surfaces: every computer gets its picture when
// their surfaces together pass the budget, or while another computer's session lingers, and one
// that sleeps and leaves keeps none.

#include "ShrugPowerActivities.h"

#include "application/registry/support/RegistryFakes.h"

#include "application/assembly/DisplaySessionAssembly.h"
#include "application/handshake/FrameAssemblerFactory.h"
#include "application/registry/DisplaySessionRegistry.h"
#include "application/stage/StageBoard.h"
#include "core/concurrency/IoRuntime.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "core/settings/SettingsCatalog.h"
#include "platform/clock/UptimeClock.h"
#include "ports/frame/PixelBuffer.h"
#include "ports/stage/StageSurface.h"
#include "ports/testing/FakePeerRecordStore.h"
#include "ports/testing/FakePowerService.h"
#include "ports/testing/FakeSecureStore.h"
#include "ports/testing/FakeSettingsStore.h"
#include "transport/computer/TestComputer.h"
#include "transport/identity/SigningIdentitySeedFactory.h"
#include "transport/listener/TCPConnectionListener.h"
#include "video/raw/RawFrameAssembler.h"
#include "video/raw/RawPictureDescription.h"
#include "wire/control/FeatureOffers.h"
#include "wire/control/SpeedTestMessages.h"
#include "wire/control/StatisticsReport.h"
#include "wire/control/StreamAnnouncement.h"

#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <asio/use_future.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <future>
#include <iostream>
#include <mutex>
#include <thread>

namespace ov::session_road_loopback_test {
namespace {

using namespace std::chrono_literals;
using computer::TestComputerConnection;
using wire::ChannelKind;

// At four bytes a pixel a row is 64 * 4 = 256 bytes and a whole picture 256 * 48 = 12,288 bytes.
// The announcement, the frames and the checks on the shown pictures all take their size from these
// two constants.
constexpr std::uint32_t roadWidth = 64;
constexpr std::uint32_t roadHeight = 48;

/// One picture as the presenter was given it: its sequence number and its visible BGRA rows.
struct ShownPicture {
    std::uint64_t sequence = 0;
    PixelSize size;
    // Rows are packed without padding. It stays empty when the sample had no picture or one that
    // is not BGRA.
    std::vector<std::uint8_t> pixels;
};

/// Keeps a copy of every picture it is given and says at once that it was shown.
class KeepingPresenter final : public FramePresenter {
public:
    // A later call replaces the earlier queue and output. When several sessions share this
    // presenter, the one that attached last is told of the pictures presented from then on.
    void attach(asio::any_io_executor deliveringOn, std::weak_ptr<FramePresenterOutput> output) override {
        const std::lock_guard lock(mutex_);
        queue_ = std::move(deliveringOn);
        output_ = std::move(output);
    }
    void present(DisplaySample sample) override {
        ShownPicture shown{sample.sequence.value(), sample.pictureSize, {}};
        // A sample without a BGRA picture is still recorded, with no pixels. A test that compares
        // the pixel count then fails, instead of the picture going missing unnoticed.
        if (const auto& picture = sample.sampleBuffer.picture; picture && picture->layout() == PixelLayout::bgra) {
            const auto plane = picture->plane(0);
            const auto rowBytes = static_cast<std::size_t>(picture->size().width) * 4;
            for (std::int64_t row = 0; row < picture->size().height; ++row) {
                // Steps by the stride but copies only the visible bytes, so row padding never
                // reaches the comparison. For the road's picture that is 48 copies of 256 bytes.
                const auto* begin = plane.bytes.data() + static_cast<std::size_t>(row) * plane.stride;
                shown.pixels.insert(shown.pixels.end(), begin, begin + rowBytes);
            }
        }
        // Taken only after the pixels are copied, so a test thread calling shown() waits for a
        // push and not for a whole picture.
        const std::lock_guard lock(mutex_);
        shown_.push_back(std::move(shown));
        // The report is posted to the attached queue, so the output is never entered from inside
        // present() while the lock is held. The output is captured weakly and may be gone by then.
        // The bare `this` relies on the presenter outliving the queued work: the fixture's stage
        // owns the surface until after TearDown has joined the runtime.
        asio::post(queue_, [output = output_, this, frame = PresentedFrame{sample.sequence, sample.stamps}] {
            if (const auto living = output.lock()) {
                living->framePresenterDidPresent(*this, frame);
            }
        });
    }
    void flush(bool) override {}

    // Returns a copy made under the lock, so a test can walk the pictures while runtime threads
    // add more. Two calls may therefore give lists of different length.
    std::vector<ShownPicture> shown() const {
        const std::lock_guard lock(mutex_);
        return shown_;
    }

private:
    mutable std::mutex mutex_;
    asio::any_io_executor queue_;
    std::weak_ptr<FramePresenterOutput> output_;
    std::vector<ShownPicture> shown_;
};

class StillCursor final : public CursorPresenter {
public:
    void updateImage(CursorImage) override {}
    void updatePresence(const CursorSample&) override {}
    void reset() override {}
};

class NoOverlay final : public OverlayPresenter {
public:
    void present(std::optional<OverlayPicture>) override {}
    void present(OverlayPicture, DisplaySample) override {}
};

// The one panel that the surface, its updates and the stage's plan all state, so a session sees no
// difference between the planned panel and the opened one.
DisplayPanel roadPanel() {
    return DisplayPanel(PixelSize{1920, 1200}, PixelSize{1920, 1200}, PointSize{1920, 1200}, BackingScale{1.0}, true,
                        RefreshRate(60), PhysicalSize{518.0, 324.0});
}

class FixedPanel final : public PanelFactsProvider {
public:
    asio::awaitable<std::optional<DisplayPanel>> currentPanel() override { co_return roadPanel(); }
    /// The panel now, as a surface's panel updates begin.
    AsyncQueue<std::optional<DisplayPanel>> panelUpdates() override {
        // The value is pushed before the queue is handed out, so a reader finds the panel without
        // waiting. Nothing is pushed later: the panel never changes during a test.
        AsyncQueue<std::optional<DisplayPanel>> updates;
        updates.push(roadPanel());
        return updates;
    }
};

class KeepingSurface final : public StageSurface {
public:
    FramePresenter& presenter() override { return presenter_; }
    CursorPresenter& cursorPresenter() override { return cursor_; }
    OverlayPresenter& overlayPresenter() override { return overlay_; }
    PanelFactsProvider& panelFacts() override { return panel_; }
    // Gives the tests the concrete presenter with its kept pictures; presenter() hands out the
    // same object through its interface.
    const KeepingPresenter& keeping() const { return presenter_; }

private:
    KeepingPresenter presenter_;
    StillCursor cursor_;
    NoOverlay overlay_;
    FixedPanel panel_;
};

/// One surface, whichever computer asks; counts how often it was opened and closed.
class OneSurfaceStage final : public StageSurfaceProvider {
public:
    // The installation is ignored and the same surface returned, so pictures of several computers
    // land in one presenter. Tests that look at pixels therefore use a single computer.
    asio::awaitable<std::shared_ptr<StageSurface>> openSurface(InstallationID) override {
        ++opened;
        co_return surface;
    }
    asio::awaitable<void> closeSurface(InstallationID) override {
        ++closed;
        co_return;
    }
    asio::awaitable<std::optional<DisplayPanel>> plannedPanel(InstallationID) override { co_return roadPanel(); }
    AsyncQueue<std::optional<DisplayPanel>> stagePanelUpdates() override {
        return AsyncQueue<std::optional<DisplayPanel>>();
    }

    // Made together with the stage and public, so a test can reach the presenter without asking
    // for the surface and without changing the `opened` count.
    std::shared_ptr<KeepingSurface> surface = std::make_shared<KeepingSurface>();
    // Both counters are atomic because the coroutines raise them on runtime threads while the test
    // thread reads them.
    std::atomic<int> opened{0};
    std::atomic<int> closed{0};
};

/// A raw BGRA frame of one colour, rows padded to 64 bytes as a capturing computer sends them.
std::vector<std::uint8_t> solidRoadFrame(std::uint64_t sequence, std::array<std::uint8_t, 4> bgra,
                                         wire::FrameHeader& header) {
    const video::RawPictureGeometry geometry{PixelLayout::bgra, {roadWidth, roadHeight}};
    // Rounds the row length up to the next multiple of 64. The road's 256 bytes stay 256, since
    // (256 + 63) / 64 is 4 and 4 * 64 is 256; a row of 260 bytes would become 320.
    const auto padded = (geometry.visibleRowBytes(0) + 63) / 64 * 64;
    const auto colour = video::RawPictureDescription::capturedDesktopTags(ColourTags::desktop, ColourTags::desktop,
                                                                          PixelLayout::bgra, wire::WireChromaLocation::left);
    header.sequence = sequence;
    // The same number as the generation in rawAnnouncement(). The two belong together: change one
    // and the frames no longer name the announced stream.
    header.captureGeneration = 1;
    header.flags = wire::FrameFlags::standsAlone();
    // The result is dereferenced unchecked, so geometry and row lengths must describe a valid
    // picture. The second row length is 0 because BGRA has a single plane.
    header.content.value = *video::RawPictureDescription::picture(geometry, {padded, 0}, colour);
    const auto& picture = *header.content.as<wire::RawPicture>();
    // Sized from the description just put into the header, so the body has the length the header
    // states. Bytes not written below, such as padding, stay zero.
    std::vector<std::uint8_t> body(picture.primaryPlaneLength() + picture.secondaryPlaneLength());
    for (std::uint32_t row = 0; row < roadHeight; ++row) {
        for (std::uint32_t column = 0; column < roadWidth; ++column) {
            // Offsets use the padded row length, not the visible width. Row 2, column 3 starts at
            // 2 * 256 + 3 * 4 = 524.
            std::copy(bgra.begin(), bgra.end(), body.begin() + row * picture.primaryBytesPerRow + column * 4);
        }
    }
    return body;
}

class SessionRoadLoopback : public ::testing::Test {
protected:
    // The runtime must be running before startRegistry(), because run() blocks until a runtime
    // thread has finished the coroutine.
    void SetUp() override { runtime.start(); }

    // Shuts down from the top: registry, listener, runtime. The first two steps go through run(),
    // which needs a live runtime; were it stopped first, each would wait out its limit and throw.
    void TearDown() override {
        // Printed before the shutdown below, so the output ends with what led to the failure and
        // not with entries of the shutdown.
        if (HasFailure()) {
            for (const auto& entry : log->entries()) {
                std::cerr << "log: [" << toToken(entry.category) << "] " << entry.message << "\n";
            }
        }
        // Null when the test reset the registry itself or never started one. A test that quits but
        // keeps its registry has prepareToQuit() called a second time here.
        if (registry) {
            run(registry->prepareToQuit());
        }
        registry.reset();
        if (listener) {
            run(listener->stop());
        }
        listener.reset();
        // Once the join returns no runtime thread is left, so the fixture's members can be
        // destroyed without anything still using them.
        runtime.stop();
        runtime.join();
    }

    // Builds the listener, the registry and the session maker, then stores the port. Anything a
    // test wants to change, such as `surfaceBudget`, must be replaced before this call, because
    // the pointers are copied into the parts made here.
    void startRegistry(bool requiresEncryption = false) {
        if (requiresEncryption) {
            // Planted before the registry exists, so that the setting already holds when the
            // registry is made.
            settings->plant(SettingsCatalog::encryptsConnections().address(), StoredSettingValue::flag(true));
        }
        TCPConnectionListener::Options options;
        options.bindAddress = asio::ip::make_address("127.0.0.1");
        listener = TCPConnectionListener::make(runtime.executor(), clock, log, std::move(options));

        DisplayReachabilityServices services;
        // The listener is shared: the registry works with it, and the fixture keeps its own
        // pointer so that TearDown can stop it.
        services.local = LocalAdmission{listener, advertiser};
        services.linkInspector = links;
        services.settings = settings;
        services.systemInformation = std::make_shared<testing::RegistryFakeSystemInformation>();
        // Sealed connections are answered under this machine's identity.
        services.identity = ConnectionIdentityVault(std::make_shared<testing::FakeSecureStore>(),
                                                    std::make_shared<SigningIdentitySeedFactory>(), log);

        // Current version 3, oldest understood 1. The encryption test relies on these numbers: it
        // expects the current version to stay 3 and the oldest to rise to 2.
        const BuildVersions build{AppVersion{MarketingVersion(1, 2, 0), 42},
                                  *ProtocolVersionRange::make(ProtocolVersion{3}, ProtocolVersion{1})};
        DisplaySessionAssembly assembly;
        assembly.executor = runtime.executor();
        assembly.environment.build = build;
        assembly.environment.clock = clock;
        assembly.environment.log = log;
        assembly.environment.power = power;
        assembly.environment.peerRecords = peers;
        assembly.environment.surfaces = stage;
        assembly.stage = board;
        assembly.activities = std::make_shared<testing::ShrugPowerActivities>();
        // The maker returns a new assembler on each call, but all of them draw on the one captured
        // budget. That is why held() gives the sum over all streams.
        assembly.assemblers = std::make_shared<FrameAssemblerFactory>(std::vector<FrameAssemblerFactory::Make>{
            [clock = clock, log = log, budget = surfaceBudget] {
                return std::make_shared<video::RawFrameAssembler>(clock, log, ColourTagOverride::automatic, budget);
            }});

        RegistryEnvironment environment;
        environment.clock = clock;
        environment.log = log;
        environment.power = power;
        environment.peers = peers;
        environment.board = registryBoard;
        environment.build = build;
        // The assembly is moved into the maker, so it must be complete by this line.
        environment.makeSession = makeDisplaySessionMaker(std::move(assembly));

        registry = DisplaySessionRegistry::make(runtime.executor(), std::move(services), std::move(environment));
        // The port is asked for only after this has finished. It is read back from the registry
        // rather than fixed, and each test connects to the number stored below.
        run(registry->allowAdvertising());
        const auto listening = run(registry->listeningPort());
        ASSERT_TRUE(listening);
        port = static_cast<std::uint16_t>(listening->number());
    }

    // Runs a coroutine on the runtime and blocks the calling thread for its result, so call it
    // from the test thread and never from runtime work. An exception thrown in the coroutine comes
    // out of get() here.
    template <class T>
    T run(asio::awaitable<T> awaitable) {
        auto future = asio::co_spawn(runtime.executor(), std::move(awaitable), asio::use_future);
        if (future.wait_for(20s) != std::future_status::ready) {
            throw std::runtime_error("timed out");
        }
        return future.get();
    }

    // Polls every 10 ms for state that runtime threads change. The deadline is looked at only
    // after a failed try, so the condition is tested at least once and false always follows a last
    // failed test.
    template <class Condition>
    static bool eventually(Condition condition, std::chrono::seconds limit = 10s) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > until) {
                return false;
            }
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }

    /// Reads the display's messages until one of kind `T`; none after `limit` others.
    template <class T>
    static std::optional<T> receiveUntil(TestComputerConnection& computer, int limit = 50) {
        // Counts messages, not time. Messages of other kinds are read and dropped, so a test must
        // ask for kinds in the order the display sends them: one passed over here cannot be
        // received later.
        for (int read = 0; read < limit; ++read) {
            const auto next = computer.receiveControl();
            if (const auto* message = next.message.as<T>()) {
                return *message;
            }
        }
        return std::nullopt;
    }

    // The default versions are those of this build. The encryption test passes {1, 1} to act as a
    // computer that knows version 1 alone.
    static wire::ControlMessage roadGreeting(const Uuid& installation,
                                             wire::ProtocolVersions versions = wire::ProtocolVersions::thisBuild()) {
        wire::ComputerGreeting greeting;
        greeting.identity.installation = installation;
        greeting.identity.name = "Road Computer";
        greeting.identity.appVersion = "1.2";
        greeting.identity.build = 42;
        greeting.identity.protocolVersions = versions;
        greeting.linkClass = wire::WireLinkClass::ethernet;
        return greeting;
    }

    /// Greets as a computer of `installation`, announces the raw stream and sends `frames` frames
    /// on video stream 0; returns once the display confirmed the first frame shown.
    void greetAndStream(TestComputerConnection& control, TestComputerConnection& video, const Uuid& installation,
                        const wire::SessionToken& token, std::uint64_t frames) {
        // Control and video are separate connections opened with the same token, which is what
        // ties them to one session.
        control.openPlain(token, ChannelKind::control());
        // The display greets twice. This first greeting comes before the computer has named
        // itself; the one after roadGreeting() states the panel.
        ASSERT_TRUE(receiveUntil<wire::DisplayGreeting>(control));
        control.sendControl(roadGreeting(installation));
        const auto greeting = receiveUntil<wire::DisplayGreeting>(control);
        ASSERT_TRUE(greeting && greeting->panel);
        control.sendControl(rawAnnouncement());
        video.openPlain(token, ChannelKind::video(0));
        for (std::uint64_t sequence = 0; sequence < frames; ++sequence) {
            wire::FrameHeader header;
            // One colour for every frame will do, because the tests using this helper do not look
            // at pixels.
            const auto body = solidRoadFrame(sequence, {1, 2, 3, 255}, header);
            auto message = header.messagePrefix();
            message.insert(message.end(), body.begin(), body.end());
            video.sendFramed(message);
        }
        // The confirmation rests on the presenter's posted report, so it shows that a picture went
        // all the way to the surface. `frames` must be at least 1, or there is nothing to confirm.
        // A failed ASSERT ends only this helper; a caller that must stop as well checks
        // HasFatalFailure().
        ASSERT_TRUE(receiveUntil<wire::FrameAccepted>(control));
    }

    static wire::ControlMessage rawAnnouncement() {
        wire::StreamAnnouncement announcement;
        // Matches `captureGeneration` in solidRoadFrame(), and comes back in the display's
        // confirmation of the first frame.
        announcement.generation = 1;
        announcement.codec = wire::WireCodec::raw;
        announcement.layout = wire::WirePixelLayout::bgra;
        announcement.width = roadWidth;
        announcement.height = roadHeight;
        announcement.colour = wire::WireColourTags{wire::WireColourPrimaries::bt709, wire::WireTransferFunction::bt709,
                                                   wire::WireYCbCrMatrix::bt709, wire::WireChromaLocation::left};
        announcement.frameRateCap = 30;
        return announcement;
    }

    // Declared first and so destroyed last, after the members that were made with its executor.
    IoRuntime runtime{2};
    std::shared_ptr<UptimeClock> clock = std::make_shared<UptimeClock>();
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
    std::shared_ptr<testing::FakeSettingsStore> settings = std::make_shared<testing::FakeSettingsStore>();
    std::shared_ptr<testing::FakePowerService> power = std::make_shared<testing::FakePowerService>();
    std::shared_ptr<testing::FakePeerRecordStore> peers = std::make_shared<testing::FakePeerRecordStore>();
    std::shared_ptr<testing::RegistryFakeLinkInspector> links = std::make_shared<testing::RegistryFakeLinkInspector>();
    std::shared_ptr<testing::RegistryFakeAdvertiser> advertiser = std::make_shared<testing::RegistryFakeAdvertiser>();
    // Two boards with different writers: this one goes to the registry, while `board` below goes
    // to the sessions. The tests read their phases from `board`.
    std::shared_ptr<testing::RecordingRegistryBoard> registryBoard = std::make_shared<testing::RecordingRegistryBoard>();
    std::shared_ptr<StageBoard> board = std::make_shared<StageBoard>();
    std::shared_ptr<OneSurfaceStage> stage = std::make_shared<OneSurfaceStage>();
    /// What every raw stream's surfaces draw on.
    std::shared_ptr<video::DisplaySurfaceBudget> surfaceBudget = std::make_shared<video::DisplaySurfaceBudget>();
    // Null until startRegistry() has made it, as is the registry; TearDown checks both before
    // using them.
    std::shared_ptr<TCPConnectionListener> listener;
    std::shared_ptr<DisplaySessionRegistry> registry;
    std::uint16_t port = 0;
};

TEST_F(SessionRoadLoopback, RawFramesReachTheSurfaceAndQuittingSaysGoodbyeWithItsCause) {
    startRegistry();
    const auto installation = Uuid::random();
    const auto token = wire::SessionToken::random();
    TestComputerConnection control("127.0.0.1", port, 10'000ms);
    control.openPlain(token, ChannelKind::control());
    const auto provisional = receiveUntil<wire::DisplayGreeting>(control);
    ASSERT_TRUE(provisional);
    EXPECT_TRUE(provisional->isProvisional());

    // The session states the panel of its surface and the raw formats its assembler takes.
    control.sendControl(roadGreeting(installation));
    const auto greeting = receiveUntil<wire::DisplayGreeting>(control);
    ASSERT_TRUE(greeting);
    ASSERT_TRUE(greeting->panel);
    ASSERT_TRUE(greeting->formats);
    EXPECT_TRUE(std::ranges::any_of(*greeting->formats, [](const wire::WireFormatOffer& offer) {
        return offer.codec == wire::WireCodec::raw && offer.layout == wire::WirePixelLayout::bgra;
    }));
    // Checked after the full greeting, which states the surface's panel, so the surface must have
    // been opened by now, and only once.
    EXPECT_EQ(stage->opened.load(), 1);

    control.sendControl(rawAnnouncement());
    TestComputerConnection video("127.0.0.1", port, 10'000ms);
    video.openPlain(token, ChannelKind::video(0));
    // The channels differ within the first two colours and between all three, so swapped channels
    // or a picture filed under the wrong sequence number would fail the comparison.
    const std::array<std::array<std::uint8_t, 4>, 3> colours{{{10, 20, 30, 255}, {200, 100, 50, 255}, {0, 255, 0, 255}}};
    for (std::uint64_t sequence = 0; sequence < colours.size(); ++sequence) {
        wire::FrameHeader header;
        const auto body = solidRoadFrame(sequence, colours[sequence], header);
        auto message = header.messagePrefix();
        message.insert(message.end(), body.begin(), body.end());
        video.sendFramed(message);
    }

    // Each picture shown carries the pixels of the frame of its sequence number, and the last one
    // sent is among them (a newer frame may replace one not yet shown, never the reverse).
    const auto& presenter = stage->surface->keeping();
    // Waits for sequence 2, the last of three. Waiting for three pictures could fail, since a
    // frame may be replaced before it is shown.
    ASSERT_TRUE(eventually([&] {
        const auto shown = presenter.shown();
        return !shown.empty() && shown.back().sequence == colours.size() - 1;
    }));
    for (const auto& picture : presenter.shown()) {
        // Guards the lookups in `colours` below, which use the sequence number as an index.
        ASSERT_LT(picture.sequence, colours.size());
        EXPECT_EQ(picture.size, (PixelSize{roadWidth, roadHeight}));
        // 64 * 48 * 4 = 12,288 bytes. The check also catches a picture kept without pixels, for
        // which the loop below would compare nothing and pass.
        ASSERT_EQ(picture.pixels.size(), std::size_t{roadWidth} * roadHeight * 4);
        for (std::size_t offset = 0; offset < picture.pixels.size(); offset += 4) {
            ASSERT_TRUE(std::equal(colours[picture.sequence].begin(), colours[picture.sequence].end(),
                                   picture.pixels.begin() + static_cast<std::ptrdiff_t>(offset)))
                << "picture " << picture.sequence << " byte " << offset;
        }
    }

    // The computer hears that its first frame was shown; the stage board, that the session streams.
    const auto accepted = receiveUntil<wire::FrameAccepted>(control);
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->generation, 1U);
    // Polled, because the board is updated on runtime threads and may lag behind the message the
    // computer has just received.
    ASSERT_TRUE(eventually([&] {
        const auto state = board->states.value();
        return std::ranges::any_of(state.computers, [&](const StageComputer& entry) {
            return entry.status.computer() == InstallationID(installation) && entry.status.hasSurface &&
                   !entry.status.awaitsFirstFrame && entry.status.phase == StagePhase::connected() &&
                   entry.status.shownConnection.has_value();
        });
    }));

    run(registry->prepareToQuit(wire::WireGoodbyeReason::signingOut));
    const auto goodbye = receiveUntil<wire::GoodbyeNotice>(control);
    ASSERT_TRUE(goodbye);
    EXPECT_EQ(goodbye->reason, wire::WireGoodbyeReason::signingOut);
    EXPECT_TRUE(control.waitForEnd());
    EXPECT_TRUE(eventually([&] { return stage->closed.load() == 1; }));
    // Already quit above; with the pointer empty, TearDown goes straight on to the listener.
    registry.reset();
}

// True when the computer has an entry in exactly this phase; a missing entry and one in another
// phase both give false.
bool isOnStageAs(const StageBoardState& state, const Uuid& installation, StagePhase phase) {
    return std::ranges::any_of(state.computers, [&](const StageComputer& entry) {
        return entry.status.computer() == InstallationID(installation) && entry.status.phase == phase;
    });
}

TEST_F(SessionRoadLoopback, AComputerThatSleepsAndLeavesKeepsItsStageEntryButNoSurfaces) {
    startRegistry();
    const auto installation = Uuid::random();
    // Held by pointer so that the test can close each connection midway with reset().
    auto control = std::make_unique<TestComputerConnection>("127.0.0.1", port, 10'000ms);
    auto video = std::make_unique<TestComputerConnection>("127.0.0.1", port, 10'000ms);
    greetAndStream(*control, *video, installation, wire::SessionToken::random(), 3);
    // Makes the later check meaningful: a budget that never held anything would also end at zero.
    EXPECT_GT(surfaceBudget->held(), 0);

    control->sendControl(wire::SleepNotice{wire::WireSleepReason::systemSleep});
    // The sleep must have reached the stage before the connections close. Otherwise the display
    // could see a plain loss first, which leaves the entry in another phase.
    ASSERT_TRUE(eventually([&] { return isOnStageAs(board->states.value(), installation, StagePhase::computerAsleep()); }));
    video.reset();
    control.reset();
    EXPECT_TRUE(eventually([&] { return surfaceBudget->held() == 0; }))
        << surfaceBudget->held() << " bytes of surfaces still held";
    // Asked again after the surfaces are gone, to show that giving them up did not take the entry
    // or its phase along.
    EXPECT_TRUE(isOnStageAs(board->states.value(), installation, StagePhase::computerAsleep()));
}

TEST_F(SessionRoadLoopback, AStreamAnnouncedWhileAnotherComputerLingersIsShown) {
    // Room for one stream's surfaces: the second computer's come while the first one's session
    // lingers after its connection was lost.
    const auto base = 3 * static_cast<std::int64_t>(video::DisplaySurface::allocationSizeFor(
                              video::SurfacePixelFormat::bgra, roadWidth, roadHeight));
    // `base` is one stream's three surfaces, so the budget equals four and a half. The first
    // stream leaves room for one and a half, too little for the three of the second. Set before
    // startRegistry(), which copies the pointer.
    surfaceBudget = std::make_shared<video::DisplaySurfaceBudget>(base + base / 2);
    startRegistry();
    const auto first = Uuid::random();
    auto control = std::make_unique<TestComputerConnection>("127.0.0.1", port, 10'000ms);
    auto video = std::make_unique<TestComputerConnection>("127.0.0.1", port, 10'000ms);
    greetAndStream(*control, *video, first, wire::SessionToken::random(), 2);
    // Closed with no sleep notice or goodbye, so the display sees a lost connection and the
    // session lingers.
    video.reset();
    control.reset();
    ASSERT_TRUE(eventually([&] {
        const auto state = board->states.value();
        // The phase is optional and is tested before its kind is read. Only the kind is compared,
        // whatever else the phase carries.
        return std::ranges::any_of(state.computers, [&](const StageComputer& entry) {
            return entry.status.computer() == InstallationID(first) && entry.status.phase &&
                   entry.status.phase->kind == StagePhase::Kind::lost;
        });
    }));

    const auto second = Uuid::random();
    TestComputerConnection secondControl("127.0.0.1", port, 10'000ms);
    TestComputerConnection secondVideo("127.0.0.1", port, 10'000ms);
    // The main check lies inside this call: it waits for the second computer's first frame to be
    // confirmed as shown.
    greetAndStream(secondControl, secondVideo, second, wire::SessionToken::random(), 2);
    EXPECT_FALSE(log->contains("formatCreationFailed"));
}

TEST_F(SessionRoadLoopback, EveryComputerGetsItsPictureWhenTheirSurfacesPassTheBudget) {
    // The budget takes two streams' surfaces; four computers stream at once.
    const auto base = 3 * static_cast<std::int64_t>(video::DisplaySurface::allocationSizeFor(
                              video::SurfacePixelFormat::bgra, roadWidth, roadHeight));
    // Room for six surfaces, while four streams of three need twelve.
    surfaceBudget = std::make_shared<video::DisplaySurfaceBudget>(base * 2);
    startRegistry();
    std::vector<std::unique_ptr<TestComputerConnection>> connections;
    for (int computer = 0; computer < 4; ++computer) {
        SCOPED_TRACE("computer " + std::to_string(computer + 1));
        auto control = std::make_unique<TestComputerConnection>("127.0.0.1", port, 10'000ms);
        auto video = std::make_unique<TestComputerConnection>("127.0.0.1", port, 10'000ms);
        // A fresh installation and token each time, so the display meets four separate computers
        // and not one that reconnects.
        greetAndStream(*control, *video, Uuid::random(), wire::SessionToken::random(), 2);
        // Kept until the test ends, so that earlier computers are still connected while later ones
        // start. Closing them at the end of each round would let their surfaces go.
        connections.push_back(std::move(control));
        connections.push_back(std::move(video));
        if (HasFatalFailure()) {
            return;
        }
    }
    // Twice the budget: twelve surfaces held against room for six. The budget counts what is held
    // but does not keep a stream from its first surfaces.
    EXPECT_EQ(surfaceBudget->held(), base * 4);
}

TEST_F(SessionRoadLoopback, ASpeedTestOfFourBurstsIsTimedAndStatisticsReportsFollow) {
    startRegistry();
    // Kept in a variable because the burst connection opened later must carry the same token to
    // join this session.
    const auto token = wire::SessionToken::random();
    TestComputerConnection control("127.0.0.1", port, 10'000ms);
    TestComputerConnection video("127.0.0.1", port, 10'000ms);
    greetAndStream(control, video, Uuid::random(), token, 3);
    if (HasFatalFailure()) {
        return;
    }

    // Bursts longer than any picture frame this display takes, on a stream of their own.
    constexpr std::uint32_t burstBytes = 4 * 1024 * 1024;
    wire::SpeedTestStart start;
    start.test = 9;
    // The stream the burst connection opens below as video(1). Pictures stay on stream 0.
    start.stream = 1;
    start.bursts = 4;
    start.burstBytes = burstBytes;
    control.sendControl(wire::ControlMessage(start));
    TestComputerConnection bursts("127.0.0.1", port, 10'000ms);
    bursts.openPlain(token, ChannelKind::video(1));
    const std::vector<std::uint8_t> body(burstBytes, 0x5a);
    for (std::uint64_t sequence = 0; sequence < 4; ++sequence) {
        wire::FrameHeader header;
        // Numbered from 100 to 103, apart from the picture frames 0 to 2, so the report's sequence
        // numbers can only be those of the bursts.
        header.sequence = 100 + sequence;
        // Repeats the test number and the burst length from the start message; the body that
        // follows has exactly that length.
        header.content.value = wire::SpeedTestPayload{9, burstBytes};
        auto message = header.messagePrefix();
        message.insert(message.end(), body.begin(), body.end());
        bursts.sendFramed(message);
    }
    const auto report = receiveUntil<wire::SpeedTestReport>(control);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->test, 9U);
    EXPECT_EQ(report->outcome, wire::WireSpeedTestOutcome::completed);
    ASSERT_EQ(report->arrivals.size(), 4U);
    for (std::size_t index = 0; index < report->arrivals.size(); ++index) {
        const auto& arrival = report->arrivals[index];
        EXPECT_EQ(arrival.sequence, 100 + index);
        // Equal times are allowed, since the clock may not advance between the two readings.
        EXPECT_LE(arrival.firstByte, arrival.lastByte);
        if (index > 0) {
            // The bursts share one connection and arrive in order, so none can begin before the
            // one ahead of it has ended.
            EXPECT_GE(arrival.firstByte, report->arrivals[index - 1].lastByte);
        }
    }
    EXPECT_TRUE(eventually([&] { return log->contains("speed test 9 completed: 4 of 4 bursts timed"); }));

    // Each period's statistics report reaches the computer on its live connection.
    for (int period = 0; period < 2; ++period) {
        // The test closes the period itself instead of waiting for one to pass. One line is
        // expected because one computer is connected.
        const auto lines = run(registry->closeStatisticsWindows(clock->now(), ProcessResources{}));
        ASSERT_EQ(lines.size(), 1U);
        const auto statistics = receiveUntil<wire::StatisticsReport>(control);
        ASSERT_TRUE(statistics);
        ASSERT_TRUE(statistics->frames);
        ASSERT_TRUE(statistics->window);
        EXPECT_TRUE(statistics->clockAligned.has_value());
        EXPECT_TRUE(statistics->refusedFrames.has_value());
        // Only the first period must count frames: three were sent before it closed. None are sent
        // before the second, whose report must still arrive.
        if (period == 0) {
            EXPECT_GE(*statistics->frames, 1U);
        }
    }
    run(registry->prepareToQuit());
    EXPECT_TRUE(receiveUntil<wire::GoodbyeNotice>(control));
}

TEST_F(SessionRoadLoopback, WhileEncryptionIsRequiredOnlySealedComputersOfTheSealingVersionAreServed) {
    startRegistry(true);

    // A plain computer is refused before any greeting, whatever version it claims.
    TestComputerConnection plain("127.0.0.1", port, 10'000ms);
    // The refusal is in the answer to the opening itself, so the claimed version, which travels in
    // the later greeting, plays no part.
    const auto answer = plain.openPlain(wire::SessionToken::random(), ChannelKind::control());
    ASSERT_TRUE(answer.security);
    EXPECT_TRUE(std::holds_alternative<wire::PreambleSecurity::EncryptionRequired>(answer.security->value));
    EXPECT_TRUE(plain.waitForEnd());

    // A sealed computer that understands the sealing version is greeted in full.
    TestComputerConnection sealed("127.0.0.1", port, 10'000ms);
    ASSERT_TRUE(sealed.openSealed(wire::SessionToken::random(), true).session);
    const auto provisional = receiveUntil<wire::DisplayGreeting>(sealed);
    ASSERT_TRUE(provisional);
    // Counted rather than searched for, so an offer listed twice fails as well.
    EXPECT_EQ(std::ranges::count(provisional->offeredFeatures, std::string(wire::FeatureOffers::encryptionRequired)), 1);
    sealed.sendControl(roadGreeting(Uuid::random()));
    const auto greeting = receiveUntil<wire::DisplayGreeting>(sealed);
    ASSERT_TRUE(greeting);
    EXPECT_FALSE(greeting->isProvisional());

    // One that speaks only the version before sealing is refused with the display's narrowed range:
    // its oldest version is the sealing one.
    TestComputerConnection old("127.0.0.1", port, 10'000ms);
    // Opening succeeds here too: the computer's versions are known only once it greets, so the
    // refusal comes after the provisional greeting.
    ASSERT_TRUE(old.openSealed(wire::SessionToken::random(), true).session);
    ASSERT_TRUE(receiveUntil<wire::DisplayGreeting>(old));
    old.sendControl(roadGreeting(Uuid::random(), wire::ProtocolVersions{1, 1}));
    const auto refusal = receiveUntil<wire::Refusal>(old);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->reason, wire::WireRefusalReason::incompatibleVersion);
    EXPECT_EQ(refusal->protocolVersions.current, 3U);
    // The build understands 1 to 3. Requiring encryption lifts the lower end to 2, and a computer
    // that offers only 1 falls outside the range.
    EXPECT_EQ(refusal->protocolVersions.oldestUnderstood, 2U);
}

} // namespace
} // namespace ov::session_road_loopback_test
