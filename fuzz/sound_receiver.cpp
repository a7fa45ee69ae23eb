// A sound connection reading hostile bytes from its computer: the channel's receives, the opener
// when sealed, the message reader and the receiver's hand-over of packets. The first byte picks
// plain or sealed and how the stream is cut (see FuzzConnection.h). The receiver must never crash,
// hand on only packets whose header writes back to bytes that read as the same header, and
// announce its end exactly once, last.

#include "FuzzConnection.h"

#include "ports/sound/SoundPorts.h"
#include "transport/media/ChannelSoundReceiver.h"
#include "transport/sealing/SealedChannel.h"
#include "wire/framing/MessageReader.h"
#include "wire/media/SoundPacketHeader.h"
#include "wire/text/WireError.h"

#include <asio/io_context.hpp>

namespace {

using namespace ov;

class CheckingOutput final : public SoundReceiverOutput {
public:
    void soundReceiverDidReceive(SoundReceiver&, const wire::SoundPacket& packet) override {
        check(closes == 0);
        const auto header = packet.header.encoded();
        try {
            check(wire::SoundPacketHeader::decode(header).header == packet.header);
        } catch (const wire::WireError&) {
            __builtin_trap();
        }
    }
    void soundReceiverDidClose(SoundReceiver&, const ConnectionClosureCause&) override {
        check(closes == 0);
        ++closes;
    }
    int closes = 0;

private:
    static void check(bool holds) {
        if (!holds) {
            __builtin_trap();
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ov::fuzzing;
    if (size < 2) {
        return 0;
    }
    const FuzzStream stream = streamFrom(std::span(data, size));
    asio::io_context io;
    auto channel = std::make_shared<HeldChannel>(io.get_executor());
    auto receiver = ChannelSoundReceiver::make(
        channel, wire::MessageReader(wire::WireRole::display, wire::MessageReader::Start::onChannel(wire::ChannelKind::sound())),
        stream.sealed ? std::make_shared<SealedChannel>(displayKeys()) : nullptr, 65'536, std::make_shared<QuietLog>());
    auto output = std::make_shared<CheckingOutput>();
    receiver->attach(output);
    feed(*channel, io, stream, [] {});
    if (output->closes != 1) {
        __builtin_trap();
    }
    return 0;
}
