/*
 * Drives a keyboard and mouse forwarder through fakes and checks who gets local input: the
 * computer, this machine or nobody. A test sets window facts and channel state, feeds events to a
 * fake capture, and reads the result from the presentation, the counted messages, the log lines
 * and the recorded analytics. The forwarder learns of a change by two routes: the test changes the
 * shared window facts and then calls factsChanged, or a channel change waits in the manual main
 * queue until it is pumped. A check made before either step would still see the old state.
 */
#include "application/devices/KeyboardMouseForwarder.h"

#include "application/devices/KeyboardMouseChannels.h"
#include "core/concurrency/MainQueue.h"
#include "core/concurrency/StepExecutor.h"
#include "core/concurrency/VirtualClock.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "ports/testing/FakeDisplayPeerConnection.h"
#include "ports/testing/FakeKeyboardMouseStage.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ov::keyboard_mouse_forwarder_test {
namespace {

using namespace ov::testing;

// The members are initialised in the order they are declared, and the forwarder's initialiser uses
// capture, surfaces, channels, main, clock and log. Those must stay above it. The connection is
// made later, in SetUp, and the forwarder meets it through the channels.
class KeyboardMouseForwarderTest : public ::testing::Test {
protected:
    // Sets each window fact the way forwarding needs it, so that a test has to spoil just the one
    // it is about. What is still lacking afterwards is an attached forwarder and a ready computer.
    void SetUp() override {
        connection = std::make_shared<FakeDisplayPeerConnection>(
            wire.executor(), FakeDisplayPeerConnection::Facts{},
            FakeDisplayPeerConnection::DisplayFacts{true, std::nullopt, std::nullopt});
        // Counts input messages alone; other control messages that pass over the connection leave
        // the counter as it is.
        connection->onSend([this](const wire::ControlMessage& message) {
            if (message.as<wire::KeyboardMouseInput>()) {
                ++messages;
            }
        });
        // The tile is 1000 by 600 and starts at the origin, so the point 500, 300 that most events
        // use is its exact middle.
        surfaces->geometries[studio] = KeyboardMouseTileGeometry{{0, 0, 1000, 600}, {0, 0, 1000, 600}};
        window.isAppActive = true;
        window.computers = {studio};
        window.isFullScreen = true;
        window.isSeparate = true;
        window.computerWindowCount = 1;
    }
    // The first callback returns a copy of the window facts as they are when it is called. A test
    // can therefore change them at any time, but has to call factsChanged for the forwarder to
    // look. The second keeps the presentations in the order they were told.
    void attach() {
        forwarder->attach([this] { return window; },
                          [this](KeyboardMousePresentation presentation) { told.push_back(presentation); });
    }
    // The order matters: the channel is given its connection first, then the ready state is
    // stated, and the pump delivers the change to the forwarder. The null last argument means the
    // session brings no log of its own, so the lines go to the program's log.
    void makeReady() {
        channels->update(studio, connection, false, std::nullopt, nullptr);
        channels->stated(KeyboardMouseStatus::ready, studio);
        main.pump();
    }
    // Returns the capture's answer: true when the event was taken for the computer, false when it
    // is left to this machine.
    bool moveTo(double x, double y) { return capture.feed(LocalInput(LocalInput::Moved{}, x, y)); }
    std::vector<std::string> lines() const { return log->messages(LogCategory::displaySession); }

    StepExecutor wire;
    StepExecutor step;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(step);
    // Work posted here waits for pump, which lets a test look at the forwarder between a channel's
    // change and its arrival.
    ManualMainQueue main;
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
    std::shared_ptr<KeyboardMouseChannels> channels = KeyboardMouseChannels::make(log);
    FakeKeyboardMouseCapture capture;
    std::shared_ptr<FakeStagePointerSurfaces> surfaces = std::make_shared<FakeStagePointerSurfaces>();
    std::vector<AnalyticsEvent> recorded;
    std::shared_ptr<KeyboardMouseForwarder> forwarder = KeyboardMouseForwarder::make(
        capture, surfaces, channels, main, clock, [this](const AnalyticsEvent& event) { recorded.push_back(event); },
        log);
    std::shared_ptr<FakeDisplayPeerConnection> connection;
    InstallationID studio = InstallationID::random();
    KeyboardMouseWindowFacts window;
    std::vector<KeyboardMousePresentation> told;
    int messages = 0;
};

// Leaves out attach on purpose: a ready computer alone must not be enough to start forwarding.
TEST_F(KeyboardMouseForwarderTest, WithoutWindowFactsNothingIsForwardedOrSaid) {
    forwarder->factsChanged();
    EXPECT_EQ(forwarder->presentation(), KeyboardMousePresentation::inactive);
    EXPECT_TRUE(lines().empty());
    makeReady();
    EXPECT_FALSE(moveTo(10, 10));  // no handler yet
    EXPECT_EQ(messages, 0);
}

TEST_F(KeyboardMouseForwarderTest, AReadyComputerInFullScreenTakesInputUntilTheStageLeavesFullScreen) {
    attach();
    // Attaching with good window facts changes nothing yet, because no computer is ready.
    EXPECT_EQ(forwarder->presentation(), KeyboardMousePresentation::inactive);
    makeReady();  // the channel's change reaches the forwarder through the main queue
    EXPECT_EQ(forwarder->presentation(), KeyboardMousePresentation::forwarding);
    // System keys are taken exactly while input is forwarded; the same flag is checked to be off
    // again after the stop below.
    EXPECT_TRUE(capture.takesSystemKeys);
    EXPECT_EQ(lines().back(), "keyboard and mouse: inactive \u2192 forwarding: a ready Computer in the key stage window");

    EXPECT_TRUE(moveTo(500, 300));
    EXPECT_EQ(messages, 1);
    // The echo for this computer appears with forwarded pointer input and has to be gone once
    // forwarding stops.
    EXPECT_TRUE(surfaces->echoes.contains(studio));
    ASSERT_EQ(recorded.size(), 1u);  // the first input over the computer, once
    EXPECT_EQ(std::get<AnalyticsEvent::DisplayKeyboardMouseStarted>(recorded[0].value).outcome,
              DisplayKeyboardMouseOutcome::forwarded);
    // A second move is forwarded like the first but must not record a second start.
    moveTo(510, 300);
    EXPECT_EQ(recorded.size(), 1u);

    window.isFullScreen = false;
    forwarder->factsChanged();
    EXPECT_EQ(forwarder->presentation(), KeyboardMousePresentation::inactive);
    EXPECT_FALSE(capture.takesSystemKeys);
    EXPECT_EQ(lines().back(),
              "keyboard and mouse: forwarding \u2192 inactive: forwarding stopped: the stage is not in full screen");
    EXPECT_FALSE(surfaces->echoes.contains(studio));
    // The starting inactive state is not told, just the two changes. A forwarder that reported its
    // state on attach would put a third entry in front.
    EXPECT_EQ(told, (std::vector<KeyboardMousePresentation>{KeyboardMousePresentation::forwarding,
                                                            KeyboardMousePresentation::inactive}));
}

TEST_F(KeyboardMouseForwarderTest, ControlWithAnArrowReachesTheComputerWithTwoSeparateWindows) {
    // One window more than the fixture's default: the number of computer windows must not make the
    // forwarder keep these keys for switching between them.
    window.computerWindowCount = 2;
    attach();
    makeReady();
    // An assertion that ends the test, since without system keys the checks in the loop would say
    // nothing about the arrows.
    ASSERT_TRUE(capture.takesSystemKeys);
    KeyModifiers control;
    control.insert(KeyModifiers::control);
    // Taken, each key is sent to the computer; kept, it would be left to this machine.
    for (const auto key : {KeyUsage::leftArrow, KeyUsage::rightArrow, KeyUsage::upArrow, KeyUsage::downArrow}) {
        EXPECT_TRUE(capture.feed(LocalInput(LocalInput::KeyDown{key, false}, 500, 300, control)))
            << "Control with arrow 0x" << std::hex << key.rawValue << " was kept from the computer";
        // The release has to be taken as well; otherwise the computer would be left with a key
        // that is held down.
        EXPECT_TRUE(capture.feed(LocalInput(LocalInput::KeyUp{key}, 500, 300, control)));
    }
    // A loose bound: four arrows make eight events, and the test fixes that each is taken, not how
    // many messages carry them.
    EXPECT_GE(messages, 1);
}

TEST_F(KeyboardMouseForwarderTest, AWaitingComputerIsNamedAsTheReasonAndRecordsNothing) {
    attach();
    // The channel is updated but no ready state is stated, so the computer stays in waiting.
    channels->update(studio, connection, false, std::nullopt, nullptr);
    main.pump();
    // The result is not checked here; what counts is that moving over a waiting computer records
    // no start.
    moveTo(500, 300);
    EXPECT_TRUE(recorded.empty());
    window.isAppActive = false;
    forwarder->factsChanged();
    EXPECT_EQ(forwarder->presentation(), KeyboardMousePresentation::inactive);
    EXPECT_TRUE(lines().empty());  // it never left inactive
}

TEST_F(KeyboardMouseForwarderTest, APointerMovedByMotionIsReportedOnceWhenItsTileLeaves) {
    // Has to be set before the computer becomes ready, so that the pointer is already one moved by
    // motion when its tile goes away.
    surfaces->motions[studio] = PointerMotion::moves;
    attach();
    makeReady();
    window.computers = {};
    forwarder->factsChanged();
    // The second call repeats the same facts. A notice tied to the state rather than to the change
    // would be written twice and make the count 2.
    forwarder->factsChanged();
    std::size_t count = 0;
    for (const auto& line : lines()) {
        // The comparison gives a bool, which adds 1 for a matching line and 0 for another.
        count += line.find("no longer moves by motion: its tile closed or left the key window") != std::string::npos;
    }
    EXPECT_EQ(count, 1u);
}

// Why forwarding stopped names the causes that hold, in words, and only those: the stage was full
// screen when the keyboard went to another window, so not being in full screen is no cause.
TEST_F(KeyboardMouseForwarderTest, WhyForwardingStoppedNamesOnlyTheCausesThatHold) {
    struct Case {
        const char* what;
        std::function<void(KeyboardMouseWindowFacts&)> change;
        std::string said;
    };
    // Several rows clear full screen together with another fact and expect that other cause alone.
    // When another program takes the keyboard, two causes hold, and they are joined by a comma in
    // a fixed order: the inactive program first, then the missing stage window.
    const std::vector<Case> cases{
        {"another window took the keyboard",
         [](auto& w) {
             w.computers = {};
             w.isFullScreen = false;
         },
         "no stage window with a picture has the keyboard"},
        {"a small window's click brings its stage in front, which has the keyboard before the program says so",
         [](auto& w) {
             w.computers = {};
             w.keyboardBetweenStages = true;
         },
         "the keyboard passes from one stage window to another"},
        {"another program took the keyboard",
         [](auto& w) {
             w.isAppActive = false;
             w.computers = {};
             w.isFullScreen = false;
         },
         "this program is not the active one, no stage window with a picture has the keyboard"},
        {"the stage left full screen", [](auto& w) { w.isFullScreen = false; }, "the stage is not in full screen"},
        {"the stage became a picture in picture",
         [](auto& w) {
             w.isPictureInPicture = true;
             w.isFullScreen = false;
         },
         "the stage is a picture in picture"},
        {"the log-out question of the system",
         [](auto& w) {
             w.yieldsToPrompt = true;
             w.isFullScreen = false;
         },
         "the stage gives way to a question of the system"},
        {"the quit question", [](auto& w) { w.hasAppWindowInFront = true; }, "a window of this program is in front"},
    };
    attach();
    makeReady();
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        // The facts are copied before the change and put back at the end of the turn, so the rows
        // do not build on each other.
        const auto before = window;
        // Proves that the restored facts brought forwarding back. That return also writes a line
        // of its own, so the last line read below cannot be left over from the previous row.
        ASSERT_EQ(forwarder->presentation(), KeyboardMousePresentation::forwarding);
        test.change(window);
        forwarder->factsChanged();
        EXPECT_EQ(lines().back(), "keyboard and mouse: forwarding \u2192 inactive: forwarding stopped: " + test.said);
        window = before;
        forwarder->factsChanged();
    }
}

// The switch shortcut keeps the keyboard and mouse here, said in words, whatever stage is in front
// afterwards; a click on the picture gives them back to the computer.
TEST_F(KeyboardMouseForwarderTest, TheSwitchShortcutKeepsThemOnThisComputerUntilAClickOnThePicture) {
    attach();
    makeReady();
    const KeyModifiers chord = KeyboardMouseRouter::switchModifiers;
    // Both halves of the shortcut are taken, so neither reaches the program on this machine as an
    // ordinary key.
    EXPECT_TRUE(capture.feed(LocalInput(LocalInput::KeyDown{KeyboardMouseRouter::switchKey, false}, 500, 300, chord)));
    EXPECT_TRUE(capture.feed(LocalInput(LocalInput::KeyUp{KeyboardMouseRouter::switchKey}, 500, 300, chord)));
    EXPECT_EQ(forwarder->presentation(), KeyboardMousePresentation::thisMachine);
    EXPECT_TRUE(forwarder->isOnThisMachine());
    EXPECT_EQ(lines().back(), "keyboard and mouse: forwarding \u2192 on this computer: switched to this computer");

    // Another stage comes in front: nothing forwards, and the keyboard and mouse stay here.
    window.computers = {};
    forwarder->factsChanged();
    EXPECT_EQ(forwarder->presentation(), KeyboardMousePresentation::inactive);
    EXPECT_EQ(lines().back(), "keyboard and mouse: on this computer \u2192 inactive: no computer can take them now: "
                              "no stage window with a picture has the keyboard")
        << "nothing was forwarded that could stop";
    // The choice to stay here is kept apart from the presentation: that is inactive without a
    // stage, yet the choice holds and shows again when the stage returns.
    EXPECT_TRUE(forwarder->isOnThisMachine());
    window.computers = {studio};
    forwarder->factsChanged();
    EXPECT_EQ(forwarder->presentation(), KeyboardMousePresentation::thisMachine);
    const int before = messages;
    // The same arrow that is taken while forwarding is refused here, and the message count
    // confirms that it was not sent either.
    EXPECT_FALSE(capture.feed(LocalInput(LocalInput::KeyDown{KeyUsage::leftArrow, false}, 500, 300)));
    EXPECT_EQ(messages, before) << "a key reached the computer while they were kept here";

    // The click that ends the choice is itself taken, press and release alike, so this machine
    // does not see half of it.
    EXPECT_TRUE(capture.feed(LocalInput(LocalInput::ButtonDown{DesktopPointerButton::left}, 500, 300)));
    EXPECT_TRUE(capture.feed(LocalInput(LocalInput::ButtonUp{DesktopPointerButton::left}, 500, 300)));
    EXPECT_FALSE(forwarder->isOnThisMachine());
    EXPECT_EQ(forwarder->presentation(), KeyboardMousePresentation::forwarding);
}

// What a computer's changes of state make the forwarder write goes through the log its session
// handed in with the channel, which limits that computer's repeats, until its session ends,
// whichever refresh writes it; what this machine's person does (leaving full screen) through the
// program's own.
TEST_F(KeyboardMouseForwarderTest, AComputersStatesInTurnAreWrittenThroughItsOwnLog) {
    auto studioLog = std::make_shared<RecordingLogSink>();
    attach();
    // Same steps as makeReady, but with a log handed in by the session; that log is where the
    // computer's lines must go.
    channels->update(studio, connection, false, std::nullopt, studioLog);
    for (int turn = 0; turn < 3; ++turn) {
        channels->stated(KeyboardMouseStatus::ready, studio);
        main.pump();
        // The stage, told of the computer's new state, may refresh the forwarder before the
        // channels' change reaches it: the line is the computer's all the same.
        channels->stated(KeyboardMouseStatus::turnedOff, studio);
        // Refreshes before the pump, so the forwarder notices the new state ahead of the channel's
        // own notice. The pump afterwards finds nothing new, which keeps it at two lines a turn: 3
        // turns give 6.
        forwarder->factsChanged();
        main.pump();
    }
    const auto studioLines = studioLog->messages(LogCategory::displaySession);
    ASSERT_EQ(studioLines.size(), 6u);
    EXPECT_EQ(studioLines[0], "keyboard and mouse: inactive \u2192 forwarding: a ready Computer in the key stage window");
    EXPECT_EQ(studioLines[1], "keyboard and mouse: forwarding \u2192 inactive: no ready Computer in the key stage window: " +
                                  studio.uuidString() + " has the keyboard and mouse turned off, picture placed");
    // The program's log stays empty through all three turns.
    EXPECT_TRUE(lines().empty());

    // Becoming ready again writes to the computer's log, so the program's log holds just the full
    // screen line that follows.
    channels->stated(KeyboardMouseStatus::ready, studio);
    main.pump();
    window.isFullScreen = false;
    forwarder->factsChanged();
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "keyboard and mouse: forwarding \u2192 inactive: forwarding stopped: the stage is not in full screen"}));

    // While the session runs the channel answers with the session's log; once ended, it falls back
    // to the one the channels were made with.
    EXPECT_EQ(channels->logOf(studio), studioLog);
    channels->ended(studio);
    EXPECT_EQ(channels->logOf(studio), log) << "the session's log was kept past its end";
}

} // namespace
} // namespace ov::keyboard_mouse_forwarder_test
