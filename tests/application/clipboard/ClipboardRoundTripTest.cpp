#include "application/clipboard/ClipboardExchange.h"

#include "ports/testing/MemoryClipboardLink.h"
#include "core/concurrency/StepExecutor.h"
#include "core/concurrency/VirtualClock.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "ports/support/Drain.h"
#include "wire/files/ClipboardData.h"
#include "wire/framing/MessageKind.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <memory>
#include <string>
#include <vector>

namespace ov::testing::clipboard_round_trip_test {
namespace {

using wire::WireRole;

/// A computer's and a display's engines joined by a link in memory that acknowledges what it
/// carries 4 ms after it was written, with the owners taking every event as it comes.
struct TwoEngines {
    TwoEngines() {
        computer = ClipboardExchange::make(link.computer, WireRole::computer, clock, log);
        display = ClipboardExchange::make(link.display, WireRole::display, clock, log);
        computer->start();
        display->start();
        display->sendState(true);
        steps.runReady();
        clock->advance(TimeSpan::milliseconds(10));
    }
    ~TwoEngines() {
        display->close();
        steps.runReady();
        clock->advance(TimeSpan::milliseconds(10));
    }
    TwoEngines(const TwoEngines&) = delete;
    TwoEngines& operator=(const TwoEngines&) = delete;

    /// Lets the link run until `receiver` has an item (at most ten seconds on the clock) and
    /// returns it with what else it reported.
    std::vector<ClipboardExchangeEvent> awaitItem(ClipboardExchange& receiver) {
        std::vector<ClipboardExchangeEvent> events;
        for (int step = 0; step < 10'000; ++step) {
            for (auto& event : drainReady(receiver.events(), steps).values) {
                const bool isItem = std::holds_alternative<ClipboardExchangeEvent::Item>(event.value);
                events.push_back(std::move(event));
                if (isItem) {
                    return events;
                }
            }
            clock->advance(TimeSpan::milliseconds(1));
        }
        return events;
    }
    static std::optional<ClipboardItem> itemIn(const std::vector<ClipboardExchangeEvent>& events) {
        for (const auto& event : events) {
            if (const auto* item = std::get_if<ClipboardExchangeEvent::Item>(&event.value)) {
                return item->item;
            }
        }
        return std::nullopt;
    }

    StepExecutor steps;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(steps);
    MemoryClipboardLink link{steps.executor(), *clock, TimeSpan::milliseconds(4)};
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
    std::shared_ptr<ClipboardExchange> computer;
    std::shared_ptr<ClipboardExchange> display;
};

std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

/// A picture-sized payload that is not all one byte, so a misplaced chunk shows.
std::vector<std::uint8_t> pictureBytes(std::size_t length) {
    std::vector<std::uint8_t> bytes(length);
    std::uint32_t x = 0x9E3779B9u;
    for (auto& byte : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        byte = static_cast<std::uint8_t>(x);
    }
    const std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::copy(std::begin(signature), std::end(signature), bytes.begin());
    return bytes;
}

/// Appends the 6-byte envelope of a message of `kind` with a body of `length` bytes.
void putEnvelope(std::vector<std::uint8_t>& framed, wire::MessageKind kind, std::size_t length) {
    for (int i = 0; i < 4; ++i) {
        framed.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
    }
    framed.push_back(static_cast<std::uint8_t>(wire::rawValue(kind)));
    framed.push_back(static_cast<std::uint8_t>(wire::rawValue(kind) >> 8));
}

/// An item as a peer writes it: its header with the type token as given, then one chunk.
std::vector<std::uint8_t> framedItem(std::uint32_t id, const std::string& type, const std::string& content) {
    const std::string body = "{\"id\":" + std::to_string(id) + ",\"type\":\"" + type + "\",\"length\":" +
                             std::to_string(content.size()) + ",\"age\":0}";
    std::vector<std::uint8_t> framed;
    putEnvelope(framed, wire::MessageKind::clipboardItem, body.size());
    framed.insert(framed.end(), body.begin(), body.end());
    const auto prefix = wire::ClipboardDataHeader{id, 0}.messagePrefix(content.size());
    framed.insert(framed.end(), prefix.begin(), prefix.end());
    framed.insert(framed.end(), content.begin(), content.end());
    return framed;
}

TEST(ClipboardRoundTrip, TextAndAPictureOf8MiBTravelBothWaysWithinTheWindow) {
    TwoEngines engines;
    ASSERT_TRUE(engines.computer->peerShares());

    const ClipboardItem text(ClipboardKind::text, bytesOf("Grüße from the computer"), TimeSpan::milliseconds(1'500));
    engines.computer->send(text);
    const auto atDisplay = TwoEngines::itemIn(engines.awaitItem(*engines.display));
    ASSERT_TRUE(atDisplay);
    EXPECT_EQ(*atDisplay, text);

    const ClipboardItem picture(ClipboardKind::png, pictureBytes(8 * 1024 * 1024), TimeSpan::milliseconds(20));
    engines.display->send(picture);
    const auto atComputer = TwoEngines::itemIn(engines.awaitItem(*engines.computer));
    ASSERT_TRUE(atComputer);
    EXPECT_EQ(atComputer->digest(), picture.digest());
    EXPECT_EQ(*atComputer, picture);

    // And back again, as the computer's owner would pass it on.
    engines.computer->send(*atComputer);
    const auto back = TwoEngines::itemIn(engines.awaitItem(*engines.display));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, picture);

    // Each chunk started with less than a window outstanding: the senders paced themselves on
    // the link's acknowledgements instead of writing 8 MiB at once.
    for (const auto* end : {engines.link.computer.get(), engines.link.display.get()}) {
        EXPECT_LT(end->backlogAtChunk, 65'536);
        EXPECT_GT(end->backlogAtChunk, 0) << "the link lagged, so the window was in use";
    }
}

TEST(ClipboardRoundTrip, ARichTextItemFromANewerPeerIsPassedOverAndWhatFollowsArrives) {
    TwoEngines engines;
    // A newer computer offers rich text, which this side has no kind for, then plain text.
    engines.link.computer->write(framedItem(1, "rtf", "{\\rtf1\\ansi {\\b bold} text}"));
    engines.link.computer->write(framedItem(2, "text", "bold text"));
    const auto events = engines.awaitItem(*engines.display);
    const auto received = TwoEngines::itemIn(events);
    ASSERT_TRUE(received);
    EXPECT_EQ(*received, ClipboardItem(ClipboardKind::text, bytesOf("bold text"), TimeSpan::zero));

    // The channel stayed open: the display's answer still reaches the computer.
    const ClipboardItem link(ClipboardKind::url, bytesOf("https://example.org/page"), TimeSpan::milliseconds(3));
    engines.display->send(link);
    const auto atComputer = TwoEngines::itemIn(engines.awaitItem(*engines.computer));
    ASSERT_TRUE(atComputer);
    EXPECT_EQ(*atComputer, link);
}

} // namespace
} // namespace ov::testing::clipboard_round_trip_test
