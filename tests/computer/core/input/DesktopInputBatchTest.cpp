/*
 * Checks the path of desktop input from gesture to queue: the forwarder turns gestures into key
 * events, and the batch merges, orders and hands out events in limited portions. The forwarder
 * keeps state between calls, namely whether Mission Control is open and whether a control key is
 * held, and noteSent updates it from events sent by other means. The batch tests compare whole
 * event lists, so both content and order matter. A last test pins the key and modifiers of the
 * close shortcut.
 */
#include "computer/core/input/DesktopGestureForwarder.h"
#include "computer/core/input/DesktopInputBatch.h"
#include "computer/core/input/DisplayAppCloseKey.h"

#include <gtest/gtest.h>

namespace ov::desktop_input_batch_test {
namespace {

using Event = DesktopInputEvent;

Event batchMove(std::int32_t dx, std::int32_t dy) { return Event::Move{dx, dy}; }
// The control modifier is the default because the key events expected from the forwarder carry it,
// except for the final release of control itself.
Event batchKeyDown(std::uint16_t usage, KeyModifiers modifiers = KeyModifiers::control) {
    return Event::KeyDown{KeyUsage(usage), modifiers};
}
Event batchKeyUp(std::uint16_t usage, KeyModifiers modifiers = KeyModifiers::control) {
    return Event::KeyUp{KeyUsage(usage), modifiers};
}

TEST(DesktopInputBatchTest, MergesConsecutiveMovesOnly) {
    DesktopInputBatch batch;
    batch.append(batchMove(5, 0));
    batch.append(batchMove(7, -2));
    EXPECT_EQ(batch.waiting(), std::vector<Event>{batchMove(12, -2)});
    batch.clear();
    // A key event between two moves keeps them apart, since merging across it would change where
    // the pointer is when the key goes down. That leaves three events.
    batch.append(batchMove(1, 1));
    batch.append(batchKeyDown(4));
    batch.append(batchMove(1, 1));
    EXPECT_EQ(batch.count(), 3U);
    batch.clear();
    // The sums would be 11,000,000 and -11,000,000, but a merged move is limited to 10,000,000 on
    // each axis in either direction.
    batch.append(batchMove(9'000'000, -9'000'000));
    batch.append(batchMove(2'000'000, -2'000'000));
    EXPECT_EQ(batch.waiting(), std::vector<Event>{batchMove(10'000'000, -10'000'000)});
}

TEST(DesktopInputBatchTest, HandsOutAtMostSixtyFourInOrder) {
    DesktopInputBatch batch;
    std::vector<Event> appended;
    // Each event gets its own usage number, so a lost, repeated or swapped event shows up in the
    // comparison.
    for (std::uint16_t index = 0; index < 100; ++index) {
        appended.push_back(batchKeyDown(index));
        batch.append(appended.back());
    }
    EXPECT_EQ(batch.take(), std::vector<Event>(appended.begin(), appended.begin() + 64));
    // Events appended after a partial take keep their place behind the rest.
    batch.append(batchKeyDown(500));
    appended.push_back(batchKeyDown(500));
    // 36 of the 100 events are left after the first 64, and the late one makes 37, which fits in a
    // single take.
    EXPECT_EQ(batch.take(), std::vector<Event>(appended.begin() + 64, appended.end()));
    EXPECT_TRUE(batch.take().empty());

    // Wrapping around the ring many times keeps the order.
    DesktopInputBatch ring;
    std::uint16_t next = 0;
    std::uint16_t expected = 0;
    // Each round appends 40 events and one take may hand out 64, so the ring is drained every
    // round. In all 2000 events pass through, which the 16-bit counters can hold.
    for (int round = 0; round < 50; ++round) {
        for (int index = 0; index < 40; ++index) {
            ring.append(batchKeyDown(next++));
        }
        for (const Event& event : ring.take()) {
            ASSERT_EQ(event, batchKeyDown(expected++));
        }
    }
    EXPECT_EQ(ring.count(), static_cast<std::size_t>(next - expected));
    // The comparison batch is filled with just the usages not yet taken. Equality must depend on
    // the waiting events and not on how many have passed through the ring before.
    DesktopInputBatch same;
    for (std::uint16_t usage = expected; usage < next; ++usage) {
        same.append(batchKeyDown(usage));
    }
    EXPECT_EQ(ring, same);
}

TEST(DesktopGestureForwarderTest, GesturesBecomeControlArrowShortcuts) {
    // Builds the expected sequence: control down, arrow down, arrow up, control up. The last event
    // carries no modifiers, because control is no longer held once it is released.
    const auto wrapped = [](std::uint16_t arrow) {
        return std::vector<Event>{batchKeyDown(0xE0), batchKeyDown(arrow), batchKeyUp(arrow),
                                  batchKeyUp(0xE0, KeyModifiers())};
    };
    DesktopGestureForwarder forwarder;
    auto first = forwarder.forward(DesktopGestureAction::missionControl);
    EXPECT_EQ(first.keys, wrapped(0x52));
    EXPECT_TRUE(forwarder.isMissionControlOpen());
    // The same gesture sends the same keys again, but now it closes Mission Control, so the flag
    // flips back.
    EXPECT_EQ(forwarder.forward(DesktopGestureAction::missionControl).keys, wrapped(0x52));
    EXPECT_FALSE(forwarder.isMissionControlOpen());

    forwarder.forward(DesktopGestureAction::missionControl);
    // While Mission Control is open, a different gesture closes it first: the result reports
    // missionControl and sends its arrow 0x52 instead of the 0x51 of appWindows.
    const auto closing = forwarder.forward(DesktopGestureAction::appWindows);
    EXPECT_EQ(closing.action, DesktopGestureAction::missionControl);
    EXPECT_EQ(closing.keys, wrapped(0x52));
    EXPECT_FALSE(forwarder.isMissionControlOpen());

    forwarder.forward(DesktopGestureAction::missionControl);
    // A button press may have closed Mission Control by picking something, so the forwarder no
    // longer takes it as open and appWindows sends its own arrow.
    forwarder.noteSent(Event::ButtonDown{DesktopPointerButton::left});
    EXPECT_EQ(forwarder.forward(DesktopGestureAction::appWindows).keys, wrapped(0x51));

    // With a control key already down, the forwarder sends the arrow alone. Wrapping it would
    // release control while that key is still held.
    forwarder.noteSent(batchKeyDown(0xE4));
    EXPECT_EQ(forwarder.forward(DesktopGestureAction::spaceLeft).keys,
              (std::vector<Event>{batchKeyDown(0x50), batchKeyUp(0x50)}));
    forwarder.noteSent(batchKeyUp(0xE4));
    EXPECT_EQ(forwarder.forward(DesktopGestureAction::spaceRight).keys, wrapped(0x4F));

    // Sets both pieces of state, a held control key and an open Mission Control, so that comparing
    // with a fresh forwarder shows reset clears them together.
    forwarder.noteSent(batchKeyDown(0xE0));
    forwarder.forward(DesktopGestureAction::missionControl);
    forwarder.reset();
    EXPECT_EQ(forwarder, DesktopGestureForwarder());
}

TEST(DisplayAppCloseKeyTest, IsControlOptionCommandQ) {
    EXPECT_EQ(toToken(DisplayAppCloseKey::close), "close");
    EXPECT_EQ(key(DisplayAppCloseKey::close), ShortcutKey::q);
    // 11 is 1 + 2 + 8, so exactly three modifier bits are set.
    EXPECT_EQ(modifiers(DisplayAppCloseKey::close).rawValue(), 11);
}

} // namespace
} // namespace ov::desktop_input_batch_test
