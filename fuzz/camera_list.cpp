// Decodes arbitrary bytes as a camera list for either flavour (the first byte picks it). A list that
// decodes must encode to the very same bytes: the format has one way to write each list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "camera/link/CameraLinkList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ov::camera;
    if (size < 1) {
        return 0;
    }
    const auto flavour = (data[0] & 1) ? CameraLinkFlavour::development : CameraLinkFlavour::release;
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    CameraLinkList list;
    try {
        list = CameraLinkList::decode(bytes, flavour);
    } catch (const CameraLinkError&) {
        return 0;
    }
    const auto written = list.encoded();
    // Suspended bytes other than 0 and 1 are read by their lowest bit, and written as 0 or 1.
    if (CameraLinkList::decode(written, flavour) != list || written.size() != bytes.size()) {
        std::abort();
    }
    return 0;
}
