#include "wire/control/DesktopMessages.h"
#include "wire/control/KeyboardMessages.h"
#include "wire/control/KeyboardMouseMessages.h"
#include "wire/control/PointerMessages.h"

#include <string>

#include "InputMessageTestSupport.h"

namespace ov::wire {
namespace {

using namespace inputtest;

// Every body below would be refused by the peer's reader, and a refused control body ends the
// peer's connection reader; so the writer refuses it first, with the reader's own error.
TEST(InputWritersTest, BodiesTheReaderWouldRefuseAreNotWritten) {
    using D = WireDesktopSample;
    using E = WireKeyboardMouseEvent;
    const WirePointerSample move(WirePointerPhase::move, std::nullopt, {1, 2}, MonotonicInstant(3));
    struct Case {
        const char* name;
        std::function<std::string()> write;
        WireError expected;
    };
    const Case cases[] = {
        {"empty pointer batch", [] { return written(PointerEvents{}); }, WireError::valueOutOfRange(MessageKind::pointerEvents, "samples")},
        {"65 pointer samples", [&] { return written(PointerEvents{std::vector(65, move)}); },
         WireError::valueOutOfRange(MessageKind::pointerEvents, "samples")},
        {"empty pen batch", [] { return written(PenEvents{}); }, WireError::valueOutOfRange(MessageKind::penEvents, "samples")},
        {"empty desktop batch", [] { return written(DesktopInput{}); }, WireError::valueOutOfRange(MessageKind::desktopInput, "samples")},
        {"empty forwarded batch", [] { return written(KeyboardMouseInput{}); },
         WireError::valueOutOfRange(MessageKind::keyboardMouseInput, "samples")},
        {"empty key batch", [] { return written(KeyEvents{}); }, WireError::valueOutOfRange(MessageKind::keyEvents, "samples")},
        {"key usage 0", [] { return written(KeyEvents{{{WireKeyEvent::down(4), {}}, {WireKeyEvent::up(0), {}}}}); },
         WireError::valueOutOfRange(MessageKind::keyEvents, "samples[1].usage")},
        {"empty text", [] { return written(KeyEvents{{{WireKeyEvent::text(""), {}}}}); },
         WireError::valueOutOfRange(MessageKind::keyEvents, "samples[0].text")},
        {"text of 257 bytes", [] { return written(KeyEvents{{{WireKeyEvent::text(std::string(257, 'a')), {}}}}); },
         WireError::valueOutOfRange(MessageKind::keyEvents, "samples[0].text")},
        {"desktop usage 0", [] { return written(DesktopInput{{D{D::KeyUp{0, {}}}}}); },
         WireError::valueOutOfRange(MessageKind::desktopInput, "samples[0].usage")},
        {"forwarded usage 0", [] { return written(KeyboardMouseInput{{{E{E::KeyDown{0}}, {}, std::nullopt}}}); },
         WireError::valueOutOfRange(MessageKind::keyboardMouseInput, "samples[0].usage")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_WIRE_ERROR(c.write(), c.expected);
    }
}

}  // namespace
}  // namespace ov::wire
