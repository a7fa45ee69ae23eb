// Latency from a finished picture to its hand-off to the screen: a pipeline thread presents a
// picture every 1/60 s to a surface (the headless view, with a refresh source ticking at 60 Hz on
// the Qt event loop), and each picture's wait from `present` to the instant the picture layer took
// it is recorded. Prints p50 and p99 against the refresh period, the limit a display imposes: the
// hand-off holds a picture at most 6 ms so that each lands in a refresh window of its own.
#include "core/logging/testing/QuietLogSink.h"
#include "platform/clock/UptimeClock.h"
#include "rendering/qt/QtMainScheduler.h"
#include "rendering/qt/TimerRefreshSource.h"
#include "rendering/surface/HeadlessSurfaceView.h"
#include "rendering/surface/VideoStageSurfaceProvider.h"

#include <QCoreApplication>
#include <QTimer>

#include <asio/io_context.hpp>
#include <fmt/core.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace ov;
using namespace ov::rendering;

class TinyPicture final : public PixelBuffer {
public:
    PixelSize size() const override { return {64, 36}; }
    PixelLayout layout() const override { return PixelLayout::bgra; }
    std::size_t planeCount() const override { return 1; }
    Plane plane(std::size_t) const override {
        return {std::span<std::uint8_t>(const_cast<std::uint8_t*>(bytes_.data()), bytes_.size()), 64 * 4};
    }

private:
    std::vector<std::uint8_t> bytes_ = std::vector<std::uint8_t>(64 * 36 * 4, 80);
};

struct Latencies final : FramePresenterOutput {
    std::mutex mutex;
    std::vector<std::pair<std::uint64_t, MonotonicInstant>> shown;
    void framePresenterDidPresent(FramePresenter&, const PresentedFrame& frame) override {
        const std::lock_guard lock(mutex);
        shown.emplace_back(frame.sequence.value(), *frame.stamps.enqueued);
    }
    void framePresenterNeedsFreshPicture(FramePresenter&, PresenterRecovery) override {}
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    UptimeClock clock;
    QuietLogSink log;
    QtMainScheduler main;
    SurfaceServices services{clock, log, main, PointerAccess{}, [](SurfaceLayers& layers) {
                                 auto view = std::make_unique<HeadlessSurfaceView>(layers);
                                 view->makeSource = [](std::function<void(RefreshSource::Refresh)> onRefresh) {
                                     return std::make_unique<TimerRefreshSource>(60.0, std::move(onRefresh));
                                 };
                                 view->setFrame({0, 0, 640, 360});
                                 return view;
                             }};
    VideoStageSurface surface(services, CursorMotionPolicy{}, PresentationOptions{}, [] { return std::nullopt; });
    asio::io_context reports;
    auto output = std::make_shared<Latencies>();
    surface.presenter().attach(reports.get_executor(), output);

    constexpr int frames = 240;
    std::vector<MonotonicInstant> presentedAt(frames + 1);
    const auto picture = std::make_shared<TinyPicture>();
    std::atomic<bool> done{false};
    std::thread pipeline([&] {
        for (int i = 1; i <= frames; ++i) {
            DisplaySample sample;
            sample.sampleBuffer.picture = picture;
            sample.pictureSize = picture->size();
            sample.sequence = FrameSequenceNumber(static_cast<std::uint64_t>(i));
            sample.standsAlone = true;
            presentedAt[static_cast<std::size_t>(i)] = clock.now();
            surface.presenter().present(sample);
            std::this_thread::sleep_for(std::chrono::microseconds(16'667));
        }
        done = true;
    });
    QTimer poll;
    poll.setInterval(2);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        reports.poll();
        reports.restart();
        if (done) {
            QTimer::singleShot(100, &app, [&] { app.quit(); });
            poll.stop();
        }
    });
    poll.start();
    app.exec();
    pipeline.join();
    reports.poll();

    std::vector<double> waits;
    for (const auto& [sequence, enqueued] : output->shown) {
        waits.push_back((enqueued - presentedAt[sequence]).milliseconds());
    }
    std::sort(waits.begin(), waits.end());
    if (waits.empty()) {
        fmt::print("no picture was shown\n");
        return 1;
    }
    const auto at = [&](double p) { return waits[std::min(waits.size() - 1, static_cast<std::size_t>(p * static_cast<double>(waits.size())))]; };
    const double period = 1000.0 / 60.0;
    fmt::print("finished picture to hand-off, {} of {} pictures shown\n", waits.size(), frames);
    fmt::print("  p50 {:7.3f} ms = {:5.3f} x the refresh period ({:.3f} ms)\n", at(0.5), at(0.5) / period, period);
    fmt::print("  p99 {:7.3f} ms = {:5.3f} x the refresh period\n", at(0.99), at(0.99) / period);
    return 0;
}
