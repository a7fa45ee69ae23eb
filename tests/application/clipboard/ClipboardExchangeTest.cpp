/*
 * Runs one clipboard exchange against a fake channel, playing the peer by hand and checking what
 * goes out, what is reported to the owner and when the channel closes. A small harness owns the
 * executor, clock, channel, log and exchange; nothing runs until a test steps the queue or
 * advances the clock. Outgoing data is read back from what the channel recorded, and incoming data
 * is delivered as messages and chunks whose results are drained as events. The tests go from
 * sending and its size and sharing rules, through pacing on unacknowledged bytes, to reassembly,
 * broken peers and the end of the channel.
 */
#include "application/clipboard/ClipboardExchange.h"

#include "core/concurrency/StepExecutor.h"
#include "core/concurrency/VirtualClock.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "ports/support/Drain.h"
#include "ports/testing/FakeClipboardChannel.h"
#include "wire/files/ClipboardData.h"
#include "wire/files/ClipboardItemHeader.h"
#include "wire/files/ClipboardState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

namespace ov::testing::clipboard_exchange_test {
namespace {

using wire::ClipboardItemType;
using wire::WireRole;

// The bytes repeat the same way on each call, so a test can build the expected content separately
// from the content it sends.
std::vector<std::uint8_t> patterned(std::size_t length) {
    std::vector<std::uint8_t> bytes(length);
    for (std::size_t i = 0; i < length; ++i) {
        // The second term keeps chunks distinct. With i * 7 alone the pattern repeats every 256
        // bytes and each 64 KiB chunk would start alike; with it, byte 0 is 0 and byte 65,536 is 0
        // + 261, cut to 5, so swapped or repeated chunks show.
        bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    }
    return bytes;
}

// The default age of 250 ms is the value the header test expects on the wire, so the two have to
// change together.
ClipboardItem itemOf(ClipboardKind kind, std::size_t length, TimeSpan age = TimeSpan::milliseconds(250)) {
    return ClipboardItem(kind, patterned(length), age);
}

/// A chunk as it left the exchange: its header and bytes, read back from the framed buffer.
struct SentChunk {
    wire::ClipboardDataHeader header;
    std::vector<std::uint8_t> bytes;
};

/// One exchange on a test-driven channel, with time and the queue stepped by the test.
struct Exchange {
    // The other members have their initializers and exist before this body runs; the exchange is
    // made here because it needs the role. Stepping the queue after start() lets the exchange's
    // first work run before a test delivers anything.
    explicit Exchange(WireRole role) {
        exchange = ClipboardExchange::make(channel, role, clock, log);
        exchange->start();
        steps.runReady();
    }
    // Ends the channel and then steps the queue, so work waiting on the channel can finish while
    // the members still exist. Tests that ended or closed the channel themselves reach end() a
    // second time here.
    ~Exchange() {
        channel->end(ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::sessionEnded));
        steps.runReady();
    }
    // A copy would share the channel and exchange through their shared pointers, and its
    // destructor would end the channel under the original.
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    void settle() { steps.runReady(); }
    void peerSays(bool isSharing) {
        // The second, empty part of the delivery is the list of ignored field names; only the test
        // of ignored fields fills it.
        channel->deliver({{wire::ClipboardState{isSharing}}, {}});
        settle();
    }
    void thisSideSays(bool isSharing) {
        exchange->sendState(isSharing);
        settle();
    }
    // Delivers the header alone, with no check of id or length against earlier ones, so a test can
    // leave an item half received or announce a wrong one.
    void header(std::uint32_t id, std::optional<ClipboardItemType> type, std::uint32_t length, std::uint32_t age = 0) {
        channel->deliver({{wire::ClipboardItemHeader{id, type, length, age}}, {}});
        settle();
    }
    void chunk(std::uint32_t id, std::uint64_t offset, std::vector<std::uint8_t> bytes) {
        channel->deliverData({id, offset}, std::move(bytes));
        settle();
    }
    /// Delivers a whole item of `bytes` in chunks of at most 64 KiB.
    void item(std::uint32_t id, std::optional<ClipboardItemType> type, const std::vector<std::uint8_t>& bytes) {
        // The age of 40 ms is fixed here, and the reassembly test expects it in the item it gets
        // back.
        header(id, type, static_cast<std::uint32_t>(bytes.size()), 40);
        // 150,000 bytes go as chunks at offsets 0, 65,536 and 131,072, the last holding 18,928
        // bytes. A length that is an exact multiple of 64 KiB ends without an empty chunk, and an
        // empty item is a header alone.
        for (std::size_t offset = 0; offset < bytes.size(); offset += 65'536) {
            const std::size_t end = std::min(bytes.size(), offset + 65'536);
            chunk(id, offset, std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                                                        bytes.begin() + static_cast<std::ptrdiff_t>(end)));
        }
    }

    // The channel records sharing states among its messages too, so these are filtered out; a
    // display made ready by sharingDisplay() has sent one before its first item.
    std::vector<wire::ClipboardItemHeader> sentHeaders() const {
        std::vector<wire::ClipboardItemHeader> headers;
        for (const auto& message : channel->sentMessages()) {
            if (const auto* header = std::get_if<wire::ClipboardItemHeader>(&message.value)) {
                headers.push_back(*header);
            }
        }
        return headers;
    }
    std::vector<SentChunk> sentChunks() const {
        std::vector<SentChunk> chunks;
        for (const auto& framed : channel->sentData()) {
            // The first 6 bytes are the envelope, a 4-byte length and a 2-byte kind, and the
            // reader expects the body after it. A framed buffer shorter than 6 bytes would make
            // subspan undefined.
            const auto body = std::span<const std::uint8_t>(framed).subspan(6);
            const auto data = wire::ClipboardData::read(body);
            chunks.push_back({data.header, std::vector<std::uint8_t>(data.bytes.begin(), data.bytes.end())});
        }
        return chunks;
    }
    // Draining takes the events away, so a later call returns only what came since. Tests use that
    // to discard earlier events before the step they are about.
    std::vector<ClipboardExchangeEvent> events() { return drainReady(exchange->events(), steps).values; }

    // Declared first because the clock and channel initializers below use it, and so destroyed
    // last, after everything that runs on it.
    StepExecutor steps;
    // The clock starts away from zero, so an arrival stamp read from it differs from a default
    // instant. The reassembly test expects exactly this value.
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(steps, MonotonicInstant(5'000'000'000));
    std::shared_ptr<FakeClipboardChannel> channel = std::make_shared<FakeClipboardChannel>(steps.executor());
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
    std::shared_ptr<ClipboardExchange> exchange;
};

/// A display that shares, ready to send.
std::unique_ptr<Exchange> sharingDisplay() {
    // Held by pointer because the deleted copy operations also leave Exchange without a move, so a
    // named local could not be returned by value.
    auto display = std::make_unique<Exchange>(WireRole::display);
    display->thisSideSays(true);
    return display;
}

TEST(ClipboardExchangeSending, AnItemGoesAsOneHeaderAndChunksOfAtMost64KiB) {
    struct Case {
        std::size_t length;
        std::vector<std::size_t> chunks;
    };
    // The lengths sit on and around the chunk limit: 65,536 must not leave an empty second chunk,
    // and one byte more must start one. 200,000 is three full chunks, 196,608 bytes, and 3,392
    // left over.
    const Case cases[] = {
        {1, {1}},
        {65'536, {65'536}},
        {65'537, {65'536, 1}},
        {200'000, {65'536, 65'536, 65'536, 3'392}},
    };
    for (const auto& c : cases) {
        // A new exchange for each case starts the ids again, which is why the header below can
        // expect id 1 each time.
        auto display = sharingDisplay();
        const auto item = itemOf(ClipboardKind::png, c.length);
        display->exchange->send(item);
        display->settle();

        const auto headers = display->sentHeaders();
        ASSERT_EQ(headers.size(), 1u) << c.length;
        EXPECT_EQ(headers[0], (wire::ClipboardItemHeader{1, ClipboardItemType::png, static_cast<std::uint32_t>(c.length), 250}));
        std::vector<std::size_t> lengths;
        std::vector<std::uint8_t> joined;
        std::uint64_t expectedOffset = 0;
        for (const auto& chunk : display->sentChunks()) {
            EXPECT_EQ(chunk.header.item, 1u);
            // Each offset must equal the bytes sent before it, so gaps, overlaps and reordering
            // fail here even when the lengths add up.
            EXPECT_EQ(chunk.header.offset, expectedOffset);
            expectedOffset += chunk.bytes.size();
            lengths.push_back(chunk.bytes.size());
            joined.insert(joined.end(), chunk.bytes.begin(), chunk.bytes.end());
        }
        EXPECT_EQ(lengths, c.chunks) << c.length;
        EXPECT_EQ(joined, item.bytes()) << c.length;
    }
}

TEST(ClipboardExchangeSending, TheHeaderCarriesTheAgeInWholeMillisecondsHeldToThirtyTwoBits) {
    struct Case {
        TimeSpan age;
        std::uint32_t wire;
    };
    // A negative age becomes 0, and 1,999 microseconds is cut to 1 ms rather than rounded to 2. A
    // hundred days is 8,640,000,000 ms, more than 32 bits hold, so it stays at the maximum, the
    // same value an unknown age gets.
    const Case cases[] = {
        {TimeSpan::milliseconds(-5), 0},
        {TimeSpan::microseconds(1'999), 1},
        {ClipboardItem::unknownAge, std::numeric_limits<std::uint32_t>::max()},
        {TimeSpan::days(100), std::numeric_limits<std::uint32_t>::max()},
    };
    for (const auto& c : cases) {
        auto display = sharingDisplay();
        display->exchange->send(itemOf(ClipboardKind::text, 10, c.age));
        display->settle();
        const auto headers = display->sentHeaders();
        ASSERT_EQ(headers.size(), 1u);
        EXPECT_EQ(headers[0].age, c.wire) << c.age.nanoseconds();
    }
}

TEST(ClipboardExchangeSending, ItemsTheRulesHoldBackLeaveNoTrace) {
    struct Case {
        const char* name;
        WireRole role;
        std::optional<bool> thisSide;
        std::optional<bool> peer;
        ClipboardKind kind;
        std::size_t length;
    };
    // The first three lengths are one byte over their kind's cap. The sharing cases show whose
    // word counts: a display needs its own statement, whatever the computer said, and a computer
    // needs the display's, whatever it said itself.
    const Case cases[] = {
        {"a link of 8,193 bytes", WireRole::display, true, std::nullopt, ClipboardKind::url, 8'193},
        {"a text of 1,048,577 bytes", WireRole::display, true, std::nullopt, ClipboardKind::text, 1'048'577},
        {"a picture of 8 MiB and a byte", WireRole::display, true, std::nullopt, ClipboardKind::png, 8'388'609},
        {"an empty item", WireRole::display, true, std::nullopt, ClipboardKind::text, 0},
        {"a display that never said it shares", WireRole::display, std::nullopt, true, ClipboardKind::text, 5},
        {"a display that stopped sharing", WireRole::display, false, true, ClipboardKind::text, 5},
        {"a computer before the display shares", WireRole::computer, true, std::nullopt, ClipboardKind::text, 5},
        {"a computer after the display stopped", WireRole::computer, true, false, ClipboardKind::text, 5},
    };
    for (const auto& c : cases) {
        Exchange side(c.role);
        // An absent value means the side never said anything, which is a different case from
        // having said false.
        if (c.peer) {
            side.peerSays(*c.peer);
        }
        if (c.thisSide) {
            side.thisSideSays(*c.thisSide);
        }
        side.exchange->send(itemOf(c.kind, c.length));
        side.settle();
        // Looking for headers as well as chunks shows the item was dropped before it was
        // announced; a header without its bytes would leave the peer waiting.
        EXPECT_TRUE(side.sentHeaders().empty()) << c.name;
        EXPECT_TRUE(side.sentChunks().empty()) << c.name;
    }
}

TEST(ClipboardExchangeSending, TheLargestItemOfEachKindStillGoes) {
    // These are the caps themselves, each one byte below a length refused in the test above.
    const std::pair<ClipboardKind, std::size_t> cases[] = {
        {ClipboardKind::url, 8'192}, {ClipboardKind::text, 1'048'576}, {ClipboardKind::jpeg, 8'388'608}};
    for (const auto& [kind, length] : cases) {
        auto display = sharingDisplay();
        display->exchange->send(itemOf(kind, length));
        display->settle();
        std::size_t sent = 0;
        for (const auto& chunk : display->sentChunks()) {
            sent += chunk.bytes.size();
        }
        EXPECT_EQ(sent, length);
    }
}

TEST(ClipboardExchangeSending, AComputerSendsOnceTheDisplaySaysItShares) {
    Exchange computer(WireRole::computer);
    // The computer states nothing about itself here; the display's word alone opens the way.
    computer.peerSays(true);
    EXPECT_TRUE(computer.exchange->peerShares());
    computer.exchange->send(itemOf(ClipboardKind::text, 12));
    computer.settle();
    EXPECT_EQ(computer.sentHeaders().size(), 1u);
    EXPECT_EQ(computer.sentChunks().size(), 1u);
}

TEST(ClipboardExchangeSending, ANewerItemAbandonsTheOneHalfSent) {
    auto display = sharingDisplay();
    display->exchange->send(itemOf(ClipboardKind::png, 200'000));
    // The queue is not stepped between the two sends, so the newer item arrives before the older
    // one can finish. The abandoned item still uses up id 1, and the 70,000 bytes of the newer one
    // make chunks of 65,536 and 4,464.
    display->exchange->send(itemOf(ClipboardKind::text, 70'000));
    display->settle();

    const auto headers = display->sentHeaders();
    ASSERT_EQ(headers.size(), 2u);
    EXPECT_EQ(headers[0].id, 1u);
    EXPECT_EQ(headers[1].id, 2u);
    EXPECT_EQ(headers[1].type, ClipboardItemType::text);
    std::vector<std::pair<std::uint32_t, std::uint64_t>> chunks;
    for (const auto& chunk : display->sentChunks()) {
        chunks.emplace_back(chunk.header.item, chunk.header.offset);
    }
    // The first item's chunk already in flight completes; nothing more of it follows.
    EXPECT_EQ(chunks, (std::vector<std::pair<std::uint32_t, std::uint64_t>>{{1, 0}, {2, 0}, {2, 65'536}}));
}

TEST(ClipboardExchangePacing, NoChunkStartsWhileTheChannelHoldsAFullWindow) {
    auto display = sharingDisplay();
    // The window is 65,536 bytes, and 70,000 unacknowledged is beyond it. Only chunks wait for
    // room: the header goes out at once.
    display->channel->setUnacknowledgedBytes(70'000);
    display->exchange->send(itemOf(ClipboardKind::png, 100'000));
    display->settle();
    EXPECT_EQ(display->sentHeaders().size(), 1u);

    // A peer that stops acknowledging holds the item back for as long as it lasts.
    for (int look = 0; look < 100; ++look) {
        display->clock->advance(TimeSpan::milliseconds(10));
    }
    EXPECT_TRUE(display->sentChunks().empty());

    // Exactly 65,536 outstanding still counts as full; one byte less lets a chunk start.
    display->channel->setUnacknowledgedBytes(65'536);
    display->clock->advance(TimeSpan::milliseconds(10));
    EXPECT_TRUE(display->sentChunks().empty());

    display->channel->setUnacknowledgedBytes(65'535);
    // The previous advance ended on a look, so the next is due 10 ms later: 9 ms is too early, and
    // 1 ms more reaches it. Both chunks, 65,536 and 34,464 bytes, are then out.
    display->clock->advance(TimeSpan::milliseconds(9));
    EXPECT_TRUE(display->sentChunks().empty()) << "the exchange looks again only every 10 ms";
    display->clock->advance(TimeSpan::milliseconds(1));
    EXPECT_EQ(display->sentChunks().size(), 2u);
}

TEST(ClipboardExchangePacing, AChannelThatCannotTellIsNotHeldBack) {
    auto display = sharingDisplay();
    // With no count to go by, the exchange sends without waiting: 300,000 bytes are four full
    // chunks and one of 37,856.
    display->channel->setUnacknowledgedBytes(std::nullopt);
    display->exchange->send(itemOf(ClipboardKind::png, 300'000));
    display->settle();
    EXPECT_EQ(display->sentChunks().size(), 5u);
}

TEST(ClipboardExchangeReceiving, AnItemIsReassembledAndStampedWithItsArrival) {
    Exchange display(WireRole::display);
    const auto bytes = patterned(150'000);
    display.item(3, ClipboardItemType::png, bytes);
    const auto events = display.events();
    ASSERT_EQ(events.size(), 1u);
    // The age stays as the header gave it, and the arrival is a separate stamp. The clock was
    // never advanced, so the stamp is its starting instant.
    EXPECT_EQ(events[0], ClipboardExchangeEvent::item(ClipboardItem(ClipboardKind::png, bytes, TimeSpan::milliseconds(40)),
                                                      MonotonicInstant(5'000'000'000)));
}

TEST(ClipboardExchangeReceiving, TheDisplayKeepsWhatArrivesAndTheComputerOnlyWhileTheDisplayShares) {
    struct Case {
        const char* name;
        WireRole role;
        std::optional<bool> thisSide;
        std::optional<bool> peer;
        bool emitted;
    };
    const Case cases[] = {
        {"display, sharing", WireRole::display, true, std::nullopt, true},
        {"display, not sharing", WireRole::display, false, std::nullopt, true},
        {"display, never said", WireRole::display, std::nullopt, std::nullopt, true},
        {"computer, display shares", WireRole::computer, std::nullopt, true, true},
        {"computer, display never said", WireRole::computer, std::nullopt, std::nullopt, false},
        {"computer, display does not share", WireRole::computer, true, false, false},
    };
    for (const auto& c : cases) {
        Exchange side(c.role);
        if (c.thisSide) {
            side.thisSideSays(*c.thisSide);
        }
        if (c.peer) {
            side.peerSays(*c.peer);
        }
        side.events();
        // A peer that keeps sending: every item is checked, none kept where the rule says no.
        for (std::uint32_t id = 1; id <= 3; ++id) {
            // 70,000 bytes take two chunks, so each item has to be followed across a chunk
            // boundary even where it will be dropped.
            side.item(id, ClipboardItemType::text, patterned(70'000));
        }
        std::size_t items = 0;
        for (const auto& event : side.events()) {
            items += std::holds_alternative<ClipboardExchangeEvent::Item>(event.value) ? 1 : 0;
        }
        EXPECT_EQ(items, c.emitted ? 3u : 0u) << c.name;
        // Dropping an item by the sharing rule is no breach by the peer, so the channel has to
        // stay open.
        EXPECT_FALSE(side.channel->isClosed()) << c.name;
    }
}

TEST(ClipboardExchangeReceiving, AnItemOfATypeThisSideDoesNotKnowIsCheckedAndSkipped) {
    Exchange display(WireRole::display);
    // An absent type stands for one this side could not name. Its two chunks must still be
    // followed to the end, or item 2's header would arrive in the middle of item 1.
    display.item(1, std::nullopt, patterned(100'000));
    display.item(2, ClipboardItemType::text, patterned(10));
    const auto events = display.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(std::get<ClipboardExchangeEvent::Item>(events[0].value).item.kind(), ClipboardKind::text);
    EXPECT_FALSE(display.channel->isClosed());
}

TEST(ClipboardExchangeReceiving, ThePeerStoppingAbandonsBothItemsInFlight) {
    Exchange computer(WireRole::computer);
    computer.peerSays(true);
    // The full window stops the outgoing item after its header, while item 4 is left half
    // received, so both directions are in flight when the peer stops.
    computer.channel->setUnacknowledgedBytes(70'000);
    computer.exchange->send(itemOf(ClipboardKind::text, 1'000));
    computer.header(4, ClipboardItemType::text, 100);
    computer.chunk(4, 0, patterned(50));
    // Discards the peerSharing(true) event, so the comparison below covers only what follows the
    // stop.
    computer.events();

    computer.peerSays(false);
    computer.chunk(4, 50, patterned(50));
    computer.channel->setUnacknowledgedBytes(0);
    // Five looks' worth of time with the window open again: an item merely waiting would go out
    // now, an abandoned one does not.
    computer.clock->advance(TimeSpan::milliseconds(50));

    EXPECT_EQ(computer.events(), std::vector{ClipboardExchangeEvent::peerSharing(false)});
    EXPECT_TRUE(computer.sentChunks().empty());
    EXPECT_FALSE(computer.exchange->peerShares());
    EXPECT_FALSE(computer.channel->isClosed()) << "the rest of the abandoned item is still checked and accepted";
}

TEST(ClipboardExchangeReceiving, StoppingHereAbandonsWhatIsBeingSent) {
    auto display = sharingDisplay();
    display->channel->setUnacknowledgedBytes(70'000);
    display->exchange->send(itemOf(ClipboardKind::png, 100'000));
    display->settle();
    // The header has already gone and only the chunks are waiting, so withdrawing the sharing must
    // cancel them before the window opens.
    display->thisSideSays(false);
    display->channel->setUnacknowledgedBytes(0);
    display->clock->advance(TimeSpan::milliseconds(50));
    EXPECT_TRUE(display->sentChunks().empty());
    const auto messages = display->channel->sentMessages();
    EXPECT_EQ(messages.back(), wire::ClipboardMessage{wire::ClipboardState{false}});
}

TEST(ClipboardExchangeReceiving, APeerThatBreaksTheItemOrderIsCutOff) {
    struct Case {
        const char* name;
        std::function<void(Exchange&)> play;
        const char* logged;
    };
    // The order checks compare each chunk with the item begun last and the bytes received so far.
    // After a header of 100 bytes the next offset is 0, so 10 is refused, and 0 + 101 passes the
    // length. A link of 8,193 bytes is refused on its header alone, before any content arrives.
    const Case cases[] = {
        {"a header whose id repeats the last one",
         [](Exchange& e) {
             e.item(5, ClipboardItemType::text, patterned(10));
             e.header(5, ClipboardItemType::text, 10);
         },
         "invalidClipboardData(itemOrder)"},
        {"a chunk at the wrong offset",
         [](Exchange& e) {
             e.header(1, ClipboardItemType::text, 100);
             e.chunk(1, 10, patterned(10));
         },
         "invalidClipboardData(offset)"},
        {"a chunk of another item",
         [](Exchange& e) {
             e.header(2, ClipboardItemType::text, 100);
             e.chunk(1, 0, patterned(10));
         },
         "invalidClipboardData(item)"},
        {"a chunk reaching past the item's length",
         [](Exchange& e) {
             e.header(1, ClipboardItemType::text, 100);
             e.chunk(1, 0, patterned(101));
         },
         "invalidClipboardData(pastLength)"},
        {"a chunk with no item begun", [](Exchange& e) { e.chunk(1, 0, patterned(10)); }, "invalidClipboardData(item)"},
        {"a header beyond its kind's cap",
         [](Exchange& e) { e.header(1, ClipboardItemType::url, 8'193); },
         "invalidClipboardData(length)"},
    };
    for (const auto& c : cases) {
        Exchange display(WireRole::display);
        c.play(display);
        EXPECT_TRUE(display.channel->isClosed()) << c.name;
        const auto warnings = display.log->messages(LogCategory::transport);
        const bool logged = std::any_of(warnings.begin(), warnings.end(), [&](const std::string& line) {
            // The whole line is compared, so its wording and the reason in brackets are both part
            // of what the log must keep.
            return line == std::string("Closed the clipboard channel: ") + c.logged;
        });
        EXPECT_TRUE(logged) << c.name;
        std::size_t items = 0;
        for (const auto& event : display.events()) {
            items += std::holds_alternative<ClipboardExchangeEvent::Item>(event.value) ? 1 : 0;
        }
        // Only the first case completes an item, before its repeated id; that item may still be
        // reported.
        EXPECT_LE(items, 1u) << c.name;
    }
}

TEST(ClipboardExchangeReceiving, IgnoredFieldsAreLoggedWithTheMessageKind) {
    Exchange display(WireRole::display);
    // The names in the second part are fields passed over in an otherwise readable message; the
    // log joins them with a comma and a space.
    display.channel->deliver({{wire::ClipboardState{true}}, {"colour", "mood"}});
    display.settle();
    EXPECT_TRUE(display.log->contains("A clipboard message of kind 272 listed colour, mood"));
}

TEST(ClipboardExchangeLifetime, TheEndIsTheLastEventAndNothingGoesAfterIt) {
    auto display = sharingDisplay();
    display->peerSays(true);
    display->channel->end(ConnectionClosureCause::endedByPeer());
    display->settle();
    // Both calls come after the end and must neither send nor add an event, which is why the
    // events are drained only afterwards.
    display->exchange->send(itemOf(ClipboardKind::text, 10));
    display->exchange->sendState(true);
    display->settle();

    const auto drained = drainReady(display->exchange->events(), display->steps);
    EXPECT_EQ(drained.values, (std::vector{ClipboardExchangeEvent::peerSharing(true), ClipboardExchangeEvent::closed()}));
    EXPECT_TRUE(drained.finished);
    // The peer's last word was that it shares, yet the end of the channel resets it.
    EXPECT_FALSE(display->exchange->peerShares());
    EXPECT_TRUE(display->sentHeaders().empty());
    EXPECT_TRUE(display->log->contains("The clipboard channel closed: endedByPeer"));
}

TEST(ClipboardExchangeLifetime, AnOwnerThatFallsBehindHoldsABoundedQueueAndStillSeesTheEnd) {
    Exchange display(WireRole::display);
    for (std::uint32_t id = 1; id <= 12; ++id) {
        // Each item is fully received and processed, but nobody drains the events, so they pile up
        // in the exchange.
        display.item(id, ClipboardItemType::text, patterned(1'000));
    }
    for (int flip = 0; flip < 200; ++flip) {
        // Delivered without stepping the queue, so all 200 states are handled in one run. Even
        // flips say true and odd ones false, so the last, flip 199, says false.
        display.channel->deliver({{wire::ClipboardState{flip % 2 == 0}}, {}});
    }
    display.settle();
    display.channel->end(ConnectionClosureCause::linkLost());
    display.settle();

    const auto drained = drainReady(display.exchange->events(), display.steps);
    std::size_t items = 0;
    for (const auto& event : drained.values) {
        items += std::holds_alternative<ClipboardExchangeEvent::Item>(event.value) ? 1 : 0;
    }
    EXPECT_EQ(items, ClipboardExchange::maximumWaitingItems);
    // The one beyond the limit is room for the closing event, which has to be queued even when the
    // owner's queue is full.
    EXPECT_LE(drained.values.size(), ClipboardExchange::maximumWaitingEvents + 1);
    EXPECT_EQ(drained.values.back(), ClipboardExchangeEvent::closed());
    EXPECT_TRUE(drained.finished);
    EXPECT_FALSE(display.exchange->peerShares()) << "the last state said no sharing";
}

TEST(ClipboardExchangeLifetime, CloseAsksTheChannelAndTheEndComesBackAsAnEvent) {
    Exchange computer(WireRole::computer);
    // Closing is a request to the channel; the owner learns of it through the same closed event as
    // an end the peer caused.
    computer.exchange->close();
    computer.settle();
    EXPECT_TRUE(computer.channel->isClosed());
    EXPECT_EQ(computer.events(), std::vector{ClipboardExchangeEvent::closed()});
}

} // namespace
} // namespace ov::testing::clipboard_exchange_test
