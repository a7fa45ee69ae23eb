/*
 * Checks key events, the on-screen keyboard state and the focused text field as control bodies. On
 * the sending side, KeyEvents::messages cuts long texts into pieces and packs the samples into
 * batches limited by count and by estimated cost. On the reading side, the tests separate what is
 * tolerated and reported from what fails the body, and they pin the exact text of valid bodies.
 */
#include "wire/control/KeyboardMessages.h"

#include <string>
#include <vector>

#include "wire/control/ControlBodyTestSupport.h"

namespace ov::wire::keyboard_messages_test {
namespace {

constexpr MessageKind kKeys = MessageKind::keyEvents;

WireKeySample textSample(std::string text, std::uint64_t time = 1) {
    return {WireKeyEvent::text(std::move(text)), MonotonicInstant(time)};
}
WireKeySample downSample(std::uint16_t usage) { return {WireKeyEvent::down(usage), MonotonicInstant(1)}; }

// Reduces the messages to their sample counts, so that a packing can be compared with a plain list
// of numbers.
std::vector<std::size_t> batchSizes(const std::vector<KeyEvents>& messages) {
    std::vector<std::size_t> sizes;
    for (const auto& m : messages) {
        sizes.push_back(m.samples.size());
    }
    return sizes;
}

TEST(KeyEventsTest, PackingFillsBatchesByCountAndByCost) {
    // The limit is 16 below the 16384 bytes that an encoded body may take.
    EXPECT_EQ(KeyEvents::costLimit, 16'368U);
    struct Case {
        const char* name;
        std::vector<WireKeySample> samples;
        std::size_t sampleCost;
        std::vector<std::size_t> sizes;
    };
    // Two limits close a batch. 64 keys cost 64 * 128 = 8192, so the 65th is turned away by count.
    // Ten long texts cost 10 * 1600 = 16000 and an eleventh would make 17600, so there the cost
    // decides. The text costs fit 64 plus 6 per byte: 64 + 6 * 20 = 184 and 64 + 6 * 256 = 1600.
    const Case cases[] = {
        {"nothing", {}, 0, {}},
        {"65 keys", std::vector<WireKeySample>(65, downSample(4)), 128, {64, 1}},
        {"200 texts of 20 bytes", std::vector<WireKeySample>(200, textSample(std::string(20, 'a'))), 184, {64, 64, 64, 8}},
        {"11 texts of 256 bytes", std::vector<WireKeySample>(11, textSample(std::string(256, 'a'))), 1600, {10, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty vector has no front, so the cost check is skipped for it. No samples means no
        // messages, not one empty message, which the writer would refuse.
        if (!c.samples.empty()) {
            EXPECT_EQ(KeyEvents::cost(c.samples.front()), c.sampleCost);
        }
        const auto messages = KeyEvents::messages(c.samples);
        EXPECT_EQ(batchSizes(messages), c.sizes);
        // Whatever the packing, each message fits its kind's body limit.
        for (const auto& m : messages) {
            EXPECT_LE(encodeBody(m).size(), 16'384U);
        }
    }
}

TEST(KeyEventsTest, LongTextsAreCutIntoWholeCharacters) {
    // The 300 bytes become pieces of 256 and 44. Both keep the time 77 and their order, and they
    // still travel in one message.
    const auto ascii = KeyEvents::messages({textSample(std::string(300, 'q'), 77)});
    ASSERT_EQ(ascii.size(), 1U);
    ASSERT_EQ(ascii[0].samples.size(), 2U);
    EXPECT_EQ(ascii[0].samples[0], textSample(std::string(256, 'q'), 77));
    EXPECT_EQ(ascii[0].samples[1], textSample(std::string(44, 'q'), 77));

    std::string twoByte;
    for (int i = 0; i < 200; ++i) {
        twoByte += "\xC3\xA9";  // é
    }
    // The 200 characters take 400 bytes. As 256 is even, the cut falls between two characters and
    // leaves 144 bytes.
    const auto pieces = WireKeySample::pieces(twoByte);
    ASSERT_EQ(pieces.size(), 2U);
    EXPECT_EQ(pieces[0].size(), 256U);
    EXPECT_EQ(pieces[1].size(), 144U);

    // A 7-byte character never straddles two pieces; a character longer than a piece goes by scalars.
    const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D";  // man + zero-width joiner
    std::string text(250, 'a');
    text += family;
    // 250 + 7 = 257 would exceed a piece by one byte, so the first piece ends early at 250 and the
    // whole sequence moves to the next.
    EXPECT_EQ(WireKeySample::pieces(text), (std::vector<std::string>{std::string(250, 'a'), family}));
    std::string combining = "e";
    for (int i = 0; i < 150; ++i) {
        combining += "\xCC\x81";  // combining acute accent: one character of 301 bytes
    }
    const auto cut = WireKeySample::pieces(combining);
    ASSERT_EQ(cut.size(), 2U);
    EXPECT_EQ(cut[0].size(), 255U);  // "e" and 127 accents; the next accent would make 257
    // Whatever the cut, joining the pieces must give the text back without loss.
    EXPECT_EQ(cut[0] + cut[1], combining);
}

TEST(KeyEventsTest, ModifierSetsTravelInTheirFixedOrder) {
    // The set is built as command, shift but written as shift, command. Usage 0x28 appears as the
    // decimal 40, and the quote inside the text is escaped.
    expectRoundTrip("{\"samples\":[{\"event\":\"down\",\"usage\":40,\"modifiers\":[\"shift\",\"command\"],\"time\":5},"
                    "{\"event\":\"up\",\"usage\":40,\"time\":6},{\"event\":\"text\",\"text\":\"h\\\"i\",\"time\":7}]}",
                    KeyEvents{{{WireKeyEvent::down(0x28, {WireKeyModifier::command, WireKeyModifier::shift}), MonotonicInstant(5)},
                               {WireKeyEvent::up(0x28), MonotonicInstant(6)},
                               textSample("h\"i", 7)}});

    // A repeated modifier collapses into the set without a report. An unknown one is dropped by
    // its own index, and the key press itself survives.
    const auto r = decodeBody<KeyEvents>(
        "{\"samples\":[{\"event\":\"down\",\"usage\":57,\"modifiers\":[\"shift\",\"hyper\",\"shift\"],\"time\":1}]}");
    EXPECT_EQ(r.body.samples.at(0).event, WireKeyEvent::down(57, {WireKeyModifier::shift}));
    EXPECT_EQ(r.ignored, (Paths{"samples[0].modifiers[1]"}));

    // A text event has no use for a usage or modifiers, so both are reported as ignored, even
    // though the modifier list is empty.
    const auto text = decodeBody<KeyEvents>("{\"samples\":[{\"event\":\"text\",\"text\":\"a\",\"usage\":4,\"modifiers\":[],\"time\":1}]}");
    EXPECT_EQ(text.ignored, (Paths{"samples[0].modifiers", "samples[0].usage"}));
}

TEST(KeyEventsTest, RefusedSamples) {
    // Seventeen copies of one modifier would collapse to a single entry, so the refusal shows that
    // the limit applies to the list as sent.
    const std::string seventeen =
        "[\"shift\",\"shift\",\"shift\",\"shift\",\"shift\",\"shift\",\"shift\",\"shift\",\"shift\",\"shift\",\"shift\","
        "\"shift\",\"shift\",\"shift\",\"shift\",\"shift\",\"shift\"]";
    struct Case {
        std::string sample;
        WireError expected;
    };
    // Key events are stricter than desktop samples: an unknown event fails the body instead of
    // being skipped, and the time is required. Usages must lie between 1 and 65535, and texts
    // between 1 and 256 bytes.
    const Case cases[] = {
        {"{\"event\":\"down\",\"usage\":0,\"time\":1}", WireError::valueOutOfRange(kKeys, "samples[0].usage")},
        {"{\"event\":\"down\",\"usage\":65536,\"time\":1}", WireError::valueOutOfRange(kKeys, "samples[0].usage")},
        {"{\"event\":\"up\",\"time\":1}", WireError::missingField(kKeys, "samples[0].usage")},
        {"{\"event\":\"press\",\"usage\":4,\"time\":1}", WireError::unsupportedValue(kKeys, "samples[0].event")},
        {"{\"usage\":4,\"time\":1}", WireError::missingField(kKeys, "samples[0].event")},
        {"{\"event\":\"text\",\"text\":\"\",\"time\":1}", WireError::valueOutOfRange(kKeys, "samples[0].text")},
        {"{\"event\":\"text\",\"text\":\"" + std::string(257, 'x') + "\",\"time\":1}", WireError::valueOutOfRange(kKeys, "samples[0].text")},
        {"{\"event\":\"text\",\"time\":1}", WireError::missingField(kKeys, "samples[0].text")},
        {"{\"event\":\"down\",\"usage\":4,\"modifiers\":" + seventeen + ",\"time\":1}", WireError::valueOutOfRange(kKeys, "samples[0].modifiers")},
        {"{\"event\":\"down\",\"usage\":4,\"modifiers\":[1],\"time\":1}", WireError::wrongType(kKeys, "samples[0].modifiers[0]")},
        {"{\"event\":\"down\",\"usage\":4}", WireError::missingField(kKeys, "samples[0].time")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sample);
        EXPECT_WIRE_ERROR(decodeBody<KeyEvents>("{\"samples\":[" + c.sample + "]}"), c.expected);
    }
    // A number is not taken for a boolean, not even 1.
    EXPECT_WIRE_ERROR(decodeBody<KeyboardState>("{\"onScreen\":1}"), WireError::wrongType(MessageKind::keyboardState, "onScreen"));
    expectRoundTrip("{\"onScreen\":true}", KeyboardState{true});
    expectRoundTrip("{\"onScreen\":false}", KeyboardState{false});
}

TEST(TextFocusTest, FieldFramesCaretsAndFlags) {
    // An empty object is valid and means that no field has focus.
    expectRoundTrip("{}", TextFocus{});
    const WireFocusedField field{{{1, 2}, 3, 4}, WirePictureRect{{5, 6}, 7, 8}, true, true};
    expectRoundTrip("{\"frame\":{\"x\":1,\"y\":2,\"width\":3,\"height\":4},\"caret\":{\"x\":5,\"y\":6,\"width\":7,\"height\":8},"
                    "\"secure\":true,\"reveal\":true}",
                    TextFocus{field});
    // Without a caret and with both flags false, just the frame is written.
    const WireFocusedField plain{{{1, 2}, 3, 4}, std::nullopt, false, false};
    expectRoundTrip("{\"frame\":{\"x\":1,\"y\":2,\"width\":3,\"height\":4}}", TextFocus{plain});

    // The caret depends on the frame. Without one there is no field to attach it to, so it is
    // reported and the body still reads as no focus.
    const auto noFrame = decodeBody<TextFocus>("{\"caret\":{\"x\":5,\"y\":6,\"width\":7,\"height\":8}}");
    EXPECT_EQ(noFrame.body.field, std::nullopt);
    EXPECT_EQ(noFrame.ignored, (Paths{"caret"}));

    // A width of 1200000 millionths is cut to the full 1000000, and the unknown member inside the
    // frame is reported by its nested path.
    const auto wide = decodeBody<TextFocus>("{\"frame\":{\"x\":1,\"y\":2,\"width\":1200000,\"height\":4,\"z\":0},\"secure\":false}");
    EXPECT_EQ(wide.body.field->frame.widthMillionths, 1'000'000U);
    EXPECT_FALSE(wide.body.field->isSecure);
    EXPECT_EQ(wide.clamped, (Paths{"frame.width"}));
    EXPECT_EQ(wide.ignored, (Paths{"frame.z"}));

    constexpr auto k = MessageKind::textFocus;
    EXPECT_WIRE_ERROR(decodeBody<TextFocus>("{\"frame\":[]}"), WireError::wrongType(k, "frame"));
    // The caret may be left out, but a stated one must be complete, so a missing height fails the
    // whole body.
    EXPECT_WIRE_ERROR(decodeBody<TextFocus>("{\"frame\":{\"x\":1,\"y\":2,\"width\":3,\"height\":4},\"caret\":{\"x\":1,\"y\":2,\"width\":3}}"),
                      WireError::missingField(k, "caret.height"));
    EXPECT_WIRE_ERROR(decodeBody<TextFocus>("{\"frame\":{\"x\":1,\"y\":2,\"width\":3,\"height\":4},\"reveal\":\"yes\"}"),
                      WireError::wrongType(k, "reveal"));
}

}  // namespace
}  // namespace ov::wire::keyboard_messages_test
