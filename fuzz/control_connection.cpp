// The display's control connection reading hostile bytes from its computer, taken whole: the
// channel's receives, the opener when sealed, the control reader and every message decoder. The
// first byte picks plain or sealed and how the stream is cut into receives (see FuzzConnection.h).
// The connection must never crash, report its end exactly once and as its last event, and every
// message it hands on must write back to a body that reads as the same message.

#include "FuzzConnection.h"

#include "ports/connection/PeerConnection.h"
#include "core/concurrency/ClockService.h"
#include "transport/channel/ControlChannel.h"
#include "transport/sealing/SealedChannel.h"
#include "wire/control/ControlChannelReader.h"
#include "wire/control/ControlMessage.h"
#include "wire/text/WireError.h"

#include <asio/bind_executor.hpp>
#include <asio/io_context.hpp>

namespace {

using namespace ov;

class StillClock final : public ClockService {
public:
    MonotonicInstant now() const override { return MonotonicInstant{1'000}; }
    WallClockDate wallTime() const override { return {}; }
    asio::awaitable<void> sleep(MonotonicInstant) override { co_return; }
};

void checkRoundTrip(const wire::ControlMessage& message) {
    std::vector<std::uint8_t> body;
    try {
        body = message.encodedBody();
    } catch (const wire::WireError&) {
        return; // a writer may refuse what its peer would refuse
    }
    if (!(wire::ControlMessage::decode(message.kind(), body).message == message)) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ov::fuzzing;
    if (size < 2) {
        return 0;
    }
    const FuzzStream stream = streamFrom(std::span(data, size));
    asio::io_context io;
    auto channel = std::make_shared<HeldChannel>(io.get_executor());
    int closeCalls = 0;
    auto control = ControlChannel::make(
        channel, wire::ControlChannelReader(wire::WireRole::display, false),
        stream.sealed ? std::make_shared<SealedChannel>(displayKeys()) : nullptr, 262'144,
        std::make_shared<StillClock>(), std::make_shared<QuietLog>(),
        [&closeCalls](const ConnectionClosureCause&) { ++closeCalls; });
    control->start();

    int closedEvents = 0;
    const auto drain = [&] {
        while (control->events().bufferedCount() > 0) {
            control->events().next(asio::bind_executor(io, [&](std::error_code, std::optional<PeerConnectionEvent> event) {
                if (!event) {
                    return;
                }
                if (closedEvents > 0) {
                    __builtin_trap(); // nothing may follow the end
                }
                if (const auto* received = std::get_if<PeerConnectionEvent::Received>(&event->value)) {
                    checkRoundTrip(received->message.message());
                } else if (std::holds_alternative<PeerConnectionEvent::Closed>(event->value)) {
                    ++closedEvents;
                }
            }));
            io.restart();
            io.poll();
        }
    };
    feed(*channel, io, stream, drain);
    if (closedEvents != 1 || closeCalls != 1) {
        __builtin_trap();
    }
    return 0;
}
