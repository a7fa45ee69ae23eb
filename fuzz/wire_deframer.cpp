// Feeds arbitrary bytes, cut into pieces at positions taken from the input itself, to
// message readers of every start and role, with tile limits, and checks that payload
// chunks stay in bounds and run on without gaps.
#include <cstddef>
#include <cstdint>
#include <span>

#include "wire/framing/MessageReader.h"

namespace {

// Reads the bytes in order, piece by piece. The piece size must be at least 1, or the loop would
// never advance.
void feed(ov::wire::MessageReader& reader, std::span<const std::uint8_t> bytes, std::size_t piece) {
    using namespace ov::wire;
    // The offset at which each section's next chunk must start, indexed by section number and
    // reset when a frame starts. After chunks of 10 and 5 bytes in section 0, the next one there
    // must state offset 15.
    std::size_t expected[2] = {0, 0};
    auto handler = [&](const MessageEvent& e) {
        if (std::holds_alternative<MessageEvent::FrameStarted>(e.value)) {
            expected[0] = expected[1] = 0;
        } else if (const auto* b = std::get_if<MessageEvent::FrameBytes>(&e.value)) {
            if (b->chunk.offset != expected[b->chunk.section]) __builtin_trap();
            expected[b->chunk.section] += b->chunk.bytes.size();
        }
    };
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        try {
            reader.read(bytes.subspan(at, std::min(piece, bytes.size() - at)), handler);
        } catch (const WireError&) {
            // A refusal ends the run: the reader gets no more bytes once it has thrown.
            return;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ov::wire;
    if (size < 2) {
        return 0;
    }
    // Gives 1 to 97, never 0: a first byte of 200 gives 200 % 97 = 6, so pieces of 7 bytes, and 16
    // bytes are read as 7, 7 and 2.
    const std::size_t piece = 1 + data[0] % 97;
    const std::uint8_t which = data[1] % 6;
    const std::span<const std::uint8_t> bytes(data + 2, size - 2);
    MessageLimits limits;
    limits.maximumFrameLength = 4 * 1024 * 1024;
    limits.tiles = WireTileLimits{512, 512};
    const MessageReader::Start starts[] = {
        MessageReader::Start::preamble(), MessageReader::Start::onChannel(ChannelKind::control()),
        MessageReader::Start::onChannel(ChannelKind::video(0)), MessageReader::Start::onChannel(ChannelKind::sound()),
        MessageReader::Start::onChannel(ChannelKind::camera()), MessageReader::Start::onChannel(ChannelKind::files())};
    // Index 4, the camera channel, is read in the computer's role, the other five starts in the
    // display's.
    const WireRole role = which == 4 ? WireRole::computer : WireRole::display;
    MessageReader reader(role, starts[which], limits);
    feed(reader, bytes, piece);
    return 0;
}
