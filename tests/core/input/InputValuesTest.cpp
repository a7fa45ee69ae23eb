/*
 * Checks the plain input values against literal expectations: gesture and status tokens, key
 * usages and modifiers, thousandths, pointer buttons, control statuses, window facts and queued
 * samples. Most tests run a table of cases through one pure function and stream the input or case
 * name, so a failure shows its row. The sample tests follow the path to the wire: append builds a
 * queue and merges neighbours, then nextMessage cuts that queue into messages. Nothing here keeps
 * state between tests; the values shared by them are constants.
 */
#include "core/input/DesktopInputEvent.h"
#include "core/input/GesturePhase.h"
#include "core/input/KeyboardEvent.h"
#include "core/input/KeyboardMouseSample.h"
#include "core/input/KeyboardMouseWindowFacts.h"
#include "core/input/StageVector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace ov::input_values_test {
namespace {

// A fixed instant for samples whose time is not under test. Sample comparisons then depend on the
// event and its modifiers.
const MonotonicInstant t0{1'000'000'000};

TEST(TouchSamples, CentroidAndTokens) {
    // The empty list has to give the zero vector, since a mean over zero points would divide by
    // zero. The second case averages per axis: (1 + 3) / 2 = 2 and (2 + 6) / 2 = 4.
    EXPECT_EQ(StageVector::centroid(std::vector<StageVector>{}), (StageVector{0, 0}));
    EXPECT_EQ(StageVector::centroid(std::vector<StageVector>{{1, 2}, {3, 6}}), (StageVector{2, 4}));
    EXPECT_EQ(fromToken<GesturePhase>("cancelled"), GesturePhase::cancelled);
    // Tokens are matched with their case, and an unknown token gives nullopt instead of a default
    // phase.
    EXPECT_EQ(fromToken<GesturePhase>("Began"), std::nullopt);
    EXPECT_EQ(fromToken<MomentumPhase>("none"), MomentumPhase::none);
}

TEST(KeyboardModel, ModifierAndFunctionKeys) {
    EXPECT_EQ(KeyUsage(0xE5).modifier(), KeyModifiers::shift);
    EXPECT_EQ(KeyUsage(0xE4).modifier(), KeyModifiers::control);
    EXPECT_EQ(KeyUsage(0xE7).modifier(), KeyModifiers::command);
    // KeyModifiers has a capsLock flag, yet the caps lock key reports no modifier. Code that asks
    // modifier() therefore handles it like an ordinary key.
    EXPECT_EQ(KeyUsage::capsLock.modifier(), std::nullopt);
    EXPECT_EQ(KeyUsage::returnKey.modifier(), std::nullopt);
    // The valid range is 1 to 12, and the usage is 0x39 plus the number: 1 gives 0x3A and 12 gives
    // 0x45. Outside the range the result is nullopt, not a neighbouring key.
    EXPECT_EQ(KeyUsage::function(0), std::nullopt);
    EXPECT_EQ(KeyUsage::function(13), std::nullopt);
    EXPECT_EQ(KeyUsage::function(1), KeyUsage(0x3A));
    EXPECT_EQ(KeyUsage::function(12), KeyUsage(0x45));
}

TEST(KeyboardModel, TypingOnAUsLayout) {
    struct Case {
        const char* character;
        std::optional<KeyTyping> expected;
    };
    // The flag in each result is shift. Letters follow on from 0x04, so z is 0x04 + 25 = 0x1D, and
    // both cases of a letter share one key. Newline and carriage return both give the return key,
    // while a character that needs more than one key with shift gives nullopt.
    const Case cases[] = {
        {"A", KeyTyping{KeyUsage(0x04), true}},
        {"a", KeyTyping{KeyUsage(0x04), false}},
        {"z", KeyTyping{KeyUsage(0x1D), false}},
        {"?", KeyTyping{KeyUsage(0x38), true}},
        {" ", KeyTyping{KeyUsage(0x2C), false}},
        {"\n", KeyTyping{KeyUsage(0x28), false}},
        {"\r", KeyTyping{KeyUsage(0x28), false}},
        {"@", KeyTyping{KeyUsage(0x1F), true}},
        {"0", KeyTyping{KeyUsage(0x27), false}},
        {"|", KeyTyping{KeyUsage(0x31), true}},
        {"\xC3\xA9", std::nullopt},         // small e with acute accent
        {"\xE2\x84\xAA", KeyTyping{KeyUsage(0x0E), true}}, // Kelvin sign lower-cases to k
        {"\xC4\xB0", std::nullopt},         // capital I with dot above: i plus a combining dot
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeyUsage::typing(c.character), c.expected) << c.character;
    }
}

TEST(KeyboardModel, ReleaseOrderPutsModifierKeysLast) {
    // Modifier keys go up last; if shift went up first, the receiver would briefly see the
    // remaining letters as unshifted. The input mixes the two groups so that a plain copy would
    // fail.
    const std::vector<KeyUsage> keys{KeyUsage(0xE1), KeyUsage(0x04), KeyUsage(0xE7), KeyUsage(0x05)};
    EXPECT_EQ(releaseOrder(keys), (std::vector<KeyUsage>{KeyUsage(0x04), KeyUsage(0x05), KeyUsage(0xE1), KeyUsage(0xE7)}));
    EXPECT_NE(KeyboardEvent::down(KeyUsage(4), KeyModifiers::shift), KeyboardEvent::down(KeyUsage(4), {}));
    EXPECT_NE(KeyboardEvent::down(KeyUsage(4), {}), KeyboardEvent::up(KeyUsage(4), {}));
    const KeyModifiers all = KeyModifiers::control | KeyModifiers::option | KeyModifiers::command;
    EXPECT_EQ(all.rawValue, 14);
    EXPECT_TRUE(all.isSuperset(KeyModifiers::option));
    // Removing option (4) from 14 leaves 10, and toggling shift (1) gives 11. The raw values
    // matter because samples are built from plain integers elsewhere in these tests.
    EXPECT_EQ(all.subtracting(KeyModifiers::option).symmetricDifference(KeyModifiers::shift).rawValue, 11);
}

TEST(DesktopInput, ThousandthsRoundsHalvesAwayAndLimits) {
    struct Case {
        double value;
        std::int32_t expected;
    };
    // The value is multiplied by 1000, rounded and then limited to ten million either way: 1.2345
    // becomes 1234.5 and rounds to 1235. The check for a finite number has to look at the product
    // and come before the limit. 1e300 stays finite and is limited, but 1e306 overflows and gives
    // 0, where limiting first would give ten million.
    const Case cases[] = {
        {1.2345, 1235},
        {-1.2345, -1235},
        {0.0004, 0},
        {0.0005, 1},
        {-0.0005, -1},
        {12'000, 10'000'000},
        {-12'000, -10'000'000},
        {10'000, 10'000'000},
        {1e300, 10'000'000},
        {-1e300, -10'000'000},
        {1e306, 0}, // the thousandfold overflows to infinity
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {std::numeric_limits<double>::infinity(), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DesktopInputEvent::thousandths(c.value), c.expected) << c.value;
    }
}

TEST(DesktopInput, ButtonsStatusesAndScrolls) {
    EXPECT_EQ(desktopPointerButton(0), DesktopPointerButton::left);
    EXPECT_EQ(desktopPointerButton(4), DesktopPointerButton::forward);
    EXPECT_EQ(desktopPointerButton(5), std::nullopt);
    EXPECT_EQ(desktopPointerButton(-1), std::nullopt);
    EXPECT_NE(DesktopControlStatus::off(), DesktopControlStatus::off(DesktopControlEnd::declined));
    EXPECT_NE(DesktopControlStatus::off(), DesktopControlStatus::active());
    // Unequal values may share a hash in general. Here the hashes are required to differ, so the
    // end reason has to be mixed into the hash as well as compared.
    EXPECT_NE(std::hash<DesktopControlStatus>{}(DesktopControlStatus::off()),
              std::hash<DesktopControlStatus>{}(DesktopControlStatus::off(DesktopControlEnd::declined)));
    const DesktopScroll wheel{DesktopScrollUnit::pixel, 1, 2, std::nullopt, MomentumPhase::none};
    DesktopScroll coasting = wheel;
    coasting.momentum = MomentumPhase::changed;
    EXPECT_NE(wheel, coasting);
    EXPECT_EQ(DesktopInputEvent(DesktopInputEvent::ButtonUp{DesktopPointerButton::left}),
              DesktopInputEvent(DesktopInputEvent::ButtonUp{DesktopPointerButton::left}));
}

TEST(WindowFacts, ForwardingNeedsEveryFavourableFact) {
    const InstallationID a = InstallationID::random();
    // The baseline that allows forwarding. The cases below copy it and change one fact, so a
    // failure points at the fact that was ignored.
    const KeyboardMouseWindowFacts good{true, {a}, true, false, false, false, false, 1};
    EXPECT_TRUE(good.allowsForwarding(false));
    EXPECT_FALSE(good.allowsForwarding(true)) << "locked screen";
    auto pip = good;
    pip.isPictureInPicture = true;
    EXPECT_FALSE(pip.allowsForwarding(false));
    auto none = good;
    none.computers.clear();
    EXPECT_FALSE(none.allowsForwarding(false));
    auto prompt = good;
    prompt.yieldsToPrompt = true;
    EXPECT_FALSE(prompt.allowsForwarding(false));

    // Keeping the space keys takes two things together: separate windows and more than one
    // computer window. One separate window is not enough, and neither are two windows that are
    // shared.
    auto separate = good;
    separate.isSeparate = true;
    EXPECT_FALSE(separate.keepsSpaceKeys());
    separate.computerWindowCount = 2;
    EXPECT_TRUE(separate.keepsSpaceKeys());
    auto shared = good;
    shared.computerWindowCount = 2;
    EXPECT_FALSE(shared.keepsSpaceKeys());

    EXPECT_EQ(fromToken<KeyboardMouseStatus>("ready"), KeyboardMouseStatus::ready);
    EXPECT_EQ(fromToken<KeyboardMouseStatus>("Ready"), std::nullopt);
    // Going through the enumeration's own list means a newly added status without a token, or with
    // a duplicate one, fails here.
    for (KeyboardMouseStatus s : allCases<KeyboardMouseStatus>()) {
        EXPECT_EQ(fromToken<KeyboardMouseStatus>(toToken(s)), s);
    }
}

// Queue building as the channels do it: merging, then packing at most 64 per message.
TEST(KeyboardMouseSamples, AppendMergesOnlyNeighbouringMovesAndPoints) {
    // The number t serves as both modifiers and time, so a merged sample shows whose modifiers and
    // instant it kept. The expectations want those of the latest move.
    const auto move = [](double dx, std::uint64_t t) {
        return KeyboardMouseSample{KeyboardMouseEvent::Move{{dx, -dx}}, KeyModifiers(t), MonotonicInstant(t)};
    };
    const auto point = [](double x) { return KeyboardMouseSample{KeyboardMouseEvent::Point{{x, x}}, {}, t0}; };
    const KeyboardMouseSample key{KeyboardMouseEvent::KeyDown{KeyUsage(4)}, {}, t0};

    struct Case {
        const char* name;
        std::vector<KeyboardMouseSample> appended;
        std::vector<KeyboardMouseSample> expected;
    };
    // Moves add up, a later point replaces the one before it, and merging looks no further back
    // than the queue's last entry, so a key between two moves keeps them apart. The sum is spelled
    // 0.1 + 0.2 + 0.3 in merge order because the comparison is exact and floating-point addition
    // depends on order.
    const Case cases[] = {
        {"three moves", {move(0.1, 1), move(0.2, 2), move(0.3, 3)},
         {KeyboardMouseSample{KeyboardMouseEvent::Move{{0.1 + 0.2 + 0.3, -0.1 - 0.2 - 0.3}}, KeyModifiers(3), MonotonicInstant(3)}}},
        {"point point move move point", {point(0.1), point(0.2), move(0.1, 1), move(0.1, 2), point(0.3)},
         {point(0.2), KeyboardMouseSample{KeyboardMouseEvent::Move{{0.2, -0.2}}, KeyModifiers(2), MonotonicInstant(2)}, point(0.3)}},
        {"key between moves", {move(0.1, 1), key, move(0.1, 2)}, {move(0.1, 1), key, move(0.1, 2)}},
        {"moves are not clamped", {move(0.9, 1), move(0.9, 2)},
         {KeyboardMouseSample{KeyboardMouseEvent::Move{{1.8, -1.8}}, KeyModifiers(2), MonotonicInstant(2)}}},
    };
    for (const Case& c : cases) {
        std::vector<KeyboardMouseSample> queue;
        for (const auto& s : c.appended) {
            KeyboardMouseSample::append(s, queue);
        }
        EXPECT_EQ(queue, c.expected) << c.name;
    }
    std::vector<KeyboardMouseSample> empty;
    // The result tells whether the sample was merged: false when it became a new entry, as in an
    // empty queue, and true when it was folded into the last one.
    EXPECT_FALSE(KeyboardMouseSample::append(move(1, 1), empty));
    EXPECT_TRUE(KeyboardMouseSample::append(move(1, 2), empty));
}

TEST(KeyboardMouseSamples, MessagesCarryAtMost64Samples) {
    struct Case {
        std::size_t queued;
        std::vector<std::size_t> messages;
    };
    const Case cases[] = {
        {0, {}}, {1, {1}}, {63, {63}}, {64, {64}}, {65, {64, 1}}, {128, {64, 64}}, {200, {64, 64, 64, 8}},
    };
    for (const Case& c : cases) {
        std::vector<KeyboardMouseSample> queue;
        for (std::size_t i = 0; i < c.queued; ++i) {
            // Alternate kinds so nothing merges.
            KeyboardMouseSample::append(i % 2 ? KeyboardMouseSample{KeyboardMouseEvent::KeyUp{KeyUsage(4)}, {}, t0}
                                              : KeyboardMouseSample{KeyboardMouseEvent::KeyDown{KeyUsage(4)}, {}, t0},
                                        queue);
        }
        std::vector<std::size_t> sizes;
        std::span<const KeyboardMouseSample> rest(queue);
        // nextMessage returns the front part of the span and leaves advancing to the caller. It
        // must return at least one sample while some remain, or this loop would not end. For 200
        // samples the sizes are 64, 64, 64 and 8.
        while (!rest.empty()) {
            const auto message = KeyboardMouseSample::nextMessage(rest);
            sizes.push_back(message.size());
            rest = rest.subspan(message.size());
        }
        EXPECT_EQ(sizes, c.messages) << c.queued;
    }
    EXPECT_EQ(DesktopInputEvent::maximumPerMessage, 64u);
}

} // namespace
} // namespace ov::input_values_test
