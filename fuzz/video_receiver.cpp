// One video stream's connection reading hostile bytes from its computer: the channel's receives,
// the opener when sealed, the message reader with frame, tile and extension limits taken from the
// input, and the receiver's hand-over of frame bodies to a sink. The first byte picks plain or
// sealed and how the stream is cut (see FuzzConnection.h); the second the frame length limit in
// 4 KiB, the next four the tile limits as two little-endian 16-bit numbers (0 leaves a limit
// unset). The receiver must never crash, hand each frame's sections over without gaps, finish or
// abandon only the frame it began, and announce its end exactly once, last.

#include "FuzzConnection.h"

#include "ports/frame/FramePath.h"
#include "transport/media/ChannelFrameReceiver.h"
#include "transport/sealing/SealedChannel.h"
#include "wire/framing/MessageReader.h"
#include "wire/media/FrameHeader.h"

#include <asio/io_context.hpp>

namespace {

using namespace ov;

class CheckingOutput final : public FrameReceiverOutput, public FrameBodySink {
public:
    std::shared_ptr<FrameBodySink> frameReceiverBodySinkFor(FrameReceiver&, const wire::FrameHeader& header) override {
        check(!inFrame_);
        sequence_ = header.sequence;
        expected_[0] = expected_[1] = 0;
        // Every other frame is declined (nothing more is said of it), so discarding is reached too.
        declined_ = !declined_;
        inFrame_ = !declined_;
        return declined_ ? nullptr : unownedSink(this);
    }
    void write(const wire::FrameBodyChunk& chunk) override {
        check(inFrame_ && !declined_ && (chunk.section == 0 || chunk.section == 1));
        check(chunk.offset == expected_[chunk.section]);
        if (chunk.section == 1) {
            sawSecond_ = true;
        } else {
            check(!sawSecond_ || chunk.bytes.empty());
        }
        expected_[chunk.section] += chunk.bytes.size();
    }
    void frameReceiverDidEnd(FrameReceiver&, const wire::FrameHeader& header, FrameEnd) override { endFrame(header); }
    void frameReceiverDidClose(FrameReceiver&, const ConnectionClosureCause&) override {
        check(!inFrame_);
        ++closes;
    }
    int closes = 0;

private:
    void endFrame(const wire::FrameHeader& header) {
        check(inFrame_ && header.sequence == sequence_);
        inFrame_ = false;
        sawSecond_ = false;
    }
    void check(bool holds) const {
        if (!holds || closes > 0) {
            __builtin_trap();
        }
    }
    bool inFrame_ = false;
    bool declined_ = true;
    bool sawSecond_ = false;
    std::uint64_t sequence_ = 0;
    std::size_t expected_[2] = {0, 0};
};

std::uint16_t word(const std::uint8_t* at) { return static_cast<std::uint16_t>(at[0] | (at[1] << 8U)); }

} // namespace

// Asio decides whether its handler memory comes from aligned_alloc or operator new when its
// configuration header is first included, from whether the C++ library's configuration was seen
// before: the frame receiver's file includes Asio first, the scheduler's files do not, so one
// allocates with operator new what the other frees with free. Harmless with glibc, where both are
// malloc, but the address sanitizer stops at it. Until the build fixes Asio's choice for every file,
// this target lets that one mismatch pass so that the receiver itself is fuzzed.
extern "C" const char* __asan_default_options() { return "alloc_dealloc_mismatch=0"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ov::fuzzing;
    if (size < 7) {
        return 0;
    }
    const std::uint8_t lengthCode = data[1];
    const std::uint16_t tileWidth = word(data + 2);
    const std::uint16_t tileHeight = word(data + 4);
    std::vector<std::uint8_t> rest{data[0]};
    rest.insert(rest.end(), data + 6, data + size);
    const FuzzStream stream = streamFrom(rest);

    asio::io_context io;
    auto channel = std::make_shared<HeldChannel>(io.get_executor());
    auto receiver = ChannelFrameReceiver::make(
        channel, wire::MessageReader(wire::WireRole::display, wire::MessageReader::Start::onChannel(wire::ChannelKind::video(0))),
        stream.sealed ? std::make_shared<SealedChannel>(displayKeys()) : nullptr, 0, 65'536, std::make_shared<QuietLog>());
    if (lengthCode != 0) {
        receiver->limitFrameLength(static_cast<std::uint32_t>(lengthCode) << 12U);
    }
    if (tileWidth != 0 && tileHeight != 0) {
        receiver->admitTiles(wire::WireTileLimits{tileWidth, tileHeight});
    }
    auto output = std::make_shared<CheckingOutput>();
    receiver->attach(output);
    feed(*channel, io, stream, [] {});
    if (output->closes != 1) {
        __builtin_trap();
    }
    return 0;
}
