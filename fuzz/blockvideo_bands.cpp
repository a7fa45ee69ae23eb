// Feeds arbitrary band bytes to the band reader with a decoded length and a way of reading it in
// pieces taken from the input: a band either reads to its end marker or fails, and never writes past
// the bytes asked for.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "blockvideo/bands/LZ4Band.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) {
        return 0;
    }
    const std::size_t expected = (std::size_t{data[0]} | std::size_t{data[1]} << 8 | std::size_t{data[2]} << 16) % 300'000;
    const std::size_t piece = 1 + data[3] * 97;
    ov::blockvideo::LZ4BandReader reader;
    reader.start({data + 4, size - 4}, expected);
    std::vector<std::uint8_t> out(expected);
    std::size_t at = 0;
    bool ok = true;
    while (ok && at < expected) {
        const std::size_t count = std::min(piece, expected - at);
        ok = reader.read((at / piece) % 3 == 2 ? nullptr : out.data() + at, count);
        at += count;
    }
    if (ok) {
        (void)reader.finish();
    }
    return 0;
}
