// A files connection reading hostile bytes from its computer. The first byte picks how the stream
// is cut into receives and whether it is sealed with the computer's key first (so that the
// message reader and the decoders behind the opener are reached) or fed as it is; the rest is the
// stream, as records of lengths taken from its own bytes. The file service answers every request
// and ends the connection in an orderly way when asked for access. The connection must never
// crash, never call its service after announcing the end, and announce the end exactly once.

#include "FuzzConnection.h"

#include "ports/files/FilesConnection.h"
#include "transport/files/TCPDisplayFilesConnection.h"
#include "transport/sealing/SealedChannel.h"
#include "wire/files/FileContent.h"
#include "wire/files/FilesMessage.h"

#include <asio/io_context.hpp>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace {

using namespace ov;

using fuzzing::HeldChannel;
using fuzzing::QuietLog;

class Service final : public FilesConnectionOutput {
public:
    void filesConnectionDidReceive(FilesConnection& connection, const wire::FilesRequest& request) override {
        check();
        wire::FilesReply reply;
        reply.id = request.id;
        reply.outcome = wire::WireFileOutcome::ok;
        connection.send(wire::FilesMessage{reply});
    }
    void filesConnectionDidAsk(FilesConnection& connection) override {
        check();
        connection.close();
    }
    void filesConnectionDidReceive(FilesConnection&, const wire::FileContent& content) override {
        check();
        if (content.bytes.empty() || content.bytes.size() > wire::FileContentHeader::maximumChunkLength) {
            __builtin_trap();
        }
    }
    void filesConnectionDidClose(FilesConnection&, const ConnectionClosureCause&) override {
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
    // Files connections are always sealed: a plain stream reaches the opener as it is.
    const fuzzing::FuzzStream stream = fuzzing::streamFrom(std::span(data, size));

    asio::io_context io;
    auto channel = std::make_shared<HeldChannel>(io.get_executor());
    auto connection = TCPDisplayFilesConnection::make(
        channel, [](ByteChannel::Processed processed) { processed(std::nullopt); },
        wire::MessageReader(wire::WireRole::display, wire::MessageReader::Start::onChannel(wire::ChannelKind::files())),
        std::make_shared<SealedChannel>(fuzzing::displayKeys()), *PeerIdentityKey::fromBytes(std::vector<std::uint8_t>(32, 3)),
        io.get_executor(), 262'144, std::make_shared<QuietLog>());
    auto service = std::make_shared<Service>();
    connection->attach(service);

    fuzzing::feed(*channel, io, stream, [] {});
    if (service->closes != 1) {
        __builtin_trap();
    }
    return 0;
}
