/*
 * Drives the latch behind on-screen modifier keys and compares the keyboard events it returns. A
 * short press latches a modifier for the next key, a second locks it, a third lets it go, and a
 * press of half a second or more acts as a key press of its own. A latched modifier has sent
 * nothing yet, while a locked one has already sent its key down; most expected event lists follow
 * from that difference. Time is passed in by the caller, so nothing here waits on a real clock.
 */
#include "computer/touch/ModifierLatch.h"

#include <gtest/gtest.h>

#include <vector>

namespace ov::modifier_latch_test {
namespace {

using Events = std::vector<KeyboardEvent>;

constexpr KeyModifiers none{};
constexpr KeyModifiers shift = KeyModifiers::shift;
constexpr KeyModifiers control = KeyModifiers::control;
constexpr KeyModifiers option = KeyModifiers::option;
constexpr KeyModifiers command = KeyModifiers::command;
constexpr KeyUsage keyA{0x04};
constexpr KeyUsage slashKey{0x38};

// The modifiers are the state after the event: a modifier's own down event includes it and its up
// event no longer does.
KeyboardEvent down(KeyUsage key, KeyModifiers modifiers) { return KeyboardEvent::down(key, modifiers); }
KeyboardEvent up(KeyUsage key, KeyModifiers modifiers) { return KeyboardEvent::up(key, modifiers); }

/// Drives the latch on a virtual clock: every modifier goes down at the current instant and comes up
/// after the given hold, which then becomes the current instant.
struct Trace {
    ModifierLatch latch;
    MonotonicInstant now{1'000'000'000};

    // Returns what the release produced, since the length of the press is known only then. A
    // negative duration moves the clock back.
    Events hold(KeyUsage key, TimeSpan duration) {
        latch.modifierDown(key, now);
        now += duration;
        return latch.modifierUp(key, now);
    }
    // 100 ms lies well below the half second at which a press stops being a tap.
    Events tap(KeyUsage key) { return hold(key, TimeSpan::milliseconds(100L)); }
};

TEST(ModifierLatchTest, ATapLatchesForOnePress) {
    Trace trace;
    EXPECT_EQ(trace.tap(KeyUsage::leftCommand), Events{});
    EXPECT_EQ(trace.latch.modifiers(), command);
    EXPECT_FALSE(trace.latch.isEmpty());
    // The latched command was not sent when tapped, so the press wraps its key in the command's
    // down and up. That spends the latch, and the next press goes out bare.
    EXPECT_EQ(trace.latch.press(keyA), (Events{down(KeyUsage::leftCommand, command), down(keyA, command),
                                               up(keyA, command), up(KeyUsage::leftCommand, none)}));
    EXPECT_TRUE(trace.latch.isEmpty());
    EXPECT_EQ(trace.latch, ModifierLatch{});
    EXPECT_EQ(trace.latch.press(keyA), (Events{down(keyA, none), up(keyA, none)}));
}

TEST(ModifierLatchTest, ASecondTapLocksUntilAThird) {
    Trace trace;
    EXPECT_EQ(trace.tap(KeyUsage::leftShift), Events{});
    // The second tap sends the key down at once and leaves it down. The presses below therefore
    // carry shift without sending it again, and the third tap owes just the up event.
    EXPECT_EQ(trace.tap(KeyUsage::leftShift), (Events{down(KeyUsage::leftShift, shift)}));
    EXPECT_EQ(trace.latch.holds().at(KeyUsage::leftShift), ModifierLatch::Hold::locked);
    EXPECT_EQ(trace.latch.press(keyA), (Events{down(keyA, shift), up(keyA, shift)}));
    EXPECT_EQ(trace.latch.press(keyA), (Events{down(keyA, shift), up(keyA, shift)}));
    EXPECT_EQ(trace.tap(KeyUsage::leftShift), (Events{up(KeyUsage::leftShift, none)}));
    EXPECT_TRUE(trace.latch.isEmpty());
}

TEST(ModifierLatchTest, HoldingAloneSendsAKeyPressOfItsOwn) {
    // A press of one modifier after some taps, with the events its release must return and the
    // modifiers left in force afterwards.
    struct Case {
        const char* name;
        std::vector<KeyUsage> tapsBefore;
        KeyUsage held;
        TimeSpan duration;
        Events events;
        KeyModifiers after;
    };
    // The limit belongs to the long press: 500 ms sends a key press, one unit less latches. Long
    // presses depend on what was sent before. A latched option was never sent, so it gets a full
    // down and up and the latch is gone. A locked option is already down, so it gets the up alone.
    // Modifiers locked on other keys stay in the events, as control does around command.
    const Case cases[] = {
        {"option alone for 0.6 s", {}, KeyUsage::leftOption, TimeSpan::milliseconds(600L),
         {down(KeyUsage::leftOption, option), up(KeyUsage::leftOption, none)}, none},
        {"exactly 0.5 s is no tap", {}, KeyUsage::leftOption, TimeSpan::milliseconds(500L),
         {down(KeyUsage::leftOption, option), up(KeyUsage::leftOption, none)}, none},
        {"just under 0.5 s is a tap", {}, KeyUsage::leftOption, TimeSpan::milliseconds(500L) - TimeSpan(1), {},
         option},
        {"a clock running backwards is a tap", {}, KeyUsage::leftOption, TimeSpan::seconds(-5L), {}, option},
        {"command held with control locked",
         {KeyUsage::leftControl, KeyUsage::leftControl},
         KeyUsage::leftCommand,
         TimeSpan::milliseconds(600L),
         {down(KeyUsage::leftCommand, control | command), up(KeyUsage::leftCommand, control)},
         control},
        {"a long press drops a latched hold", {KeyUsage::leftOption}, KeyUsage::leftOption,
         TimeSpan::milliseconds(600L), {down(KeyUsage::leftOption, option), up(KeyUsage::leftOption, none)}, none},
        {"a long press of a locked key only lets it up",
         {KeyUsage::leftOption, KeyUsage::leftOption},
         KeyUsage::leftOption,
         TimeSpan::milliseconds(600L),
         {up(KeyUsage::leftOption, none)},
         none},
    };
    for (const auto& c : cases) {
        // A fresh latch for each case, so no hold leaks into the next one.
        Trace trace;
        for (const KeyUsage key : c.tapsBefore) {
            trace.tap(key);
        }
        EXPECT_EQ(trace.hold(c.held, c.duration), c.events) << c.name;
        EXPECT_EQ(trace.latch.modifiers(), c.after) << c.name;
    }
}

TEST(ModifierLatchTest, UnmatchedOrCancelledReleasesDoNothing) {
    Trace trace;
    EXPECT_EQ(trace.latch.modifierUp(KeyUsage::leftCommand, trace.now), Events{});
    trace.latch.modifierDown(KeyUsage::leftCommand, trace.now);
    // Cancelling forgets the press, so the release that follows finds no partner and latches
    // nothing.
    trace.latch.modifierCancelled(KeyUsage::leftCommand);
    EXPECT_EQ(trace.latch.modifierUp(KeyUsage::leftCommand, trace.now), Events{});
    // Keys that are not modifier keys take no part.
    trace.latch.modifierDown(keyA, trace.now);
    EXPECT_EQ(trace.latch.modifierUp(keyA, trace.now), Events{});
    // Caps lock counts as an ordinary key here: it neither latches nor sends anything.
    trace.latch.modifierDown(KeyUsage::capsLock, trace.now);
    EXPECT_EQ(trace.latch.modifierUp(KeyUsage::capsLock, trace.now), Events{});
    EXPECT_EQ(trace.latch, ModifierLatch{});
}

TEST(ModifierLatchTest, TypedTextIsTextUnlessAModifierIsHeld) {
    Trace trace;
    // With no modifier held, text is split into one event per character. The last two bytes are a
    // single UTF-8 character and must stay together.
    EXPECT_EQ(trace.latch.type("ab\xC3\xA9"),
              (Events{KeyboardEvent::text("a"), KeyboardEvent::text("b"), KeyboardEvent::text("\xC3\xA9")}));
    // A letter with a combining accent is one character.
    EXPECT_EQ(trace.latch.type("e\xCC\x81"), (Events{KeyboardEvent::text("e\xCC\x81")}));

    trace.tap(KeyUsage::leftShift);
    // The latched shift turns the first letter into a key press and is used up by it, so the
    // second letter goes out as text again.
    EXPECT_EQ(trace.latch.type("ab"), (Events{down(KeyUsage::leftShift, shift), down(keyA, shift), up(keyA, shift),
                                              up(KeyUsage::leftShift, none), KeyboardEvent::text("b")}));

    trace.tap(KeyUsage::leftCommand);
    // The question mark needs shift on the slash key. That shift is pressed inside the latched
    // command, so it goes down after it and comes up before it.
    EXPECT_EQ(trace.latch.type("?"),
              (Events{down(KeyUsage::leftCommand, command), down(KeyUsage::leftShift, command | shift),
                      down(slashKey, command | shift), up(slashKey, command | shift),
                      up(KeyUsage::leftShift, command), up(KeyUsage::leftCommand, none)}));

    // A character without a key is dropped while a modifier is held; the latch waits for one that has.
    trace.tap(KeyUsage::leftControl);
    EXPECT_EQ(trace.latch.type("\xC3\xA9"), Events{});
    EXPECT_EQ(trace.latch.modifiers(), control);
}

TEST(ModifierLatchTest, ReleaseAllLetsLockedKeysUpInUsageOrder) {
    Trace trace;
    // Sets up each state at once: command and control locked, option latched, shift pressed but
    // not yet released.
    trace.tap(KeyUsage::leftCommand);
    trace.tap(KeyUsage::leftCommand);
    trace.tap(KeyUsage::leftControl);
    trace.tap(KeyUsage::leftControl);
    trace.tap(KeyUsage::leftOption);
    trace.latch.modifierDown(KeyUsage::leftShift, trace.now);
    // The latched option counts as in force, but shift does not while its press is still open.
    EXPECT_EQ(trace.latch.modifiers(), control | command | option);
    // Up events go out for the two locked keys alone, as no down was sent for option or shift.
    // Control comes first although it was locked second, and its event still shows command held.
    // The open shift press is forgotten too, which the comparison with a new latch confirms.
    EXPECT_EQ(trace.latch.releaseAll(),
              (Events{up(KeyUsage::leftControl, command), up(KeyUsage::leftCommand, none)}));
    EXPECT_EQ(trace.latch, ModifierLatch{});
    EXPECT_EQ(std::hash<ModifierLatch>{}(trace.latch), std::hash<ModifierLatch>{}(ModifierLatch{}));
}

} // namespace
} // namespace ov::modifier_latch_test
