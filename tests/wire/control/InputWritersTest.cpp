/*
 * Checks that encodeBody refuses input bodies that break the limits on batch size, key usage or
 * text length. Each case holds a small function that encodes one faulty body, and the loop runs it
 * and compares the error, including the path of the faulty field.
 */
#include "wire/control/DesktopMessages.h"
#include "wire/control/KeyboardMessages.h"
#include "wire/control/KeyboardMouseMessages.h"
#include "wire/control/PointerMessages.h"

#include <string>

#include "wire/control/ControlBodyTestSupport.h"

namespace ov::wire::input_writers_test {
namespace {

// Every body below would be refused by the peer's reader, and a refused control body ends the
// peer's connection reader; so the writer refuses it first, with the reader's own error.
TEST(InputWritersTest, BodiesTheReaderWouldRefuseAreNotWritten) {
    using D = WireDesktopSample;
    using E = WireKeyboardMouseEvent;
    // A valid sample, so that the batch of 65 copies below can fail on its count alone.
    const WirePointerSample move(WirePointerPhase::move, std::nullopt, {1, 2}, MonotonicInstant(3));
    struct Case {
        const char* name;
        // The encoding is wrapped in a function so that it runs inside the loop, where the error
        // is expected and the case name is in the trace. Calling it while the table is built would
        // throw before any check.
        std::function<std::string()> write;
        WireError expected;
    };
    // In "key usage 0" the first sample is valid, so the error has to name samples[1] and not just
    // the batch. The text of 257 bytes is one over the longest allowed piece. An empty
    // DesktopInput is refused here even though reading can produce one, when all samples of a
    // batch were unknown.
    const Case cases[] = {
        {"empty pointer batch", [] { return encodeBody(PointerEvents{}); }, WireError::valueOutOfRange(MessageKind::pointerEvents, "samples")},
        {"65 pointer samples", [&] { return encodeBody(PointerEvents{std::vector(65, move)}); },
         WireError::valueOutOfRange(MessageKind::pointerEvents, "samples")},
        {"empty pen batch", [] { return encodeBody(PenEvents{}); }, WireError::valueOutOfRange(MessageKind::penEvents, "samples")},
        {"empty desktop batch", [] { return encodeBody(DesktopInput{}); }, WireError::valueOutOfRange(MessageKind::desktopInput, "samples")},
        {"empty forwarded batch", [] { return encodeBody(KeyboardMouseInput{}); },
         WireError::valueOutOfRange(MessageKind::keyboardMouseInput, "samples")},
        {"empty key batch", [] { return encodeBody(KeyEvents{}); }, WireError::valueOutOfRange(MessageKind::keyEvents, "samples")},
        {"key usage 0", [] { return encodeBody(KeyEvents{{{WireKeyEvent::down(4), {}}, {WireKeyEvent::up(0), {}}}}); },
         WireError::valueOutOfRange(MessageKind::keyEvents, "samples[1].usage")},
        {"empty text", [] { return encodeBody(KeyEvents{{{WireKeyEvent::text(""), {}}}}); },
         WireError::valueOutOfRange(MessageKind::keyEvents, "samples[0].text")},
        {"text of 257 bytes", [] { return encodeBody(KeyEvents{{{WireKeyEvent::text(std::string(257, 'a')), {}}}}); },
         WireError::valueOutOfRange(MessageKind::keyEvents, "samples[0].text")},
        {"desktop usage 0", [] { return encodeBody(DesktopInput{{D{D::KeyUp{0, {}}}}}); },
         WireError::valueOutOfRange(MessageKind::desktopInput, "samples[0].usage")},
        {"forwarded usage 0", [] { return encodeBody(KeyboardMouseInput{{{E{E::KeyDown{0}}, {}, std::nullopt}}}); },
         WireError::valueOutOfRange(MessageKind::keyboardMouseInput, "samples[0].usage")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_WIRE_ERROR(c.write(), c.expected);
    }
}

}  // namespace
}  // namespace ov::wire::input_writers_test
