// Cost of one frame of the onboarding link picture while its dots flow: the whole line (track,
// seven dots, badge disc) drawn into an image of its size at one and at two device pixels per
// point, against the 1/30 s tick that asks for the next frame. Also prints the time of an empty
// redraw of the same image (fill it, open and close a painter on it), the least any redraw of that
// area costs on this machine, measured in the same run. Heap allocations per frame are counted
// (every malloc of the process); the empty redraw shows those the painter itself makes.
#include "support/CallMeasure.h"

#include "ui/kit/DesktopMotion.h"
#include "ui/onboarding/ConnectLinkDiagram.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <fmt/core.h>

#include <cstdint>

namespace {

using namespace ov;
using bench::Measure;
using bench::measure;

constexpr double tickMilliseconds = 1000.0 / 30.0;

void report(const char* what, Measure frame, Measure fill) {
    const double ms = frame.nanosecondsPerCall / 1e6;
    fmt::print("{:<34} {:8.4f} ms/frame  {:6.2f} allocations/frame  {:8.5f} of the {:.1f} ms tick  {:6.1f}x an empty redraw "
               "({:.4f} ms, {:.2f} allocations)\n",
               what, ms, frame.allocationsPerCall, ms / tickMilliseconds, tickMilliseconds, frame.nanosecondsPerCall / fill.nanosecondsPerCall,
               fill.nanosecondsPerCall / 1e6, fill.allocationsPerCall);
}

void run(const char* what, ui::ConnectLinkLine& line, qreal ratio) {
    QImage image(line.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    constexpr std::uint64_t frames = 20'000;
    const Measure fill = measure(frames, [&](std::uint64_t) {
        image.fill(Qt::white);
        QPainter painter(&image);
    });
    double seconds = 1000.0;
    line.setClock([&] { return WallClockDate(seconds); });
    const Measure frame = measure(frames, [&](std::uint64_t) {
        seconds += 1.0 / 30.0;
        image.fill(Qt::white);
        QPainter painter(&image);
        line.drawLine(painter);
    });
    report(what, frame, fill);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::DesktopMotion::overrideForTesting(false);
    using presentation::LinkAppearance;
    ui::ConnectLinkLine flowing({LinkAppearance::Line::flowing, LinkAppearance::Tone::neutral,
                                 LinkAppearance::Badge::none()});
    run("flowing line, 1x", flowing, 1.0);
    run("flowing line, 2x", flowing, 2.0);
    ui::ConnectLinkLine badged({LinkAppearance::Line::flowing, LinkAppearance::Tone::neutral,
                                LinkAppearance::Badge::progress()});
    run("flowing line with spinner disc, 2x", badged, 2.0);
    return 0;
}
