// A tile update's body from the network: arbitrary descriptor and band bytes, in chunks whose sizes
// come from the input, go through the intake and, when they assemble, through the composing core
// (band decoding, block store, drawing and answers) of a small prepared stream.
#include <cstddef>
#include <cstdint>
#include <variant>
#include <vector>

#include "blockvideo/compose/TileComposingCore.h"
#include "blockvideo/compose/TileIntake.h"
#include "core/format/ColourTags.h"

namespace {

using namespace ov;
using namespace ov::blockvideo;

// Stands in for everything around the composing core: reports are dropped, the clock stands still
// at 1, and commands the core posts land in `posted` with their delay ignored. `run` handles one
// command, then plays back what it led to. The posting lambda holds `this`, so an instance must
// stay where it was built.
struct FuzzCore {
    std::vector<TileComposeCommand> posted;
    TileComposingCore core{[](TileComposeReport) {}, [this](TileComposeCommand c, TimeSpan) { posted.push_back(std::move(c)); },
                           [] { return MonotonicInstant(1); }};

    void run(TileComposeCommand command) {
        core.handle(command);
        // Renders finish at once; retries and sweeps are left alone.
        for (int round = 0; round < 4 && !posted.empty(); ++round) {
            // Handling a command may post more, so the batch is taken out first; pushing into the
            // vector being walked would invalidate the loop. New posts wait for the next round,
            // four at most.
            auto queued = std::move(posted);
            posted.clear();
            for (auto& c : queued) {
                if (std::holds_alternative<TileComposeCommand::Rendered>(c.value)) {
                    core.handle(c);
                }
            }
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 12) {
        return 0;
    }
    // Both sides fall in 2 to 701: bytes making 700 wrap to 0 and give 2.
    const std::uint32_t width = 2 + (data[0] | (data[1] << 8)) % 700;
    const std::uint32_t height = 2 + (data[2] | (data[3] << 8)) % 700;
    const std::uint32_t descriptorLength = data[4] | (data[5] << 8);
    // From 1 to 256, never 0, so the loops below advance.
    const std::size_t chunk = 1 + data[6];
    const bool overlay = (data[7] & 1) != 0;
    const std::uint64_t sequence = data[8];
    const std::span<const std::uint8_t> rest(data + 12, size - 12);
    // The header keeps the unclamped length: with 500 declared and 100 bytes left, the descriptor
    // gets 100, the bands none, and the intake sees a short body.
    const std::size_t split = std::min<std::size_t>(descriptorLength, rest.size());
    const auto descriptor = rest.first(split);
    const auto bands = rest.subspan(split);

    wire::FrameHeader header;
    header.content.value = wire::WireTileUpdate{width, height, {}, descriptorLength, static_cast<std::uint32_t>(bands.size())};
    header.sequence = sequence;
    header.captureGeneration = 1;
    TileIntake intake(1, header, {}, {});
    for (std::size_t at = 0; at < descriptor.size(); at += chunk) {
        intake.write(wire::FrameBodyChunk{0, at, descriptor.subspan(at, std::min(chunk, descriptor.size() - at))});
    }
    for (std::size_t at = 0; at < bands.size(); at += chunk) {
        intake.write(wire::FrameBodyChunk{1, at, bands.subspan(at, std::min(chunk, bands.size() - at))});
    }
    auto finished = intake.finish();
    auto* body = std::get_if<TileBody>(&finished);
    if (body == nullptr) {
        return 0;
    }
    const auto grid = TileGrid::make({width, height});
    // Half the width plus one never exceeds the width, since that is at least 2: 2 gives 2, 701
    // gives 351.
    const auto drawable = OverlayDrawable::make(*grid, {width / 2 + 1, height});
    FuzzCore fuzz;
    fuzz.run(TileComposeCommand{TileComposeCommand::Prepare{ComposeStream{
        1, *grid, *drawable, overlay ? TilePresentation::overlay : TilePresentation::picture, 4, ColourTags::desktop,
        CaptureGeneration(1), {}, 1}}});
    // This number comes from a different byte than the update's sequence, so the invalidation may
    // be older, equal or newer.
    fuzz.run(TileComposeCommand{TileComposeCommand::Invalidate{grid->tiles({0, 0, 64, 64}), FrameSequenceNumber(data[9])}});
    fuzz.run(TileComposeCommand{TileComposeCommand::Compose{std::move(*body)}});
    return 0;
}
