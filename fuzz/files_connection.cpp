// A files connection reading hostile bytes from its computer, served by the display's file
// service over a file tree in memory. The first byte picks how the stream is cut into receives
// and whether it is sealed with the computer's key first (so that the message reader, the
// decoders and the service's requests, reads, uploads and commits behind the opener are reached)
// or fed as it is; the rest is the stream, as records of lengths taken from its own bytes. Access
// is allowed at once when the stream's length is even, else the computer is told it is not
// shared and must ask. The connection must never crash and announce the end exactly once; the
// service must end once, and leave no upload open and no file written but by a commit.

#include "FuzzConnection.h"

#include "application/files/DisplayFileService.h"
#include "core/concurrency/ClockService.h"
#include "ports/files/FilesConnection.h"
#include "ports/files/FilesDiskQueue.h"
#include "ports/testing/FakeFileTree.h"
#include "transport/files/TCPDisplayFilesConnection.h"
#include "transport/sealing/SealedChannel.h"
#include "wire/files/FileContent.h"
#include "wire/files/FilesMessage.h"

#include <asio/io_context.hpp>
#include <asio/post.hpp>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace {

using namespace ov;

using fuzzing::HeldChannel;
using fuzzing::QuietLog;

/// Time stands still; a wait ends at once.
class StillClock final : public ClockService {
public:
    MonotonicInstant now() const override { return MonotonicInstant(1'000'000'000); }
    WallClockDate wallTime() const override { return WallClockDate(0.0); }
    asio::awaitable<void> sleep(MonotonicInstant) override { co_return; }
};

/// Disk work runs on the same context as the connection, one item a turn.
class ContextDisk final : public FilesDiskQueue {
public:
    explicit ContextDisk(asio::io_context& io) : io_(io) {}
    void post(Work work) override { asio::post(io_, std::move(work)); }

private:
    asio::io_context& io_;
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
    auto tree = std::make_shared<testing::FakeFileTree>();
    tree->addFolder(FileTreeVolume::homeID, {"docs"});
    tree->addFile(FileTreeVolume::homeID, {"docs", "note.txt"}, "hello");
    tree->addFile(FileTreeVolume::homeID, {"big.bin"}, std::string(300'000, 'b'));
    int ends = 0;
    auto service = DisplayFileService::make(
        connection, tree, std::make_shared<StillClock>(), std::make_shared<ContextDisk>(io), std::make_shared<QuietLog>(),
        [](DisplayFileService& asked) { asked.allow({FileTreeVolume{.id = FileTreeVolume::homeID, .name = "home"}}); },
        [&ends](DisplayFileService&) { ++ends; }, 7);
    connection->attach(service);
    if (size % 2 == 0) {
        service->allow(tree->volumes(false));
    } else {
        service->awaitAsk();
    }

    fuzzing::feed(*channel, io, stream, [] {});
    io.restart();
    io.run();
    if (ends != 1 || tree->openUploads() != 0) {
        __builtin_trap();
    }
    return 0;
}
