// The clipboard shared through two clipboard channel engines: what another program on this desktop
// copies (xclip) is read through the adapter, chosen as an owner would choose it, sent by the
// display's engine and received whole by the computer's; what the computer sends back is written
// to this desktop's clipboard and pasted by xclip.

#include "app/pasteboard/integration/PasteboardOnScreen.h"
#include "application/clipboard/ClipboardExchange.h"
#include "ports/testing/MemoryClipboardLink.h"
#include "core/clipboard/ClipboardChoice.h"
#include "core/concurrency/VirtualClock.h"
#include "ports/support/Drain.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ov::testing::clipboard_over_engines_test {
namespace {

using wire::WireRole;

// Copies the characters as they are, with no terminating zero, so the result can be compared
// directly with what xclip or an engine hands back.
std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

std::vector<std::uint8_t> pngOf(int width, int height, QRgb colour) {
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(colour);
    // One white pixel keeps the picture from being a single flat colour.
    picture.setPixel(0, 0, qRgb(255, 255, 255));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    // The vector takes its own copy of the encoded bytes, because the `QByteArray` they lie in
    // ends with this function.
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()),
            reinterpret_cast<const std::uint8_t*>(bytes.constData()) + bytes.size()};
}

// Adds two engines, joined by an in-memory link, to the adapter and xclip of the base fixture.
// Everything runs on the base's `steps`, so nothing moves unless a test turns the loops and
// advances `clock`.
class ClipboardOverEngines : public pasteboard::DesktopClipboard {
protected:
    void SetUp() override {
        DesktopClipboard::SetUp();
        // A skip in the base only returns from the base's `SetUp`; without this check the engines
        // would be built with no screen behind them.
        if (IsSkipped()) {
            return;
        }
        display = ClipboardExchange::make(link.display, WireRole::display, clock, log);
        computer = ClipboardExchange::make(link.computer, WireRole::computer, clock, log);
        display->start();
        computer->start();
        display->sendState(true);
        settleLink();
    }
    // Runs after a skipped `SetUp` too, when `display` is still null. The link is turned once more
    // after closing, while the engines and the link still exist.
    void TearDown() override {
        if (display) {
            display->close();
            settleLink();
        }
    }

    // Gives both engines 20 turns and 20 ms of virtual time.
    void settleLink() {
        for (int step = 0; step < 20; ++step) {
            pasteboard::turn(steps);
            clock->advance(TimeSpan::milliseconds(1));
        }
    }

    /// Runs the link until `receiver` reports an item (at most 10 s on the clock).
    std::optional<ClipboardItem> received(ClipboardExchange& receiver) {
        for (int step = 0; step < 10'000; ++step) {
            // Events of other kinds are passed over, and those after the item in the same batch
            // are not looked at.
            for (auto& event : drainReady(receiver.events(), steps).values) {
                if (auto* item = std::get_if<ClipboardExchangeEvent::Item>(&event.value)) {
                    return item->item;
                }
            }
            pasteboard::turn(steps);
            clock->advance(TimeSpan::milliseconds(1));
        }
        return std::nullopt;
    }

    /// What the display's owner sends of this desktop's clipboard: the choice among what it holds.
    std::optional<ClipboardItem> offered() {
        // The read only tells which picture formats are held; the bytes are fetched below, for the
        // chosen format alone.
        const ClipboardChoice choice(holdings());
        if (const auto* text = std::get_if<ClipboardChoice::Text>(&choice.value)) {
            return ClipboardItem(ClipboardKind::text, bytesOf(text->text), TimeSpan::zero);
        }
        if (const auto* picture = std::get_if<ClipboardChoice::Picture>(&choice.value)) {
            // `this->` is needed because the local pointer `picture` hides the fixture's method of
            // that name.
            const auto bytes = this->picture(picture->format, false);
            return bytes ? std::optional(ClipboardItem(sentKind(picture->format), *bytes, TimeSpan::zero)) : std::nullopt;
        }
        return std::nullopt;
    }

    // Order matters here: `link` dereferences `clock` while being constructed, so `clock` must be
    // declared first.
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(steps);
    MemoryClipboardLink link{steps.executor(), *clock, TimeSpan::milliseconds(4)};
    std::shared_ptr<ClipboardExchange> display;
    std::shared_ptr<ClipboardExchange> computer;
};

TEST_F(ClipboardOverEngines, TextCopiedOnThisDesktopReachesTheComputerAndItsAnswerIsPastedHere) {
    // Waiting for this exact text keeps `offered()` from picking up what the clipboard held
    // before.
    copyWithXclip(bytesOf("copied on the display"), "UTF8_STRING", holdingText("copied on the display"));
    const auto item = offered();
    ASSERT_TRUE(item);
    display->send(*item);
    const auto atComputer = received(*computer);
    ASSERT_TRUE(atComputer);
    EXPECT_EQ(atComputer->bytes(), bytesOf("copied on the display"));

    computer->send(ClipboardItem(ClipboardKind::text, bytesOf("answered by the computer"), TimeSpan::zero));
    const auto atDisplay = received(*display);
    ASSERT_TRUE(atDisplay);
    // From here this program serves the clipboard, so the paste below has to keep Qt's loop
    // turning.
    write(*atDisplay);
    EXPECT_EQ(xclip.paste(steps, "UTF8_STRING"), bytesOf("answered by the computer"));
}

TEST_F(ClipboardOverEngines, APictureCopiedOnThisDesktopReachesTheComputerAndItsAnswerIsPastedHere) {
    const auto copied = pngOf(1'600, 1'200, qRgb(30, 140, 90));
    copyWithXclip(copied, "image/png", holdingPictures({ClipboardPictureFormat::png}));
    const auto item = offered();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->kind(), ClipboardKind::png);
    display->send(*item);
    const auto atComputer = received(*computer);
    ASSERT_TRUE(atComputer);
    // Compares the encoded files, not their pixels, so a re-encoding that changed a byte on the
    // way would fail.
    EXPECT_EQ(atComputer->bytes(), copied);

    // Size and colour differ from the first picture, so pasting that one again could not pass for
    // the answer.
    const auto answer = pngOf(2'400, 1'600, qRgb(200, 40, 40));
    computer->send(ClipboardItem(ClipboardKind::png, answer, TimeSpan::zero));
    const auto atDisplay = received(*display);
    ASSERT_TRUE(atDisplay);
    write(*atDisplay);
    EXPECT_EQ(xclip.paste(steps, "image/png"), answer);
}

} // namespace
} // namespace ov::testing::clipboard_over_engines_test
