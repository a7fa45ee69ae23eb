/*
 * Checks reading a connection's opening preamble from one chunk of bytes. The chunk must hold
 * exactly one preamble: consumePreamble returns it, or throws a WireError when bytes are missing
 * or left over. Two reader types go through the same cases, so the helper has to behave alike for
 * both.
 */
#include "transport/channel/PreambleReader.h"

#include <gtest/gtest.h>

namespace ov::preamble_reader_test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace wire;

ConnectionPreamble preambleFor(ChannelKind channel) {
    return ConnectionPreamble{ProtocolVersions::thisBuild(), SessionToken{1, 2}, channel, std::nullopt};
}

TEST(PreambleReaderTest, thePreambleAloneIsReturnedAndAnythingElseStopsTheReader) {
    const auto preamble = preambleFor(ChannelKind::control());
    const Bytes bytes = preamble.encoded();
    const Bytes probe = ControlMessage(TimeProbe{1, 2}).encoded();

    struct Case {
        const char* name;
        Bytes input;
        std::optional<WireError> error;
    };
    Bytes withMessage = bytes;
    withMessage.insert(withMessage.end(), probe.begin(), probe.end());
    Bytes withStart = bytes;
    // Three bytes do not complete the message, yet this leftover must stop the reader just as a
    // whole message does.
    withStart.insert(withStart.end(), probe.begin(), probe.begin() + 3);
    const std::vector<Case> cases{
        {"preamble", bytes, std::nullopt},
        {"preamble and a message", withMessage, WireError::readerStopped()},
        {"preamble and the start of a message", withStart, WireError::readerStopped()},
        {"half a preamble", Bytes(bytes.begin(), bytes.begin() + 10), WireError::readerStopped()},
    };
    for (const auto& c : cases) {
        // Kind 0 is the control channel's reader, kind 1 a MessageReader started at the preamble.
        // Both are built inside the loop, so no run inherits another's progress.
        for (int kind = 0; kind < 2; ++kind) {
            try {
                ConnectionPreamble read;
                if (kind == 0) {
                    ControlChannelReader reader(WireRole::display, true);
                    read = consumePreamble(reader, c.input);
                } else {
                    MessageReader reader(WireRole::display, MessageReader::Start::preamble());
                    read = consumePreamble(reader, c.input);
                }
                EXPECT_FALSE(c.error) << c.name;
                EXPECT_EQ(read, preamble) << c.name;
            } catch (const WireError& error) {
                // Also catches an unwanted throw: for the plain preamble c.error is empty, so the
                // comparison fails.
                EXPECT_EQ(std::optional(error), c.error) << c.name;
            }
        }
    }
    // The reader's own failure is rethrown as it is.
    Bytes broken = bytes;
    broken[0] = 'X';
    MessageReader reader(WireRole::display, MessageReader::Start::preamble());
    try {
        consumePreamble(reader, broken);
        // Without this, accepting the broken preamble would pass unnoticed, since the check sits
        // in the catch block.
        FAIL();
    } catch (const WireError& error) {
        EXPECT_NE(error, WireError::readerStopped());
    }
}

} // namespace
} // namespace ov::preamble_reader_test
