// This machine's camera lent to a computer, whole: a scripted V4L2 camera serving ffmpeg's MJPEG test
// pictures at 30 frames per second, the capture source and its command loop, the camera hub, the
// live camera pipeline with the libx264 encoder, the display session and registry behind the real
// listener on a loopback address, and the test computer of tools/ (`--camera N`) that shows a
// picture, asks for the camera and receives its frames over TCP. The frames arrive in order, and
// decoded by libavcodec (the ffmpeg command line) each matches ffmpeg's own conversion of one of the
// source pictures.

#include "application/registry/support/RegistryFakes.h"

#include "application/assembly/DisplaySessionAssembly.h"
#include "application/devices/DisplayCameraHub.h"
#include "application/devices/LiveCameraPipeline.h"
#include "application/handshake/FrameAssemblerFactory.h"
#include "application/registry/DisplaySessionRegistry.h"
#include "application/stage/StageBoard.h"
#include "camera/capture/CaptureDeviceCameraSource.h"
#include "camera/testing/ScriptedCameraDirectory.h"
#include "camera/testing/ScriptedVideoDevice.h"
#include "camera/testing/TestJpegFrames.h"
#include "camera/testing/TestSourceFrames.h"
#include "core/concurrency/IoRuntime.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "platform/clock/UptimeClock.h"
#include "ports/stage/StageSurface.h"
#include "ports/system/PermissionPorts.h"
#include "ports/testing/FakePeerRecordStore.h"
#include "ports/testing/FakePowerService.h"
#include "ports/testing/FakeSecureStore.h"
#include "ports/testing/FakeSettingsStore.h"
#include "transport/identity/SigningIdentitySeedFactory.h"
#include "transport/listener/TCPConnectionListener.h"
#include "video/encoder/X264FrameEncoder.h"
#include "video/raw/RawFrameAssembler.h"
#include "video/surface/DisplaySurfaceBudget.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/post.hpp>
#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <sstream>

namespace ov::camera_road_loopback_test {
namespace {

using namespace std::chrono_literals;

// Stands in for the screen: it shows nothing, and reports each sample as presented, so that
// whoever attached hears back as from a real display.
class QuietPresenter final : public FramePresenter {
public:
    void attach(asio::any_io_executor deliveringOn, std::weak_ptr<FramePresenterOutput> output) override {
        const std::lock_guard lock(mutex_);
        // The executor and the output are replaced together under the lock, so present() never
        // pairs one executor with another's output.
        queue_ = std::move(deliveringOn);
        output_ = std::move(output);
    }
    void present(DisplaySample sample) override {
        const std::lock_guard lock(mutex_);
        // asio::post never runs the handler inside the call, so the output is not entered while
        // this thread is still in present(). The handler owns copies of the sequence, the stamps
        // and the weak output, and does nothing once the output is gone.
        asio::post(queue_, [output = output_, this, frame = PresentedFrame{sample.sequence, sample.stamps}] {
            if (const auto living = output.lock()) {
                living->framePresenterDidPresent(*this, frame);
            }
        });
    }
    void flush(bool) override {}

private:
    std::mutex mutex_;
    asio::any_io_executor queue_;
    std::weak_ptr<FramePresenterOutput> output_;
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

// The one panel of these tests: FixedPanel and OneSurfaceStage both answer with it, so the planned
// panel, the current one and the first update agree.
DisplayPanel roadPanel() {
    return DisplayPanel(PixelSize{1920, 1200}, PixelSize{1920, 1200}, PointSize{1920, 1200}, BackingScale{1.0}, true,
                        RefreshRate(60), PhysicalSize{518.0, 324.0});
}

class FixedPanel final : public PanelFactsProvider {
public:
    asio::awaitable<std::optional<DisplayPanel>> currentPanel() override { co_return roadPanel(); }
    AsyncQueue<std::optional<DisplayPanel>> panelUpdates() override {
        AsyncQueue<std::optional<DisplayPanel>> updates;
        updates.push(roadPanel());
        return updates;
    }
};

class QuietSurface final : public StageSurface {
public:
    FramePresenter& presenter() override { return presenter_; }
    CursorPresenter& cursorPresenter() override { return cursor_; }
    OverlayPresenter& overlayPresenter() override { return overlay_; }
    PanelFactsProvider& panelFacts() override { return panel_; }

private:
    QuietPresenter presenter_;
    StillCursor cursor_;
    NoOverlay overlay_;
    FixedPanel panel_;
};

// Gives the same surface to each installation that asks. Closing leaves it alone, so a later open
// finds it again.
class OneSurfaceStage final : public StageSurfaceProvider {
public:
    asio::awaitable<std::shared_ptr<StageSurface>> openSurface(InstallationID) override { co_return surface; }
    asio::awaitable<void> closeSurface(InstallationID) override { co_return; }
    asio::awaitable<std::optional<DisplayPanel>> plannedPanel(InstallationID) override { co_return roadPanel(); }
    AsyncQueue<std::optional<DisplayPanel>> stagePanelUpdates() override { return AsyncQueue<std::optional<DisplayPanel>>(); }
    std::shared_ptr<QuietSurface> surface = std::make_shared<QuietSurface>();
};

class ShrugPowerActivities final : public SessionPowerActivities {
public:
    asio::awaitable<void> keepPanelAwake(bool, InstallationID, std::optional<DisplaySleepCause>, bool, bool) override {
        co_return;
    }
    asio::awaitable<void> forget(InstallationID) override { co_return; }
    asio::awaitable<void> lightPanel() override { co_return; }
};

class GrantedCamera final : public CameraPermissionService {
public:
    CameraPermission camera() override { return CameraPermission::granted; }
    asio::awaitable<CameraPermission> requestCamera() override { co_return CameraPermission::granted; }
};

constexpr PixelSize cameraSize{1280, 720};
constexpr int sourcePictures = 30;
// At 30 pictures a second, 90 frames take about three seconds and go three times through the 30
// source pictures when none is dropped.
constexpr int framesWanted = 90;

/// The sum of squared differences between two frames over every `stride`th byte.
std::uint64_t squaredDifferences(const std::uint8_t* a, const std::uint8_t* b, std::size_t bytes,
                                 std::size_t stride = 1) {
    // 64 bits are needed: a whole 1280x720 NV12 frame has 1,382,400 bytes, and at the largest
    // square, 255 * 255 = 65,025, the sum reaches about 8.99 * 10^10, beyond 32 bits.
    std::uint64_t squares = 0;
    for (std::size_t index = 0; index < bytes; index += stride) {
        const int difference = int(a[index]) - int(b[index]);
        squares += static_cast<std::uint64_t>(difference * difference);
    }
    return squares;
}

/// The PSNR of one decoded NV12 frame against a reference, both packed.
double psnr(const std::uint8_t* a, const std::uint8_t* b, std::size_t bytes) {
    const std::uint64_t squares = squaredDifferences(a, b, bytes);
    // Equal frames would divide by zero, so they count as infinitely alike. Otherwise the mean
    // squared difference is set against 255 squared: a mean of about 20.6, some 4.5 levels a byte,
    // gives 10 * log10(65,025 / 20.6), about 35 dB, the bound used below.
    return squares == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 * double(bytes) / double(squares));
}

// Builds the display side around a camera source and takes it down again. A test calls
// startDisplay(), which leaves the listener's port number in port, then runs the test computer as
// a separate program against that port while the runtime serves the display.
class CameraRoadLoopback : public ::testing::Test {
protected:
    void SetUp() override { runtime.start(); }

    // Takes things down in an order that keeps what is still needed: the registry quits while the
    // hub, the listener and the runtime still work, and the runtime goes last because run() needs
    // it for the steps before. The null checks serve a test that ended before startDisplay() had
    // made these objects. The log is printed first, and only after a failure.
    void TearDown() override {
        if (HasFailure()) {
            for (const auto& entry : log->entries()) {
                std::cerr << "log: [" << toToken(entry.category) << "] " << entry.message << "\n";
            }
        }
        if (registry) {
            run(registry->prepareToQuit());
        }
        registry.reset();
        if (hub) {
            hub->stop();
        }
        hub.reset();
        if (listener) {
            run(listener->stop());
        }
        listener.reset();
        runtime.stop();
        runtime.join();
    }

    template <class T>
    T run(asio::awaitable<T> awaitable) {
        // Bridges a coroutine to the test thread: it runs on the runtime's executor and hands its
        // result over through the promise, while the caller blocks for up to 20 seconds. Call it
        // only from outside the runtime and while that is running, or it holds up the threads it
        // waits for. asio::detached drops exceptions, so one thrown by the awaitable shows up here
        // as the time-out.
        std::promise<T> promise;
        auto future = promise.get_future();
        asio::co_spawn(runtime.executor(), [&]() -> asio::awaitable<void> {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(awaitable);
                promise.set_value();
            } else {
                promise.set_value(co_await std::move(awaitable));
            }
        }, asio::detached);
        if (future.wait_for(20s) != std::future_status::ready) {
            throw std::runtime_error("timed out");
        }
        return future.get();
    }

    // Assembles from the bottom up: listener, camera hub, then the registry that joins them.
    // Clock, log, hub and power service are shared with the parts, so the fixture can inspect or
    // stop the very objects the sessions use.
    void startDisplay(std::shared_ptr<CameraSource> source) {
        TCPConnectionListener::Options options;
        options.bindAddress = asio::ip::make_address("127.0.0.1");
        listener = TCPConnectionListener::make(runtime.executor(), clock, log, std::move(options));

        // Captures its own copies, so it does not depend on this function's locals when an encoder
        // is made later.
        auto makeEncoder = [clock = clock, log = log, executor = runtime.executor()]() -> std::shared_ptr<FrameEncoder> {
            return video::X264FrameEncoder::make(clock, log, executor);
        };
        // The source goes in twice, to the hub itself and to the pipeline maker, so that both deal
        // with one and the same camera.
        hub = DisplayCameraHub::make(runtime.executor(), source, std::make_shared<GrantedCamera>(), std::nullopt,
                                     LiveCameraPipeline::maker(runtime.executor(), [source] { return source; },
                                                               std::move(makeEncoder), clock, log),
                                     clock, DeviceAnalytics{}, log);

        DisplayReachabilityServices services;
        services.local = LocalAdmission{listener, advertiser};
        services.linkInspector = links;
        services.settings = settings;
        services.systemInformation = std::make_shared<testing::RegistryFakeSystemInformation>();
        services.identity = ConnectionIdentityVault(std::make_shared<testing::FakeSecureStore>(),
                                                    std::make_shared<SigningIdentitySeedFactory>(), log);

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
        assembly.activities = std::make_shared<ShrugPowerActivities>();
        // The same hub goes to the sessions here and to the registry's environment below; with two
        // hubs, the camera state that is announced and the camera that is lent could differ.
        assembly.camera = hub;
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
        environment.cameraHub = hub;
        environment.offers.camera = true;
        // These lambdas hold the hub by shared pointer, so resetting the fixture's own pointer
        // need not end it; TearDown() therefore calls stop() on it explicitly.
        environment.camera = RegistryCameraFacts{[hub = hub] { return hub->promptUpdates(); },
                                                 [hub = hub] { return hub->availabilityUpdates(); }};
        environment.makeSession = makeDisplaySessionMaker(std::move(assembly));

        registry = DisplaySessionRegistry::make(runtime.executor(), std::move(services), std::move(environment));
        run(registry->allowAdvertising());
        const auto listening = run(registry->listeningPort());
        ASSERT_TRUE(listening);
        port = static_cast<std::uint16_t>(listening->number());
    }

    // The first member, so it is destroyed last: the objects declared after it may hold its
    // executor.
    IoRuntime runtime{4};
    std::shared_ptr<UptimeClock> clock = std::make_shared<UptimeClock>();
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
    std::shared_ptr<testing::FakeSettingsStore> settings = std::make_shared<testing::FakeSettingsStore>();
    std::shared_ptr<testing::FakePowerService> power = std::make_shared<testing::FakePowerService>();
    std::shared_ptr<testing::FakePeerRecordStore> peers = std::make_shared<testing::FakePeerRecordStore>();
    std::shared_ptr<testing::RegistryFakeLinkInspector> links = std::make_shared<testing::RegistryFakeLinkInspector>();
    std::shared_ptr<testing::RegistryFakeAdvertiser> advertiser = std::make_shared<testing::RegistryFakeAdvertiser>();
    std::shared_ptr<testing::RecordingRegistryBoard> registryBoard = std::make_shared<testing::RecordingRegistryBoard>();
    std::shared_ptr<StageBoard> board = std::make_shared<StageBoard>();
    std::shared_ptr<OneSurfaceStage> stage = std::make_shared<OneSurfaceStage>();
    std::shared_ptr<video::DisplaySurfaceBudget> surfaceBudget = std::make_shared<video::DisplaySurfaceBudget>();
    std::shared_ptr<DisplayCameraHub> hub;
    std::shared_ptr<TCPConnectionListener> listener;
    std::shared_ptr<DisplaySessionRegistry> registry;
    std::uint16_t port = 0;
};

TEST_F(CameraRoadLoopback, TheTestComputerReceivesTheScriptedCamerasFramesInOrderAsTheyWereCaptured) {
    // The three sets hold the same thirty pictures in the same order, so one index means the same
    // picture in each.
    auto jpegs = camera::testing::TestSourceFrames::jpeg(cameraSize, sourcePictures);
    const auto references = camera::testing::TestSourceFrames::nv12(cameraSize, sourcePictures, cameraSize);
    const auto pixels = camera::testing::TestJpegFrames::testSource(cameraSize, sourcePictures);
    ASSERT_TRUE(jpegs && references && pixels) << "the ffmpeg command line could not make the test pictures";
    // Every other picture as a camera with a restart marker after each row of blocks codes it: those
    // are decoded in bands, the others whole, by the same decoder.
    for (std::size_t picture = 1; picture < jpegs->size(); picture += 2) {
        (*jpegs)[picture] = camera::testing::TestJpegFrames::encode(cameraSize, (*pixels)[picture], 2, 1, 90, {.rows = 1});
    }

    camera::testing::ScriptedCamera scripted;
    scripted.formats.push_back({V4L2_PIX_FMT_MJPEG, cameraSize, {{30, 30}}});
    scripted.frames[V4L2_PIX_FMT_MJPEG] = *jpegs;
    // A thirtieth of a second, rounded down: thirty intervals make 999,999,990 ns.
    scripted.frameInterval = std::chrono::nanoseconds(33'333'333);
    auto device = std::make_shared<camera::testing::ScriptedVideoDevice>(std::move(scripted));
    auto devices = std::make_shared<camera::testing::ScriptedVideoDevices>();
    devices->add("/dev/video0", device);
    auto directory = std::make_shared<camera::testing::ScriptedCameraDirectory>();
    // The path has to be the one the device was added under: the directory only names the node,
    // and the device set opens it by that path.
    directory->setNodes({{"/dev/video0", "usb", true, "Scripted Vendor", "Scripted_Camera_0001"}});
    startDisplay(camera::CaptureDeviceCameraSource::make(runtime.executor(), log, {devices, directory, clock}));

    // The process id keeps runs side by side out of each other's files. The folder is removed at
    // the end of the test, so after a fatal assertion the files stay there to be looked at.
    const auto folder = std::filesystem::temp_directory_path() / ("ov-camera-road-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto stream = (folder / "camera.h264").string();
    const auto printed = (folder / "said.txt").string();
    const std::string command = std::string(OV_TEST_COMPUTER) + " 127.0.0.1 " + std::to_string(port) +
                                " --count 0 --greet --raw 10 --layout bgra --size 64x48 --rate 30 --camera " +
                                std::to_string(framesWanted) + " --camera-file " + stream + " > " + printed + " 2>&1";
    // Blocks this thread until the program ends; the display side goes on meanwhile on the
    // runtime's threads.
    const int status = std::system(command.c_str());
    std::ifstream said(printed);
    const std::string output((std::istreambuf_iterator<char>(said)), std::istreambuf_iterator<char>());
    ASSERT_EQ(status, 0) << output;

    // In order: each frame's number above the one before.
    std::istringstream lines(output);
    std::vector<std::uint64_t> sequences;
    for (std::string line; std::getline(lines, line);) {
        std::uint64_t sequence = 0;
        if (std::sscanf(line.c_str(), "received camera frame %lu of", &sequence) == 1) {
            sequences.push_back(sequence);
        }
    }
    ASSERT_EQ(sequences.size(), static_cast<std::size_t>(framesWanted)) << output;
    for (std::size_t index = 1; index < sequences.size(); ++index) {
        // Gaps are allowed, repeats and steps back are not: 4, 5, 7 passes, while 4, 5, 5 fails.
        EXPECT_GT(sequences[index], sequences[index - 1]) << "frame " << index;
    }
    EXPECT_NE(output.find("the display's camera is ready up to 1280x720 at 30 fps"), std::string::npos) << output;

    // Decoded by libavcodec, each frame is one of the source pictures as ffmpeg converts it: its PSNR
    // is taken against the two pictures nearest it on a sample of its bytes (against all thirty, the
    // comparisons alone took three minutes under the thread sanitizer).
    const auto decoded = camera::testing::TestSourceFrames::run(
        {"ffmpeg", "-nostdin", "-v", "error", "-f", "h264", "-i", stream, "-f", "rawvideo", "-pix_fmt", "nv12", "-"});
    ASSERT_TRUE(decoded);
    const std::size_t frameBytes = static_cast<std::size_t>(cameraSize.width * cameraSize.height * 3 / 2);
    // 90 frames of 1280 * 720 * 3 / 2 = 1,382,400 bytes make 124,416,000. The exact size shows
    // that no frame was lost in decoding and keeps the pointer steps below within the buffer.
    ASSERT_EQ(decoded->size(), frameBytes * framesWanted);
    double worst = INFINITY;
    for (int frame = 0; frame < framesWanted; ++frame) {
        const std::uint8_t* pixels = decoded->data() + frameBytes * static_cast<std::size_t>(frame);
        // The difference comes first in the pair, so sorting puts the likest picture in front;
        // equal differences fall back on the lower index.
        std::vector<std::pair<std::uint64_t, std::size_t>> nearest;
        // With its stride of 61, each comparison reads 22,663 bytes instead of 1,382,400.
        for (std::size_t picture = 0; picture < references->size(); ++picture) {
            // Every 61st byte is enough to tell the source pictures apart.
            nearest.emplace_back(squaredDifferences(pixels, (*references)[picture].data(), frameBytes, 61), picture);
        }
        const auto candidates = std::min<std::size_t>(2, nearest.size());
        // Only the first two places need to be in order. Two candidates are kept because the
        // sample may rank close neighbours the wrong way round; the full PSNR below decides
        // between them.
        std::partial_sort(nearest.begin(), nearest.begin() + static_cast<std::ptrdiff_t>(candidates), nearest.end());
        double best = 0;
        for (std::size_t candidate = 0; candidate < candidates; ++candidate) {
            best = std::max(best, psnr(pixels, (*references)[nearest[candidate].second].data(), frameBytes));
        }
        worst = std::min(worst, best);
        EXPECT_GE(best, 35.0) << "frame " << frame;
    }
    std::cout << "the worst frame matches its source picture at " << worst << " dB\n";
    std::filesystem::remove_all(folder);
}

/// Whether `text` holds `part` at least `count` times.
bool holds(const std::string& text, const std::string& part, std::size_t count = 1) {
    // The search goes on one character after each find, so overlapping finds count too: "aa" is
    // found twice in "aaa".
    std::size_t found = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++found;
    }
    return found >= count;
}

TEST_F(CameraRoadLoopback, TheTestComputerIsToldReadyAndSuspendedAsThePrivacySwitchMovesWhileNoneCaptures) {
    camera::testing::ScriptedCamera scripted;
    scripted.formats.push_back({V4L2_PIX_FMT_MJPEG, cameraSize, {{30, 30}}});
    // The switch starts off, so the first statement is ready and each move below is a change.
    scripted.privacy = false;
    auto device = std::make_shared<camera::testing::ScriptedVideoDevice>(std::move(scripted));
    auto devices = std::make_shared<camera::testing::ScriptedVideoDevices>();
    devices->add("/dev/video0", device);
    auto directory = std::make_shared<camera::testing::ScriptedCameraDirectory>();
    directory->setNodes({{"/dev/video0", "usb", true, "Scripted Vendor", "Scripted_Camera_0001"}});
    startDisplay(camera::CaptureDeviceCameraSource::make(runtime.executor(), log, {devices, directory, clock}));

    const auto folder = std::filesystem::temp_directory_path() / ("ov-camera-switch-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto printed = (folder / "said.txt").string();
    const std::string command = std::string(OV_TEST_COMPUTER) + " 127.0.0.1 " + std::to_string(port) +
                                " --count 0 --greet --raw 10 --layout bgra --size 64x48 --rate 30 --camera-states 3 > " +
                                printed + " 2>&1";
    // Runs on its own thread because the switch has to move while the program is connected. The
    // lambda refers to command, which is declared earlier and so outlives the future; the future's
    // destructor waits for the program, so a failed assertion leaves the test only after the
    // program has ended.
    auto computer = std::async(std::launch::async, [&] { return std::system(command.c_str()); });
    // Reads the whole file anew each time, since the program is still writing to it; a file not
    // there yet reads as empty.
    const auto said = [&] {
        std::ifstream file(printed);
        return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    };
    // The computer ends by itself after three statements, or 30 s after the last one.
    const auto awaitSaid = [&](const std::string& line, std::size_t count) {
        while (!holds(said(), line, count)) {
            // Serves both as the pause between looks and as the check for the program's end. Once
            // it has ended, the file is read one last time, as the line may have been written
            // after the previous look.
            if (computer.wait_for(50ms) == std::future_status::ready) {
                return holds(said(), line, count);
            }
        }
        return true;
    };
    const std::string ready = "the display states its camera ready";
    const std::string suspended = "the display states its camera suspended";
    // Each statement is awaited before the switch moves again, so two moves cannot run together
    // into one and the order of the statements is settled. The second wait for ready asks for two,
    // because the first is still in the file.
    ASSERT_TRUE(awaitSaid(ready, 1)) << said();
    device->setPrivacy(true);
    ASSERT_TRUE(awaitSaid(suspended, 1)) << said();
    device->setPrivacy(false);
    ASSERT_TRUE(awaitSaid(ready, 2)) << said();
    ASSERT_EQ(computer.get(), 0) << said();
    const std::string output = said();
    std::cout << output;
    // The first ready must stand before the first suspended, and that before the last ready. The
    // waits above have made sure that both texts are there, so no search gives npos.
    EXPECT_LT(output.find(ready), output.find(suspended));
    EXPECT_LT(output.find(suspended), output.rfind(ready));
    const auto transcript = device->transcript();
    EXPECT_EQ(std::find(transcript.begin(), transcript.end(), "STREAMON"), transcript.end())
        << "the camera captured: the switch was followed only while capturing";
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace ov::camera_road_loopback_test
