// What a computer sends on a connection where only this machine speaks (camera, microphone): the
// preamble a newcomer read, handed to the connection's reader, and then whatever comes after it,
// which the end watch reads. The first byte is the length of the preamble bytes that follow it;
// the rest is the connection's stream as FuzzConnection.h reads it (a mode byte, then the bytes,
// sealed first when the mode says so). The preamble is given to both readers a connection may
// have; when the message reader takes it, the watch reads on with that reader, else with one that
// starts on the camera channel. A preamble taken is exactly the bytes its fixed part states; the
// watch must say the connection ended (at its end, or at the first thing the reader refuses), ask
// for nothing more after that, and never crash.

#include "FuzzConnection.h"

#include "transport/channel/EndWatch.h"
#include "transport/channel/PreambleReader.h"
#include "transport/sealing/SealedChannel.h"
#include "wire/control/ControlChannelReader.h"
#include "wire/framing/ConnectionPreamble.h"
#include "wire/framing/MessageReader.h"
#include "wire/text/WireError.h"

#include <asio/io_context.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace {

using namespace ov;

/// The preamble the reader took from exactly these bytes, or none when it took none.
template <class Reader>
std::optional<wire::ConnectionPreamble> taken(Reader& reader, std::span<const std::uint8_t> bytes) {
    std::optional<wire::ConnectionPreamble> preamble;
    try {
        preamble = consumePreamble(reader, bytes);
    } catch (const wire::WireError&) {
        return std::nullopt;
    }
    // Read again by the fixed part's own reader (which throws on what it refuses).
    const auto stated = wire::ConnectionPreamble::decode(bytes);
    if (stated.length != bytes.size() || !reader.isAtMessageBoundary()) {
        __builtin_trap();
    }
    return preamble;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const std::size_t preambleLength = std::min<std::size_t>(data[0], size - 1);
    const std::span<const std::uint8_t> preamble(data + 1, preambleLength);
    const auto stream = fuzzing::streamFrom(std::span(data + 1 + preambleLength, size - 1 - preambleLength));

    wire::ControlChannelReader control(wire::WireRole::display, true);
    (void)taken(control, preamble);
    wire::MessageReader reader(wire::WireRole::display, wire::MessageReader::Start::preamble(),
                               wire::MessageLimits::standard());
    if (!taken(reader, preamble)) {
        reader = wire::MessageReader(wire::WireRole::display,
                                     wire::MessageReader::Start::onChannel(wire::ChannelKind::camera()));
    }

    asio::io_context io;
    auto channel = std::make_shared<fuzzing::HeldChannel>(io.get_executor());
    auto sealing = stream.sealed ? std::make_shared<SealedChannel>(fuzzing::displayKeys()) : nullptr;
    auto watch = EndWatch::make(channel, std::move(reader), sealing, "camera", std::make_shared<fuzzing::QuietLog>());
    int ends = 0;
    bool endedEarly = false;
    watch->start([&](const ConnectionClosureCause&) { ++ends; });
    fuzzing::feed(*channel, io, stream, [&] {
        // Once ended, the watch asks for nothing more.
        endedEarly = endedEarly || (ends > 0 && channel->pending);
    });
    if (ends == 0 || endedEarly) {
        __builtin_trap();
    }
    return 0;
}
