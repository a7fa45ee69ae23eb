/*
 * Feeds received bytes to a MessageReader and turns its events into control channel events, passed
 * to the handler as they arise. Preambles are checked for their channel and control bodies are
 * decoded on the way; skipped messages pass on just their kind and length.
 */
#include "wire/control/ControlChannelReader.h"

#include "wire/text/WireError.h"

namespace ov::wire {

ControlChannelReader::ControlChannelReader(WireRole role, bool expectsPreamble)
    : reader(role, expectsPreamble ? MessageReader::Start::preamble() : MessageReader::Start::onChannel(ChannelKind::control()),
             MessageLimits::standard()) {}

void ControlChannelReader::read(std::span<const std::uint8_t> input, ControlChannelHandler handler) {
    reader.read(input, [&handler](const MessageEvent& event) {
        if (const auto* preamble = std::get_if<MessageEvent::Preamble>(&event.value)) {
            if (preamble->preamble.channel != ChannelKind::control()) {
                throw WireError::invalidPreamble(PreambleFault::unexpectedChannel());
            }
            handler(ControlChannelEvent{ControlChannelEvent::Preamble{preamble->preamble}});
        } else if (const auto* control = std::get_if<MessageEvent::Control>(&event.value)) {
            // Decoding finishes before the handler is called, so a faulty body throws without
            // reaching it; events earlier in the same input have already been delivered.
            handler(ControlChannelEvent{ControlChannelEvent::Message{ControlMessage::decode(control->kind, control->body)}});
        } else if (const auto* skipped = std::get_if<MessageEvent::Skipped>(&event.value)) {
            handler(ControlChannelEvent{ControlChannelEvent::Skipped{skipped->kind, skipped->length}});
        }
        // A control connection's reader yields no other event: the kind table keeps frames,
        // packets and file contents off this channel.
    });
}

}  // namespace ov::wire
