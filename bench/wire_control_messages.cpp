// Cost of the hot control messages: a cursor position, and pointer and key batches of 64
// samples, each decoded from its body and encoded behind its envelope. Counts heap
// allocations per message (every malloc of the process is counted) and prints
// the time per message as a ratio against baselines measured in the same run: parsing the
// same body with the bare JSON parser (decoding's floor: the value tree every reader walks)
// and copying the same bytes with memcpy (encoding's floor).
#include "wire/control/ControlMessage.h"
#include "wire/text/StructuredTextParser.h"

#include "support/CallMeasure.h"

#include <fmt/core.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using namespace ov;
using namespace ov::wire;

using bench::Measure;
using bench::measure;

volatile std::size_t sink = 0;

void report(const char* what, std::size_t bytes, Measure measured, Measure baseline, const char* baselineName) {
    fmt::print("{:<28} {:5} B {:9.1f} ns/message {:6.1f} allocations/message {:6.1f}x {} ({:.1f} ns, {:.1f} allocations)\n",
               what, bytes, measured.nanosecondsPerCall, measured.allocationsPerCall,
               measured.nanosecondsPerCall / baseline.nanosecondsPerCall, baselineName, baseline.nanosecondsPerCall,
               baseline.allocationsPerCall);
}

void run(const char* name, const ControlMessage& message, std::uint64_t calls) {
    const std::vector<std::uint8_t> body = message.encodedBody();
    const std::vector<std::uint8_t> encoded = message.encoded();
    const MessageKind kind = message.kind();

    const Measure parse = measure(calls, [&] { sink = sink + StructuredTextParser::object(body).members.size(); });
    const Measure decode = measure(calls, [&] { sink = sink + ControlMessage::decode(kind, body).ignoredFields.size(); });
    report(fmt::format("decode {}", name).c_str(), body.size(), decode, parse, "the bare parser");

    std::vector<std::uint8_t> copy(encoded.size());
    const Measure memcpyCost = measure(calls, [&] {
        std::memcpy(copy.data(), encoded.data(), encoded.size());
        sink = sink + copy[copy.size() / 2];
    });
    const Measure encode = measure(calls, [&] { sink = sink + message.encoded().size(); });
    report(fmt::format("encode {}", name).c_str(), encoded.size(), encode, memcpyCost, "memcpy");
}

}  // namespace

int main() {
    run("cursor position", ControlMessage{CursorPosition{123456, CursorPlacement::visible(512345, 734567), 987654321012}},
        200'000);

    PointerEvents pointer;
    for (std::uint32_t i = 0; i < 64; ++i) {
        pointer.samples.emplace_back(i == 0 ? WirePointerPhase::press : WirePointerPhase::move, std::nullopt,
                                     WirePicturePoint{400'000 + i * 1'000, 600'000 - i * 500},
                                     MonotonicInstant(1'000'000'000ULL + i * 8'333'333ULL));
    }
    run("pointer batch of 64", ControlMessage{pointer}, 10'000);

    KeyEvents keys;
    for (std::uint16_t i = 0; i < 64; ++i) {
        const std::uint16_t usage = static_cast<std::uint16_t>(4 + i % 26);
        const auto event = i % 2 == 0 ? WireKeyEvent::down(usage, {WireKeyModifier::shift}) : WireKeyEvent::up(usage);
        keys.samples.push_back({event, MonotonicInstant(1'000'000'000ULL + i * 20'000'000ULL)});
    }
    run("key batch of 64", ControlMessage{keys}, 10'000);
    return 0;
}
