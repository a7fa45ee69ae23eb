// The clipboard channel engine behind a clipboard connection that reads hostile bytes from its
// computer. The first byte picks how the stream is cut into receives (and whether it is wrapped in
// records, which an unsealed clipboard connection must refuse); the rest is the stream. The display
// shares, and its owner sends every item it receives straight back, so the engine's sending and
// pacing race its reassembly. The engine must never crash, never hand its owner an item beyond its
// kind's cap, keep its event queue within its bounds, and end with exactly one closing event, last.

#include "FuzzConnection.h"

#include "application/clipboard/ClipboardExchange.h"
#include "core/clipboard/ClipboardCaps.h"
#include "core/concurrency/ManualClock.h"
#include "transport/admission/ChannelClipboardConnection.h"

#include <asio/bind_executor.hpp>
#include <asio/io_context.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <variant>

namespace {

using namespace ov;

using fuzzing::HeldChannel;
using fuzzing::QuietLog;

struct Owner {
    std::shared_ptr<ClipboardExchange> exchange;
    int closes = 0;

    /// Takes every waiting event; an item goes straight back to the computer.
    void take(asio::io_context& io) {
        auto& events = exchange->events();
        if (events.bufferedCount() > ClipboardExchange::maximumWaitingEvents + 1) {
            __builtin_trap();
        }
        while (events.bufferedCount() > 0) {
            std::optional<ClipboardExchangeEvent> event;
            events.next(asio::bind_executor(io, [&](std::error_code, std::optional<ClipboardExchangeEvent> value) {
                event = std::move(value);
            }));
            io.restart();
            io.poll();
            if (!event) {
                return;
            }
            if (closes > 0) {
                __builtin_trap();  // nothing after the end
            }
            if (const auto* item = std::get_if<ClipboardExchangeEvent::Item>(&event->value)) {
                const auto length = static_cast<std::int64_t>(item->item.bytes().size());
                if (length == 0 || length > ClipboardCaps::maximumLength(item->item.kind())) {
                    __builtin_trap();
                }
                exchange->send(item->item);
            } else if (std::holds_alternative<ClipboardExchangeEvent::Closed>(event->value)) {
                ++closes;
            }
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const fuzzing::FuzzStream stream = fuzzing::streamFrom(std::span(data, size));

    asio::io_context io;
    auto channel = std::make_shared<HeldChannel>(io.get_executor());
    auto connection = ChannelClipboardConnection::make(
        channel, wire::MessageReader(wire::WireRole::display, wire::MessageReader::Start::onChannel(wire::ChannelKind::clipboard())),
        262'144, std::make_shared<QuietLog>());
    Owner owner{ClipboardExchange::make(connection, wire::WireRole::display, std::make_shared<ManualClock>(),
                                        std::make_shared<QuietLog>())};
    owner.exchange->start();
    owner.exchange->sendState(true);

    fuzzing::feed(*channel, io, stream, [&] { owner.take(io); });
    owner.take(io);
    if (owner.closes != 1) {
        __builtin_trap();
    }
    return 0;
}
