/*
 * Covers three small pieces of input state: which displays may send input on which screen, how a
 * pen stroke keeps its posting mode, and how text is cut into runs for posting. The gate test is
 * one long script in which each step depends on the earlier ones, because clearances, the live
 * picture and the current screen are kept between calls. The latch test works the same way on a
 * smaller scale. The screen and text tests are stateless tables.
 */
#include "computer/core/input/PencilModeLatch.h"
#include "computer/core/input/PostedTextRuns.h"
#include "computer/core/input/SecureInputGate.h"

#include <gtest/gtest.h>

namespace ov::secure_input_gate_test {
namespace {

// Only the first character varies, so 'A' and 'B' give two IDs that differ in one digit. The
// parsed result is dereferenced unchecked, so the character must be a hexadecimal digit.
InstallationID gateDisplay(char first) {
    std::string text = "00000000-0000-0000-0000-0000000000D1";
    text[0] = first;
    return *InstallationID::fromString(text);
}

TEST(SecureInputGateTest, ScreenFromTheSession) {
    // For a person's session, being off the console decides before the lock does: locked but off
    // console is still elsewhere. The login window counts as secure whether or not it is on the
    // console.
    const struct {
        SessionContext context;
        bool onConsole, locked;
        InputScreen expected;
    } rows[]{{SessionContext::person, true, false, InputScreen::desktop},
             {SessionContext::person, true, true, InputScreen::secure},
             {SessionContext::person, false, true, InputScreen::elsewhere},
             {SessionContext::person, false, false, InputScreen::elsewhere},
             {SessionContext::loginWindow, false, false, InputScreen::secure},
             {SessionContext::loginWindow, true, false, InputScreen::secure}};
    for (const auto& row : rows) {
        EXPECT_EQ(inputScreen(row.context, row.onConsole, row.locked), row.expected);
    }
}

TEST(SecureInputGateTest, SecureScreensAdmitClearedDisplaysWhileTheirPictureIsLive) {
    const InstallationID a = gateDisplay('A');
    const InstallationID b = gateDisplay('B');
    SecureInputGate gate(InputScreen::secure);
    // Clearing a display does not admit it yet, since a secure screen also needs its picture to be
    // live. In this script clear and securePictureChanged return true only when they take away
    // something that was there, so granting gives false.
    EXPECT_FALSE(gate.clear(a, true));
    EXPECT_FALSE(gate.admits(a));
    EXPECT_FALSE(gate.securePictureChanged(true));
    EXPECT_TRUE(gate.admits(a));
    EXPECT_FALSE(gate.admits(b));

    // Moving to the screen already shown is no edge and must leave the live picture alone.
    EXPECT_EQ(gate.move(InputScreen::secure), ScreenEdge::none);
    EXPECT_TRUE(gate.isSecurePictureLive());
    // Both entering and leaving the secure screen report lock. On the desktop no clearance is
    // needed, so b is admitted as well.
    EXPECT_EQ(gate.move(InputScreen::desktop), ScreenEdge::lock);
    EXPECT_TRUE(gate.admits(b));
    // Elsewhere admits nobody, not even the cleared display.
    EXPECT_EQ(gate.move(InputScreen::elsewhere), ScreenEdge::switched);
    EXPECT_FALSE(gate.admits(a));
    EXPECT_EQ(gate.move(InputScreen::secure), ScreenEdge::lock);
    EXPECT_FALSE(gate.admits(a)); // needs the live picture again
    gate.securePictureChanged(true);
    EXPECT_TRUE(gate.admits(a)); // the clearance remained
    EXPECT_TRUE(gate.securePictureChanged(false));
    EXPECT_FALSE(gate.securePictureChanged(false));

    // The clearance is withdrawn once. Repeating it, or withdrawing one that b never had, reports
    // no change.
    EXPECT_TRUE(gate.clear(a, false));
    EXPECT_FALSE(gate.clear(a, false));
    EXPECT_FALSE(gate.clear(b, false));
}

TEST(PencilModeLatchTest, LatchesFromDownToTheEndOfTheStroke) {
    PencilModeLatch latch;
    EXPECT_EQ(latch.posting(PenPhase::down), PenPosting::full);
    EXPECT_EQ(latch.stroke(), PenPosting::full);
    EXPECT_EQ(latch.posting(PenPhase::move), PenPosting::full);
    EXPECT_EQ(latch.stroke(), PenPosting::full);
    // The end of the stroke still gets the stroke's mode, and only after that is the latch empty.
    EXPECT_EQ(latch.posting(PenPhase::up), PenPosting::full);
    EXPECT_EQ(latch.stroke(), std::nullopt);
    EXPECT_EQ(latch.posting(PenPhase::hover), PenPosting::full);
    for (const auto end : {PenPhase::cancel, PenPhase::leave}) {
        latch.posting(PenPhase::down);
        // An enter in the middle of a stroke must not end it. Only the phase in the loop variable
        // does.
        latch.posting(PenPhase::enter);
        EXPECT_TRUE(latch.stroke());
        latch.posting(end);
        EXPECT_EQ(latch.stroke(), std::nullopt);
    }
}

TEST(PostedTextRunsTest, RunsKeepCharactersWhole) {
    const std::string family = "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7\xe2\x80\x8d"
                               "\xf0\x9f\x91\xa6"; // 11 UTF-16 units
    std::string marked = "e"; // one character of 25 units
    for (int mark = 0; mark < 24; ++mark) {
        marked += "\xcc\x81";
    }
    // The limit of 20 cannot hold the 25-unit character, so it has to be cut: "ab", the letter and
    // 17 marks fill 2 + 1 + 17 = 20 units, and the other 7 of the 24 marks form the next run.
    std::string markedHead = "e";
    for (int mark = 0; mark < 17; ++mark) {
        markedHead += "\xcc\x81";
    }
    // Where a character fits in a run of its own, it moves there whole: 15 + 11 units would exceed
    // 20, so the family starts the second run. A two-unit emoji stays whole even with a limit of
    // 1, and an invalid byte becomes the replacement character. The literals are split before "b"
    // because it is a hexadecimal digit and would otherwise extend the escape.
    const struct {
        std::string text;
        std::size_t limit;
        std::vector<std::string> runs;
    } rows[]{
        {std::string(45, 'a'), 20, {std::string(20, 'a'), std::string(20, 'a'), std::string(5, 'a')}},
        {"", 20, {}},
        {std::string(15, 'a') + family, 20, {std::string(15, 'a'), family}},
        {"ab" + marked, 20, {"ab" + markedHead, std::string("\xcc\x81\xcc\x81\xcc\x81\xcc\x81\xcc\x81\xcc\x81\xcc\x81")}},
        {"a\xf0\x9f\x98\x80" "b", 1, {"a", "\xf0\x9f\x98\x80", "b"}},
        {"a\xff" "b", 20, {"a\xef\xbf\xbd" "b"}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(PostedTextRuns::split(row.text, row.limit), row.runs) << row.text;
    }
}

} // namespace
} // namespace ov::secure_input_gate_test
