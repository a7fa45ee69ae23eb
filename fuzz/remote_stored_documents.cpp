// The remote-access record and the served-session report as another component left them: reading
// never crashes, and a document that reads writes back to bytes that read as the same value and
// write again to the same bytes.
#include "computer/remote/ports/RemoteRecord.h"
#include "computer/remote/ports/StoredDocument.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace {

template <class Document>
void readWriteReadAgain(std::span<const std::uint8_t> bytes) {
    const auto first = Document::decode(bytes);
    if (!first) {
        return;
    }
    const auto written = first->encoded();
    if (!written) {
        return; // a text the writer cannot encode: nothing is written
    }
    const auto second = Document::decode(*written);
    if (!second || !(*second == *first) || second->encoded() != written) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    (void)ov::RecordFormat::stamp(bytes);
    readWriteReadAgain<ov::RemoteRecord>(bytes);
    readWriteReadAgain<ov::RemoteReport>(bytes);
    return 0;
}
