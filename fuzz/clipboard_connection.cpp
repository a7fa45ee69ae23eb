// A clipboard connection reading hostile bytes from its computer. The first byte picks how the
// stream is cut into receives (clipboard connections are never sealed, so the sealing bit only
// wraps the stream in records the reader must then refuse); the rest is the stream. The engine
// answers every item with a state message and every chunk with a chunk of its own, so sending
// races reading. The connection must never crash, never lend the engine a chunk outside its
// bounds, never call the engine after announcing the end, and announce the end exactly once.

#include "FuzzConnection.h"

#include "ports/clipboard/ClipboardChannel.h"
#include "transport/admission/ChannelClipboardConnection.h"
#include "wire/files/ClipboardData.h"
#include "wire/files/ClipboardMessage.h"

#include <asio/io_context.hpp>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace {

using namespace ov;

using fuzzing::HeldChannel;
using fuzzing::QuietLog;

class Engine final : public ClipboardChannelOutput {
public:
    void clipboardChannelDidReceiveMessage(ClipboardChannel& channel, const wire::DecodedClipboardMessage&) override {
        check();
        channel.send(wire::ClipboardMessage{wire::ClipboardState{true}});
    }
    void clipboardChannelDidReceiveData(ClipboardChannel& channel, const wire::ClipboardData& chunk) override {
        check();
        if (chunk.header.item == 0 || chunk.bytes.empty() || chunk.bytes.size() > wire::ClipboardDataHeader::maximumChunkLength) {
            __builtin_trap();
        }
        auto echo = chunk.header.messagePrefix(chunk.bytes.size());
        echo.insert(echo.end(), chunk.bytes.begin(), chunk.bytes.end());
        channel.sendData(echo, [] {});
    }
    void clipboardChannelDidClose(ClipboardChannel&, const ConnectionClosureCause&) override {
        check();
        ++closes;
    }
    int closes = 0;

private:
    void check() const {
        if (closes > 0) {
            __builtin_trap();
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
    auto engine = std::make_shared<Engine>();
    connection->attach(engine);

    fuzzing::feed(*channel, io, stream, [] {});
    if (engine->closes != 1) {
        __builtin_trap();
    }
    return 0;
}
