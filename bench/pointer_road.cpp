// The pointer's road from socket to paint, as the display runs it: a computer's cursor positions at
// 120 a second from a sender thread on a core of its own, over a real control connection (plain and
// sealed) into the program's listener, through the steps the display session takes for each one
// (the wire reading, the cursor clock mapping, the surface's cursor presenter), the cursor motion
// inbox, the refresh ticks of a timer at the screen's rate on Qt's event loop (the refresh source
// this machine's windows follow), the cursor layer, and the paint that shows it. The view is a
// headless one whose paint runs on the event loop after the layers changed, as a widget's update()
// does; it reads the cursor layer instead of drawing pixels.
//
// Each run is made twice: with nothing else on the surface (one picture was shown before, so that
// the cursor has a picture to stand on), and with 1080p NV12 raw pictures streaming at 60 a second
// beside it through the raw frame assembler and the surface's own frame presenter.
//
// For every position it prints, in milliseconds and as a share of the refresh interval measured in
// the same run (the timer's own ticks), p50/p95/p99 of:
// - arrival to first paint: the position's arrival at the display to the first paint that moved the
//   cursor onto the segment toward it (the first paint that shows the position at all);
// - arrival to paint at it: to the first paint that drew the cursor on the position itself, which
//   includes the playout's self-adjusting delay (jitter and sample period, 6 ms at least).
// And the refreshes that passed from a position's arrival to its first paint: one means it was
// painted at the next refresh, none that the tick of the refresh just past, still to run when it
// arrived, painted it; two or more that it waited. Only the playout may make a position wait: one
// that arrives within the playout's jitter margin (4 ms at least) before a refresh is shown at the
// refresh after, as the jitter buffer means it to be.
// With them, the positions coalesced (a newer one was painted before them: right) and the positions
// never painted although they were the newest (a fault). The machine's load is printed first.
//
// Run it pinned to at least three cores (`taskset -c 4-8 bench_pointer_road`): the last core of the
// set is the computer's, the others the display's. Nothing here asserts a time.

#include "support/LoopbackDisplay.h"
#include "support/MachineLoad.h"
#include "support/SealedJoin.h"
#include "support/SenderCores.h"

#include "application/handshake/InputMapping.h"
#include "core/input/CursorClockMapping.h"
#include "core/logging/testing/QuietLogSink.h"
#include "core/stream/StreamProfile.h"
#include "platform/clock/UptimeClock.h"
#include "ports/frame/FramePath.h"
#include "rendering/qt/QtMainScheduler.h"
#include "rendering/qt/TimerRefreshSource.h"
#include "rendering/surface/VideoStageSurfaceProvider.h"
#include "rendering/surface/VideoSurfaceView.h"
#include "transport/channel/TransportLimits.h"
#include "transport/computer/ComputerHandshakes.h"
#include "transport/computer/TestComputer.h"
#include "transport/sealing/RecordSealer.h"
#include "video/raw/RawFrameAssembler.h"
#include "wire/control/CursorMessages.h"
#include "wire/media/FrameHeader.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QTimer>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <sched.h>

namespace {

using namespace std::chrono_literals;
using ov::computer::TestComputerConnection;
using ov::rendering::VideoSurfaceView;

constexpr int positionsPerRun = 480; // four seconds at 120 a second
constexpr auto positionInterval = std::chrono::nanoseconds(1'000'000'000 / 120);
constexpr auto pictureInterval = std::chrono::nanoseconds(1'000'000'000 / 60);
constexpr double screenHertz = 60;
constexpr double viewSide = 1000;

/// The cursor walks right along the picture, one step a position, so that a painted place names the
/// newest position it shows.
constexpr double firstX = 0.05;
constexpr double stepX = 0.9 / positionsPerRun;
double xOf(int index) { return firstX + stepX * index; }

/// The cores this process was given, split: the last for the computer, the rest for the display.
using ov::bench::Cores;
using ov::bench::pinThisThread;

std::int64_t nanosecondsOf(ov::MonotonicInstant instant) { return instant.nanoseconds(); }

/// One paint of the cursor layer: when it ran and where it drew the cursor's hot spot (picture
/// fractions across; none while hidden).
struct Paint {
    std::int64_t at = 0;
    std::optional<double> x;
};

/// A headless view: its paint runs on the event loop after the layers changed (once for any number
/// of changes before it, as a widget's update() does) and reads the cursor layer; its refresh source
/// is a timer at the screen's rate.
class PaintingView final : public VideoSurfaceView {
public:
    PaintingView(ov::rendering::SurfaceLayers& layers, ov::rendering::MainScheduler& main, ov::ClockService& clock,
                 std::vector<Paint>& paints)
        : VideoSurfaceView(layers), layers_(layers), main_(main), clock_(clock), paints_(paints) {}

    ov::rendering::ViewRect bounds() const override { return {0, 0, viewSide, viewSide}; }
    double backingScale() const override { return 1; }
    bool hasWindow() const override { return true; }
    std::optional<ov::StageVector> toStage(ov::rendering::ViewPoint point) const override {
        return ov::StageVector{point.x, point.y};
    }
    void layersChanged() override {
        if (std::exchange(isPaintQueued_, true)) {
            return;
        }
        // A paint still queued when the view goes must not run.
        main_.post([this, alive = std::weak_ptr<bool>(alive_)] {
            if (alive.lock()) {
                paint();
            }
        });
    }
    ov::rendering::RefreshSourceMaker refreshSourceMaker() override {
        return [](std::function<void(ov::rendering::RefreshSource::Refresh)> onRefresh) {
            return std::make_unique<ov::rendering::TimerRefreshSource>(screenHertz, std::move(onRefresh));
        };
    }
    std::optional<std::string> screenID() const override { return "bench"; }

private:
    void paint() {
        isPaintQueued_ = false;
        const auto& cursor = layers_.cursor;
        Paint paint{nanosecondsOf(clock_.now()), std::nullopt};
        if (!cursor.hidden && cursor.image) {
            // The hot spot is the image's top left corner and the picture spans the view's width.
            paint.x = cursor.frame.x / viewSide;
        }
        paints_.push_back(paint);
    }

    ov::rendering::SurfaceLayers& layers_;
    ov::rendering::MainScheduler& main_;
    ov::ClockService& clock_;
    std::vector<Paint>& paints_;
    bool isPaintQueued_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

std::vector<std::uint8_t> cursorPNG() {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return {bytes.begin(), bytes.end()};
}

/// One raw NV12 1080p frame as the computer sends it; only its prefix changes from frame to frame.
class RawMessage {
public:
    RawMessage() {
        const auto header = headerOf(1);
        const auto& raw = *header.content.as<ov::wire::RawPicture>();
        prefix_ = header.messagePrefixByteCount();
        message_.assign(prefix_ + raw.primaryPlaneLength() + raw.secondaryPlaneLength(), 0x80);
    }
    std::span<const std::uint8_t> at(std::uint64_t sequence) {
        headerOf(sequence).writeMessagePrefix(std::span<std::uint8_t>(message_).first(prefix_));
        return message_;
    }

private:
    static ov::wire::FrameHeader headerOf(std::uint64_t sequence) {
        ov::wire::FrameHeader header;
        header.sequence = sequence;
        header.flags = ov::wire::FrameFlags::standsAlone();
        header.captureGeneration = 1;
        header.content.value = ov::wire::RawPicture::make(ov::wire::WirePixelLayout::nv12VideoRange, 1920, 1080,
                                                          std::nullopt, 1920, 1920, {});
        return header;
    }
    std::size_t prefix_ = 0;
    std::vector<std::uint8_t> message_;
};

/// The video stream's output: the raw frame assembler, whose pictures go to the surface's presenter.
class AssemblingOutput final : public ov::FrameReceiverOutput {
public:
    explicit AssemblingOutput(ov::FramePresenter& presenter)
        : presenter_(presenter),
          assembler_(std::make_shared<ov::UptimeClock>(), std::make_shared<ov::QuietLogSink>(),
                     ov::ColourTagOverride::automatic, std::make_shared<ov::video::DisplaySurfaceBudget>()) {
        assembler_.prepare(ov::StreamProfile::make(ov::QualityLevel::high, {1920, 1080}, ov::ColourTags::desktop,
                                                   ov::StreamEncoding::raw(ov::PixelLayout::nv12VideoRange)),
                           ov::CaptureGeneration(1));
    }
    std::shared_ptr<ov::FrameBodySink> frameReceiverBodySinkFor(ov::FrameReceiver&,
                                                                const ov::wire::FrameHeader& header) override {
        auto start = assembler_.beginFrame(header);
        if (auto** sink = std::get_if<ov::FrameBodySink*>(&start)) {
            return ov::unownedSink(*sink);
        }
        return nullptr;
    }
    void frameReceiverDidEnd(ov::FrameReceiver&, const ov::wire::FrameHeader&, ov::FrameEnd end) override {
        auto result = assembler_.endFrame(end);
        if (auto* sample = std::get_if<ov::DisplaySample>(&result); sample && end != ov::FrameEnd::abandoned) {
            presenter_.present(std::move(*sample));
            ++pictures;
        }
    }
    void frameReceiverDidClose(ov::FrameReceiver&, const ov::ConnectionClosureCause&) override {}
    std::atomic<int> pictures{0};

private:
    ov::FramePresenter& presenter_;
    ov::video::RawFrameAssembler assembler_;
};

/// Plaintext pieces of one message as the computer cuts a long message into sealed records.
template <class Each>
void forEachRecordPiece(std::span<const std::uint8_t> message, const Each& each) {
    constexpr auto piece = static_cast<std::size_t>(ov::TransportLimits::sealedRecordLength);
    for (std::size_t at = 0; at < message.size(); at += piece) {
        each(message.subspan(at, std::min(piece, message.size() - at)));
    }
}

struct Percentiles {
    double p50 = 0, p95 = 0, p99 = 0;
    static Percentiles of(std::vector<double> values) {
        if (values.empty()) {
            return {};
        }
        std::sort(values.begin(), values.end());
        const auto at = [&](double q) {
            return values[std::min(values.size() - 1, static_cast<std::size_t>(q * static_cast<double>(values.size())))];
        };
        return {at(0.50), at(0.95), at(0.99)};
    }
};

struct RunFigures {
    Percentiles firstPaint; ///< milliseconds
    Percentiles atIt;       ///< milliseconds
    double refreshMs = 0;
    Percentiles tickLateness; ///< milliseconds from the refresh a tick names to the tick
    int repeatedTicks = 0;    ///< ticks naming the refresh the tick before named
    int received = 0;
    int coalesced = 0;
    int neverPainted = 0;
    int pictures = 0;
    /// First paints by the refreshes that passed since the arrival: [0] none or one, [1] two, [2] more.
    std::array<int, 3> refreshesPassed{};
};

/// Runs `work` on the event loop and waits for it.
template <class Work>
void onMain(ov::rendering::MainScheduler& main, Work work) {
    std::atomic<bool> done{false};
    main.post([&] {
        work();
        done = true;
    });
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

/// Runs the event loop for `span`.
void spin(std::chrono::nanoseconds span) {
    const auto until = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < until) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
}

RunFigures runOnce(const Cores& cores, bool sealed, bool streaming) {
    ov::UptimeClock clock;
    ov::QuietLogSink log;
    ov::rendering::QtMainScheduler main;
    std::vector<Paint> paints;
    paints.reserve(8192);
    std::vector<std::int64_t> refreshes;
    refreshes.reserve(4096);
    std::vector<double> tickLateness;
    tickLateness.reserve(4096);

    ov::rendering::SurfaceServices services{
        clock, log, main, ov::rendering::PointerAccess{},
        [&](ov::rendering::SurfaceLayers& layers) { return std::make_unique<PaintingView>(layers, main, clock, paints); }};
    ov::rendering::PresentationOptions presentation;
    presentation.refreshObserver = [&](const ov::rendering::RefreshObservation& observation) {
        refreshes.push_back(nanosecondsOf(observation.refresh));
        tickLateness.push_back(static_cast<double>(nanosecondsOf(observation.callback) - nanosecondsOf(observation.refresh)) / 1e6);
    };
    auto surface = std::make_unique<ov::rendering::VideoStageSurface>(services, ov::CursorMotionPolicy{}, presentation,
                                                                      [] { return std::nullopt; });
    ov::FramePresenter& presenter = surface->presenter();
    ov::CursorPresenter& cursor = surface->cursorPresenter();
    onMain(main, [&] { surface->controller().view().setPictureSize(ov::PixelSize{1920, 1080}); });
    cursor.updateImage(ov::CursorImage{cursorPNG(), {16, 16}, ov::NormalizedSize{0.01, 0.02}, ov::NormalizedPoint{0, 0}});

    // Read on the display's I/O pool; arrivals are noted by sequence number (from 1).
    std::vector<std::int64_t> arrivals(positionsPerRun + 1, 0);
    std::atomic<int> received{0};
    auto display = std::make_unique<bench::LoopbackDisplay>();
    const auto token = ov::wire::SessionToken::random();
    TestComputerConnection control("127.0.0.1", display->port());
    TestComputerConnection stream("127.0.0.1", display->port());
    std::optional<ov::RecordSealer> sealer;
    std::shared_ptr<ov::DisplayPeerConnection> peer;
    if (sealed) {
        const auto session = control.openSealed(token, true).session;
        if (!session) {
            throw std::runtime_error("the sealed session was refused");
        }
        peer = display->nextSession();
        if (streaming) {
            sealer.emplace(ov::bench::joinSealedVideo(stream, token, session->secret));
        }
    } else {
        control.openPlain(token, ov::wire::ChannelKind::control());
        peer = display->nextSession();
        if (streaming) {
            stream.openPlain(token, ov::wire::ChannelKind::video(0));
        }
    }
    auto output = std::make_shared<AssemblingOutput>(presenter);
    if (streaming) {
        display->attachNextStream(*peer, output);
    }
    // The session's steps for a cursor position: the reading, the sequence guard, the clock mapping
    // (no clock offset estimate here, so the samples are untimed) and the cursor presenter.
    std::thread reader([&] {
        pinThisThread(cores.display);
        ov::CursorClockMapping mapping;
        std::uint64_t lastSequence = 0;
        for (;;) {
            auto event = display->run([&]() -> asio::awaitable<std::optional<ov::PeerConnectionEvent>> {
                co_return co_await peer->events().next(asio::use_awaitable);
            }());
            if (!event || std::holds_alternative<ov::PeerConnectionEvent::Closed>(event->value)) {
                return;
            }
            const auto* got = std::get_if<ov::PeerConnectionEvent::Received>(&event->value);
            const auto* position = got ? got->message.message().as<ov::wire::CursorPosition>() : nullptr;
            if (!position || position->sequence <= lastSequence) {
                continue;
            }
            lastSequence = position->sequence;
            const ov::MonotonicInstant arrival = got->message.arrival;
            const auto sample = mapping.sample(ov::mapping::cursorPresence(position->placement), std::nullopt, arrival,
                                               std::nullopt);
            cursor.updatePresence(sample);
            if (position->sequence <= positionsPerRun) {
                arrivals[position->sequence] = nanosecondsOf(arrival);
            }
            if (++received >= positionsPerRun) {
                return;
            }
        }
    });

    std::atomic<bool> sending{true};
    std::thread pictures;
    if (streaming) {
        pictures = std::thread([&] {
            pinThisThread(cores.sender);
            RawMessage messages;
            auto due = std::chrono::steady_clock::now();
            for (std::uint64_t frame = 1; sending; ++frame) {
                std::this_thread::sleep_until(due);
                const auto message = messages.at(frame);
                if (sealer) {
                    forEachRecordPiece(message, [&](std::span<const std::uint8_t> piece) { stream.sendRaw(sealer->seal(piece).bytes); });
                } else {
                    stream.sendRaw(message);
                }
                due += pictureInterval;
            }
        });
        spin(500ms); // the pictures are flowing before the first position
    }
    std::atomic<bool> positionsSent{false};
    std::thread positions([&] {
        pinThisThread(cores.sender);
        auto due = std::chrono::steady_clock::now();
        for (int index = 1; index <= positionsPerRun; ++index) {
            std::this_thread::sleep_until(due);
            ov::wire::CursorPosition position;
            position.sequence = static_cast<std::uint64_t>(index);
            position.placement = ov::wire::CursorPlacement::visible(static_cast<std::uint32_t>(xOf(index) * 1e6), 500'000);
            control.sendControl(position);
            due += positionInterval;
        }
        positionsSent = true;
    });
    // This thread is the display's main thread: its event loop runs the refreshes and the paints.
    while (!positionsSent) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    positions.join();
    // Room for the last position's playout and paint before the paints are read.
    spin(500ms);
    sending = false;
    if (pictures.joinable()) {
        pictures.join();
    }
    if (received < positionsPerRun) {
        spin(1s);
    }
    // The reader waits on the connection until every position arrived or the display closes it.
    display.reset();
    reader.join();
    RunFigures figures;
    figures.received = received;
    figures.pictures = output->pictures;
    onMain(main, [&] { surface.reset(); });

    std::vector<std::int64_t> intervals;
    for (std::size_t i = 1; i < refreshes.size(); ++i) {
        if (refreshes[i] > refreshes[i - 1]) {
            intervals.push_back(refreshes[i] - refreshes[i - 1]);
        } else {
            ++figures.repeatedTicks;
        }
    }
    figures.tickLateness = Percentiles::of(tickLateness);
    std::sort(intervals.begin(), intervals.end());
    figures.refreshMs = intervals.empty() ? 0 : static_cast<double>(intervals[intervals.size() / 2]) / 1e6;

    // A position's place as painted is its x; a paint shows position n once it stands past n - 1.
    const double tolerance = stepX / 100;
    std::sort(refreshes.begin(), refreshes.end());
    refreshes.erase(std::unique(refreshes.begin(), refreshes.end()), refreshes.end());
    const auto refreshesBetween = [&](std::int64_t from, std::int64_t to) {
        return std::upper_bound(refreshes.begin(), refreshes.end(), to) - std::upper_bound(refreshes.begin(), refreshes.end(), from);
    };
    std::vector<double> firstPaint;
    std::vector<double> atIt;
    for (int index = 1; index <= positionsPerRun; ++index) {
        const std::int64_t arrival = arrivals[static_cast<std::size_t>(index)];
        if (arrival == 0) {
            continue;
        }
        const auto after = std::find_if(paints.begin(), paints.end(), [&](const Paint& p) {
            return p.at >= arrival && p.x && *p.x > xOf(index - 1) + tolerance;
        });
        const auto reached = std::find_if(paints.begin(), paints.end(), [&](const Paint& p) {
            return p.at >= arrival && p.x && *p.x >= xOf(index) - tolerance;
        });
        if (reached == paints.end()) {
            ++figures.neverPainted;
            continue;
        }
        firstPaint.push_back(static_cast<double>(after->at - arrival) / 1e6);
        const auto passed = refreshesBetween(arrival, after->at);
        ++figures.refreshesPassed[static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(passed - 1, 0, 2))];
        atIt.push_back(static_cast<double>(reached->at - arrival) / 1e6);
        if (index < positionsPerRun && *reached->x >= xOf(index + 1) - tolerance) {
            ++figures.coalesced;
        }
    }
    figures.firstPaint = Percentiles::of(firstPaint);
    figures.atIt = Percentiles::of(atIt);
    return figures;
}

void printRow(const char* name, const RunFigures& f) {
    const double r = f.refreshMs > 0 ? f.refreshMs : 1;
    fmt::print("{:<24} refresh {:6.2f} ms | arrival to first paint p50 {:6.2f} p95 {:6.2f} p99 {:6.2f} ms "
               "= {:4.2f} / {:4.2f} / {:4.2f} refreshes | to paint at it p50 {:6.2f} p95 {:6.2f} p99 {:6.2f} ms "
               "= {:4.2f} / {:4.2f} / {:4.2f} | received {} coalesced {} never painted {} | pictures {} | ticks late by p50 {:5.2f} p99 {:5.2f} ms, "
               "{} ticks repeated a refresh | first painted at the next refresh {}, at the one after {}, later {}\n",
               name, f.refreshMs, f.firstPaint.p50, f.firstPaint.p95, f.firstPaint.p99, f.firstPaint.p50 / r,
               f.firstPaint.p95 / r, f.firstPaint.p99 / r, f.atIt.p50, f.atIt.p95, f.atIt.p99, f.atIt.p50 / r,
               f.atIt.p95 / r, f.atIt.p99 / r, f.received, f.coalesced, f.neverPainted, f.pictures,
               f.tickLateness.p50, f.tickLateness.p99, f.repeatedTicks, f.refreshesPassed[0], f.refreshesPassed[1],
               f.refreshesPassed[2]);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const auto cores = Cores::split();
    if (!cores) {
        fmt::print("bench_pointer_road needs at least three cores (taskset -c 4-8 bench_pointer_road)\n");
        return 1;
    }
    // The event loop (the display's main thread) runs on the display's cores.
    pinThisThread(cores->display);
    fmt::print("{}\n", ov::bench::machineLoad());
    printRow("plain, no pictures", runOnce(*cores, false, false));
    printRow("plain, 1080p60 raw", runOnce(*cores, false, true));
    printRow("sealed, no pictures", runOnce(*cores, true, false));
    printRow("sealed, 1080p60 raw", runOnce(*cores, true, true));
    fmt::print("{}\n", ov::bench::machineLoad());
    return 0;
}
