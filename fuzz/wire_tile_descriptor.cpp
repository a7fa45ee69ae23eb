// Feeds arbitrary descriptor bytes against a tile-update header whose size comes from the
// input; a descriptor that reads must write back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "wire/media/WireTileDescriptor.h"
#include "wire/text/WireError.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ov::wire;
    if (size < 8) {
        return 0;
    }
    const std::uint32_t width = 2 + (data[0] | (data[1] << 8)) % 4096;
    const std::uint32_t height = 2 + (data[2] | (data[3] << 8)) % 4096;
    const std::uint32_t bands = data[4] | (data[5] << 8) | (data[6] << 16);
    const std::span<const std::uint8_t> bytes(data + 8, size - 8);
    FrameHeader header;
    header.content.value = WireTileUpdate{width, height, {}, static_cast<std::uint32_t>(bytes.size()), bands};
    header.flags = FrameFlags{data[7] & 1u};
    try {
        const WireTileDescriptor d = WireTileDescriptor::decode(bytes, header);
        const auto written = d.encoded(header);
        if (!std::equal(written.begin(), written.end(), bytes.begin(), bytes.end())) __builtin_trap();
        (void)d.bands(width, height);
    } catch (const WireError&) {
    }
    return 0;
}
