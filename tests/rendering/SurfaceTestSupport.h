/*
 * Gives surface tests a ready set of services, built on a manual clock, a hand-pumped main thread
 * and views without a window, and a helper that wraps a picture as a sample. A test passes
 * services() to a registry or controller, which then makes its views through the factory there.
 */
#pragma once

#include "ports/frame/PixelBuffer.h"
#include "ports/testing/OwnedPicture.h"
#include "rendering/surface/HeadlessSurfaceView.h"
#include "rendering/surface/VideoStageSurfaceProvider.h"
#include "rendering/testing/ManualMainScheduler.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "rendering/support/SolidPng.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ov::rendering::test {

/// A picture that owns its planes.
using OwnedPicture = ov::testing::OwnedPicture;

inline DisplaySample sampleOf(std::shared_ptr<PixelBuffer> picture, std::uint64_t sequence, bool standsAlone = true) {
    DisplaySample sample;
    // The size must be read before the next line moves the pointer away.
    sample.pictureSize = picture->size();
    sample.sampleBuffer.picture = std::move(picture);
    sample.sequence = FrameSequenceNumber(sequence);
    sample.standsAlone = standsAlone;
    return sample;
}

/// The main thread, a clock, a log and headless views for surface tests; the views are kept so that
/// tests can place and draw them.
struct SurfaceHarness {
    ManualClock clock{MonotonicInstant(1'000'000'000), ManualClock::Sleeps::refused};
    ManualMainScheduler main{clock};
    RecordingLogSink log;
    // Not owned: the factory's caller owns the view, so an entry is valid only as long as that
    // owner keeps it.
    std::vector<HeadlessSurfaceView*> views;
    std::vector<StageVector> warps;

    // The result refers to the harness's members and its lambdas hold this, so the harness must
    // outlive whatever receives the services and must not be moved.
    SurfaceServices services() {
        return SurfaceServices{clock, log, main,
                               PointerAccess{[] { return std::optional<StageVector>(StageVector{100, 100}); },
                                             [this](StageVector to) { warps.push_back(to); }, [](bool) {},
                                             [](StageVector) { return std::optional<StageRect>(StageRect{0, 0, 1920, 1080}); }},
                               [this](SurfaceLayers& layers) {
                                   auto view = std::make_unique<HeadlessSurfaceView>(layers);
                                   views.push_back(view.get());
                                   return view;
                               }};
    }
};

} // namespace ov::rendering::test
