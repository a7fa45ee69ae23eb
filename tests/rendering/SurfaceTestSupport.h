#pragma once

#include "ports/frame/PixelBuffer.h"
#include "rendering/surface/HeadlessSurfaceView.h"
#include "rendering/surface/VideoStageSurfaceProvider.h"
#include "rendering/testing/ManualMainScheduler.h"
#include "core/logging/testing/RecordingLogSink.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ov::rendering::test {

/// A picture that owns its planes.
class OwnedPicture final : public PixelBuffer {
public:
    OwnedPicture(PixelSize size, PixelLayout layout, wire::WireColourTags tags = {})
        : size_(size), layout_(layout), tags_(tags) {
        const auto w = static_cast<std::size_t>(size.width);
        const auto h = static_cast<std::size_t>(size.height);
        if (layout == PixelLayout::bgra) {
            planes_.push_back({std::vector<std::uint8_t>(w * h * 4), w * 4});
        } else {
            planes_.push_back({std::vector<std::uint8_t>(w * h), w});
            planes_.push_back({std::vector<std::uint8_t>((w + 1) / 2 * 2 * ((h + 1) / 2)), (w + 1) / 2 * 2});
        }
    }
    PixelSize size() const override { return size_; }
    PixelLayout layout() const override { return layout_; }
    std::size_t planeCount() const override { return planes_.size(); }
    Plane plane(std::size_t index) const override {
        auto& p = const_cast<OwnedPlane&>(planes_.at(index));
        return {std::span<std::uint8_t>(p.bytes), p.stride};
    }
    wire::WireColourTags colourAttachments() const override { return tags_; }
    std::vector<std::uint8_t>& bytes(std::size_t plane) { return planes_.at(plane).bytes; }

    /// One colour everywhere (BGRA).
    void fill(std::uint8_t b, std::uint8_t g, std::uint8_t r, std::uint8_t a = 255) {
        auto& p = planes_.at(0).bytes;
        for (std::size_t i = 0; i + 3 < p.size(); i += 4) {
            p[i] = b;
            p[i + 1] = g;
            p[i + 2] = r;
            p[i + 3] = a;
        }
    }

private:
    struct OwnedPlane {
        std::vector<std::uint8_t> bytes;
        std::size_t stride = 0;
    };
    PixelSize size_;
    PixelLayout layout_;
    wire::WireColourTags tags_;
    std::vector<OwnedPlane> planes_;
};

inline DisplaySample sampleOf(std::shared_ptr<PixelBuffer> picture, std::uint64_t sequence, bool standsAlone = true) {
    DisplaySample sample;
    sample.pictureSize = picture->size();
    sample.sampleBuffer.picture = std::move(picture);
    sample.sequence = FrameSequenceNumber(sequence);
    sample.standsAlone = standsAlone;
    return sample;
}

/// A PNG of one colour, written with libpng.
std::vector<std::uint8_t> solidPNG(PixelSize size, std::uint8_t r, std::uint8_t g, std::uint8_t b);

/// The main thread, a clock, a log and headless views for surface tests; the views are kept so that
/// tests can place and draw them.
struct SurfaceHarness {
    ManualClock clock{MonotonicInstant(1'000'000'000), ManualClock::Sleeps::refused};
    ManualMainScheduler main{clock};
    RecordingLogSink log;
    std::vector<HeadlessSurfaceView*> views;
    std::vector<StageVector> warps;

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
