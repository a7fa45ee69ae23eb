// A files connection reading hostile bytes from its computer. The first byte picks how the stream
// is cut into receives and whether it is sealed with the computer's key first (so that the
// message reader and the decoders behind the opener are reached) or fed as it is; the rest is the
// stream, as records of lengths taken from its own bytes. The file service answers every request
// and ends the connection in an orderly way when asked for access. The connection must never
// crash, never call its service after announcing the end, and announce the end exactly once.

#include "core/logging/LogSink.h"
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

struct QuietLog final : LogSink {
    void record(LogEntry) override {}
};

/// Holds the one outstanding receive until the target hands it bytes; writes go nowhere.
class HeldChannel final : public ByteChannel {
public:
    explicit HeldChannel(asio::any_io_executor queue) : queue_(std::move(queue)) {}
    asio::any_io_executor queue() const override { return queue_; }
    std::optional<NetworkInterfaceID> interface() const override { return std::nullopt; }
    std::optional<InterfaceMedium> interfaceMedium() const override { return std::nullopt; }
    bool deniesLocalNetwork() const override { return false; }
    void route(ChannelHandlers) override {}
    void start() override {}
    void cancel() override {
        cancelled = true;
        pending = nullptr;
    }
    void send(ChannelBytes, Processed processed) override { processed(std::nullopt); }
    void sendParts(std::vector<ChannelBytes>, Processed processed) override { processed(std::nullopt); }
    void receiveExactly(std::size_t count, ReceiveHandler handler) override { receiveUpTo(count, std::move(handler)); }
    void receiveUpTo(std::size_t, ReceiveHandler handler) override {
        if (!cancelled) {
            pending = std::move(handler);
        }
    }
    bool deliver(ChannelReceived<ChannelBytes> received) {
        if (!pending) {
            return false;
        }
        auto handler = std::exchange(pending, nullptr);
        handler(std::move(received));
        return true;
    }

    ReceiveHandler pending;
    bool cancelled = false;

private:
    asio::any_io_executor queue_;
};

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

TrafficKeys keysOf(std::uint8_t sending, std::uint8_t receiving) {
    TrafficKeys keys;
    keys.sending.fill(sending);
    keys.receiving.fill(receiving);
    return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const std::uint8_t mode = data[0];
    const std::size_t piece = 1 + (mode >> 1U) * 37U;
    std::span<const std::uint8_t> rest(data + 1, size - 1);

    std::vector<std::uint8_t> stream;
    if ((mode & 1U) != 0U) {
        RecordSealer computer(keysOf(2, 1).sending, KeyUpdateLimits::standard());
        while (!rest.empty()) {
            const std::size_t length = std::min<std::size_t>(rest[0] * 8U, rest.size() - 1);
            const auto record = computer.seal(rest.subspan(1, length));
            stream.insert(stream.end(), record.bytes.begin(), record.bytes.end());
            rest = rest.subspan(1 + length);
        }
    } else {
        stream.assign(rest.begin(), rest.end());
    }

    asio::io_context io;
    auto channel = std::make_shared<HeldChannel>(io.get_executor());
    auto connection = TCPDisplayFilesConnection::make(
        channel, [](ByteChannel::Processed processed) { processed(std::nullopt); },
        wire::MessageReader(wire::WireRole::display, wire::MessageReader::Start::onChannel(wire::ChannelKind::files())),
        std::make_shared<SealedChannel>(keysOf(1, 2)), *PeerIdentityKey::fromBytes(std::vector<std::uint8_t>(32, 3)),
        io.get_executor(), 262'144, std::make_shared<QuietLog>());
    auto service = std::make_shared<Service>();
    connection->attach(service);

    std::span<const std::uint8_t> input(stream);
    while (!input.empty()) {
        const std::size_t n = std::min(piece, input.size());
        if (!channel->deliver({ChannelBytes(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(n)), false, std::nullopt})) {
            break;
        }
        input = input.subspan(n);
        io.restart();
        io.poll();
    }
    channel->deliver({std::nullopt, true, std::nullopt});
    io.restart();
    io.poll();
    if (service->closes != 1) {
        __builtin_trap();
    }
    return 0;
}
