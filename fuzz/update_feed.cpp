// The update feed reader over hostile documents: it never crashes, stays within its bounds of
// items and nesting, and a refused document yields no items.

#include "updates/engine/FeedDocument.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto reading = ov::updates::FeedDocument::read(std::string_view(reinterpret_cast<const char*>(data), size));
    if (reading.items.size() > ov::updates::FeedDocument::maxItems || (reading.failure && !reading.items.empty())) {
        std::abort();
    }
    return 0;
}
