/*
 * Checks when a display session offers a keyboard and mouse channel for its computer, and how the
 * channel follows what that computer states. Tests start the session and use showPicture to bring
 * a connection as far as its first shown frame. They then read the shared channel book, the number
 * of its change notices and the statuses published to the board. Reading the transcript also
 * empties it, so a bare call to transcript() throws away lines that a later expectation should not
 * see.
 */
#include "SessionTestKit.h"

#include "application/devices/KeyboardMouseChannels.h"

#include <gmock/gmock.h>

namespace ov::testing::display_session_keyboard_mouse_test {
namespace {

using ::testing::ElementsAre;
namespace P = session::PictureReports;

session::SharedFeatures keyboardMouseAgreed() {
    session::SharedFeatures features;
    features.keyboardMouse = true;
    return features;
}

wire::ControlMessage keyboardMouseStateMessage(wire::WireKeyboardMouseState state) {
    return wire::KeyboardMouseState{state};
}

KeyboardMouseSample keyDownSample(std::uint16_t usage) {
    return KeyboardMouseSample{KeyboardMouseEvent::KeyDown{KeyUsage(usage)}, {}, MonotonicInstant()};
}

class DisplaySessionKeyboardMouse : public SessionFixture {
protected:
    DisplaySessionKeyboardMouse() {
        // The book is put into the environment here, before a test body calls startSession, and
        // the observer is in place before anything can be declared, so no change notice is missed.
        environment.keyboardMouse = channels;
        channels->observe([this] { ++observed; });
    }

    // The number n serves both as the connection and as the capture generation, so the first frame
    // reported here belongs to the stream announced just before. The last line drops the greeting
    // and pipeline lines from the transcript.
    void showPicture(std::uint8_t n, session::SharedFeatures features, bool sealed) {
        connect(n, features, sealed);
        deliver(n, streamAnnouncementMessage(n));
        arriveVideo(n);
        pictures->report(P::FirstFrameShown{CaptureGeneration(n), FrameSequenceNumber(0)});
        run();
        transcript();
    }

    std::shared_ptr<KeyboardMouseChannels> channels = KeyboardMouseChannels::make();
    int observed = 0;
};

struct KeyboardMouseRouteCase {
    const char* name;
    bool agreed;
    bool sealed;
    KeyboardMouseStatus expected;
};

class DisplaySessionKeyboardMouseRoute : public DisplaySessionKeyboardMouse,
                                         public ::testing::WithParamInterface<KeyboardMouseRouteCase> {};

TEST_P(DisplaySessionKeyboardMouseRoute, OnlyASealedLiveConnectionThatAgreedGetsAChannel) {
    const auto& c = GetParam();
    startSession();
    showPicture(1, c.agreed ? keyboardMouseAgreed() : session::SharedFeatures{}, c.sealed);
    EXPECT_EQ(channels->status(computer), c.expected);
    // Waiting is reached by one declaration, hence one notice. In the two unavailable cases the
    // book is told nothing, so even a notice without a status change would fail here.
    EXPECT_EQ(observed, c.expected == KeyboardMouseStatus::unavailable ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Connections, DisplaySessionKeyboardMouseRoute,
    ::testing::Values(KeyboardMouseRouteCase{"agreedAndSealed", true, true, KeyboardMouseStatus::waiting},
                      KeyboardMouseRouteCase{"agreedInPlain", true, false, KeyboardMouseStatus::unavailable},
                      KeyboardMouseRouteCase{"sealedNotAgreed", false, true, KeyboardMouseStatus::unavailable}),
    [](const ::testing::TestParamInfo<KeyboardMouseRouteCase>& info) { return std::string(info.param.name); });

TEST_F(DisplaySessionKeyboardMouse, SettlingAgainOnTheSameConnectionLeavesTheChannelAsItWas) {
    startSession();
    showPicture(1, keyboardMouseAgreed(), true);
    EXPECT_EQ(observed, 1) << "the channel was declared once";
    deliver(1, keyboardMouseStateMessage(wire::WireKeyboardMouseState::ready));
    EXPECT_EQ(observed, 2) << "the stated state changed the channel";
    deliver(1, streamAnnouncementMessage(2));  // another input, another settle pass
    yield(SessionInputs::BrightnessChanged{PanelBrightness(500'000)});
    run();
    // One notice for the declaration and one for the ready state make 2. The settle passes after
    // the announcement and the brightness change must add none.
    EXPECT_EQ(observed, 2);
    EXPECT_EQ(channels->status(computer), KeyboardMouseStatus::ready) << "the stated state stays";
}

TEST_F(DisplaySessionKeyboardMouse, TheStatedStateReachesTheBookAndTheStage) {
    startSession();
    connectionsTakeCapsLockKey = true;
    showPicture(1, keyboardMouseAgreed(), true);
    EXPECT_TRUE(channels->takesCapsLockKey(computer));
    EXPECT_EQ(board->statuses.back().keyboardMouse, KeyboardMouseStatus::waiting);

    deliver(1, keyboardMouseStateMessage(wire::WireKeyboardMouseState::ready));
    EXPECT_EQ(channels->status(computer), KeyboardMouseStatus::ready);
    EXPECT_EQ(board->statuses.back().keyboardMouse, KeyboardMouseStatus::ready);
    const auto sample = keyDownSample(0x04);
    // Sending is accepted only while the state is ready: the same sample is refused below once the
    // computer states needsPermission. The message shows in the transcript only after run().
    EXPECT_TRUE(channels->send(std::span(&sample, 1), computer));
    run();
    EXPECT_THAT(transcript(), ElementsAre("C1 > keyboardMouseInput"));

    deliver(1, keyboardMouseStateMessage(wire::WireKeyboardMouseState::needsPermission));
    EXPECT_EQ(board->statuses.back().keyboardMouse, KeyboardMouseStatus::needsPermission);
    EXPECT_FALSE(channels->send(std::span(&sample, 1), computer));
}

TEST_F(DisplaySessionKeyboardMouse, AStateStatedOnAnotherConnectionChangesNothing) {
    startSession();
    showPicture(1, keyboardMouseAgreed(), true);
    connect(2, keyboardMouseAgreed(), true);
    transcript();
    // Counted after connection 2 was greeted, so what its adoption published is left out and the
    // one status below belongs to the delivered message.
    const auto published = board->statuses.size();
    deliver(2, keyboardMouseStateMessage(wire::WireKeyboardMouseState::ready));
    EXPECT_EQ(channels->status(computer), KeyboardMouseStatus::waiting);
    EXPECT_EQ(board->statuses.size(), published + 1) << "only the settle pass after the message published";
}

TEST_F(DisplaySessionKeyboardMouse, TheChannelEndsWithTheSession) {
    startSession();
    showPicture(1, keyboardMouseAgreed(), true);
    // The channel is made ready first, so that unavailable at the end is a real change and not the
    // state of a book that was never told of the computer.
    deliver(1, keyboardMouseStateMessage(wire::WireKeyboardMouseState::ready));
    deliver(1, goodbyeMessage(wire::WireGoodbyeReason::quit));
    EXPECT_EQ(channels->status(computer), KeyboardMouseStatus::unavailable);
}

} // namespace
} // namespace ov::testing::display_session_keyboard_mouse_test
