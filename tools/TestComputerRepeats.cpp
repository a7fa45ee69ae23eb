#include "TestComputerRepeats.h"

#include "ControlTalk.h"

#include "wire/control/CameraMessages.h"
#include "wire/control/ClockProbes.h"
#include "wire/control/CursorMessages.h"
#include "wire/control/DesktopMessages.h"
#include "wire/control/FeatureOffers.h"
#include "wire/control/KeyboardMessages.h"
#include "wire/control/KeyboardMouseMessages.h"
#include "wire/control/MicrophonePermission.h"
#include "wire/control/PowerRequest.h"
#include "wire/control/SessionNotices.h"
#include "wire/control/SessionSettings.h"
#include "wire/control/SoundMessages.h"
#include "wire/control/SpeedTestMessages.h"
#include "wire/control/StagePresentation.h"
#include "wire/control/StreamAnnouncement.h"
#include "wire/control/WakeAddresses.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <thread>

namespace ov::testcomputer {

namespace {

using F = wire::FeatureOffers;

bool even(int index) { return index % 2 == 0; }

wire::ControlMessage speedTestStart(int index) {
    wire::SpeedTestStart start;
    start.test = static_cast<std::uint32_t>(index / 2 + 1);
    start.stream = 1;
    start.bursts = 4;
    start.burstBytes = 65'536;
    start.burstSpacing = 10'000;
    return wire::ControlMessage(start);
}

wire::ControlMessage announcement(wire::WireCodec codec, std::uint32_t width, std::uint32_t height, int generation) {
    wire::StreamAnnouncement stream;
    stream.generation = static_cast<std::uint32_t>(generation);
    stream.codec = codec;
    stream.width = width;
    stream.height = height;
    return wire::ControlMessage(stream);
}

wire::ControlMessage presentation(wire::WireStagePresentation wanted) {
    wire::StagePresentationRequest request;
    request.presentation = wanted;
    return wire::ControlMessage(request);
}

wire::ControlMessage wakeAddresses(int) {
    wire::ComputerWakeAddresses wake;
    wake.wake.addresses = {"02:00:00:00:00:01"};
    wake.wake.wakePort = 9;
    return wire::ControlMessage(wake);
}

/// Wake addresses a display keeps (a wake port it takes): the same ones each time, or a new
/// address each time.
wire::ControlMessage keptWakeAddresses(int) {
    wire::ComputerWakeAddresses wake;
    wake.wake.addresses = {"02:5e:10:20:30:40"};
    wake.wake.wakePort = 50000;
    return wire::ControlMessage(wake);
}

wire::ControlMessage changingWakeAddresses(int index) {
    wire::ComputerWakeAddresses wake;
    wake.wake.addresses = {fmt::format("02:5e:10:{:02x}:{:02x}:{:02x}", (index >> 16) & 0xff, (index >> 8) & 0xff,
                                       index & 0xff)};
    wake.wake.wakePort = 50000;
    return wire::ControlMessage(wake);
}

wire::ControlMessage desktopInput(int index) {
    wire::DesktopInput input;
    input.samples.push_back(wire::WireDesktopSample{wire::WireDesktopSample::Move{index % 7 - 3, 1}});
    return wire::ControlMessage(input);
}

wire::ControlMessage sessionSettings(int index) {
    wire::SessionSettings settings;
    settings.sound = even(index);
    return wire::ControlMessage(settings);
}

wire::ControlMessage keyboardMouse(int index) {
    wire::KeyboardMouseState state;
    state.state = even(index) ? wire::WireKeyboardMouseState::ready : wire::WireKeyboardMouseState::turnedOff;
    return wire::ControlMessage(state);
}

} // namespace

const std::vector<RepeatedMessages>& repeatedMessageTable() {
    using W = wire::ControlMessage;
    static const std::vector<RepeatedMessages> table{
        // The computer's own state, told again and again or changed back and forth.
        {"lock", "its lock state repeated", {}, [](int) { return W(wire::ComputerLockState{true, false}); }},
        {"lock-unlock", "locked and unlocked in turn", {}, [](int i) { return W(wire::ComputerLockState{even(i), false}); }},
        {"sleep", "a sleep notice repeated", {}, [](int) { return W(wire::SleepNotice{}); }},
        {"wake", "a wake notice while awake", {}, [](int) { return W(wire::WakeNotice{}); }},
        {"sleep-wake", "sleep and wake notices in turn", {F::power, F::secureScreen},
         [](int i) { return even(i) ? W(wire::SleepNotice{}) : W(wire::WakeNotice{}); }},
        {"screens-sleep-wake", "its screens asleep and awake in turn", {F::secureScreen},
         [](int i) {
             return even(i) ? W(wire::SleepNotice{wire::WireSleepReason::displaySleep}) : W(wire::WakeNotice{});
         }},
        {"overlay", "the overlay shown and hidden in turn", {}, [](int i) { return W(wire::OverlayState{even(i)}); }},
        {"session-settings", "touch session settings, touch not agreed", {}, sessionSettings},
        {"text-focus", "a text focus, touch not agreed", {}, [](int) { return W(wire::TextFocus{}); }},
        // Pictures that cannot be shown.
        {"stream-hevc", "an HEVC stream, which is not offered", {},
         [](int) { return announcement(wire::WireCodec::hevc, 640, 360, 1); }},
        {"stream-too-large", "a raw picture larger than the panel", {},
         [](int) { return announcement(wire::WireCodec::raw, 16'384, 16'384, 1); }},
        {"stream-generations", "a new generation each time, no frame ever", {},
         [](int i) { return announcement(wire::WireCodec::raw, 640, 360, i + 1); }},
        {"cursor-position", "a pointer position with no picture", {},
         [](int i) {
             return W(wire::CursorPosition{static_cast<std::uint64_t>(i + 1),
                                           wire::CursorPlacement::visible(500'000, 500'000), std::nullopt});
         }},
        {"placement", "picture in picture asked with no picture", {F::pictureInPicture},
         [](int i) {
             return presentation(even(i) ? wire::WireStagePresentation::pictureInPicture
                                         : wire::WireStagePresentation::fullScreen);
         }},
        {"placement-not-agreed", "picture in picture, not agreed", {},
         [](int) { return presentation(wire::WireStagePresentation::pictureInPicture); }},
        // The speed test.
        {"speed-test", "a speed test started again and again", {}, speedTestStart},
        {"speed-test-cancel", "a speed test started and cancelled in turn", {},
         [](int i) { return even(i) ? speedTestStart(i) : W(wire::SpeedTestCancel{static_cast<std::uint32_t>(i / 2 + 1)}); }},
        // What the computer asks of this machine.
        {"brightness", "a brightness out of range", {},
         [](int) { return W(wire::BrightnessRequest{2'000'000}); }},
        {"volume", "a volume out of range", {F::sound}, [](int) { return W(wire::SoundVolumeRequest{2'000'000, false}); }},
        {"microphone", "the microphone asked, not agreed", {},
         [](int) { return W(wire::MicrophonePermissionRequest{}); }},
        {"microphone-in-turn", "the microphone asked and given back in turn", {F::microphone},
         [](int i) {
             return even(i) ? W(wire::MicrophonePermissionRequest{}) : W(wire::MicrophonePermissionWithdrawal{});
         }},
        {"camera", "the camera asked, not agreed", {}, [](int) { return W(wire::CameraPermissionRequest{}); }},
        {"camera-in-turn", "the camera asked and given back in turn", {F::camera},
         [](int i) { return even(i) ? W(wire::CameraPermissionRequest{}) : W(wire::CameraPermissionWithdrawal{}); }},
        {"camera-format", "a camera format with no camera granted", {F::camera},
         [](int) { return W(wire::CameraFormatRequest{wire::WireCameraFormat{640, 480, 30}}); }},
        {"camera-picture", "a camera picture with no camera granted", {F::camera},
         [](int) { return W(wire::CameraPictureRequest{}); }},
        {"power", "a sleep request with no picture", {F::power},
         [](int) { return W(wire::PowerRequest{wire::WirePowerCause::sleep}); }},
        {"power-not-agreed", "a sleep request, power not agreed", {},
         [](int) { return W(wire::PowerRequest{wire::WirePowerCause::sleep}); }},
        {"wake-addresses", "wake addresses (kept only when sealed, after a lasting picture)", {F::computerWake},
         wakeAddresses},
        {"wake-addresses-kept", "the wake addresses the display keeps, the same each time", {F::computerWake},
         keptWakeAddresses},
        {"wake-addresses-changing", "wake addresses the display keeps, a new one each time", {F::computerWake},
         changingWakeAddresses},
        {"app-close-not-agreed", "closing the program, not agreed", {}, [](int) { return W(wire::AppCloseRequest{}); }},
        // Desktop control and this machine's keyboard and mouse.
        {"desktop-control", "desktop control asked again and again", {F::desktopControl},
         [](int) { return W(wire::DesktopControlRequest{true}); }},
        {"desktop-control-in-turn", "desktop control asked and given up in turn", {F::desktopControl},
         [](int i) { return W(wire::DesktopControlRequest{even(i)}); }},
        {"desktop-input", "desktop input with no control", {F::desktopControl}, desktopInput},
        {"keyboard-mouse", "keyboard-and-mouse states in turn", {F::keyboardMouse}, keyboardMouse},
        // Answers nobody asked for.
        {"time-reply", "a clock answer nobody asked for", {},
         [](int i) { return W(wire::TimeReply{static_cast<std::uint32_t>(i + 1), 1, 2, 3}); }},
    };
    return table;
}

const RepeatedMessages* repeatedMessages(std::string_view name) {
    for (const auto& row : repeatedMessageTable()) {
        if (row.name == name) {
            return &row;
        }
    }
    return nullptr;
}

int sendRepeats(const RepeatPlan& plan, ControlTalk& talk) {
    using Clock = std::chrono::steady_clock;
    const auto* row = plan.name ? repeatedMessages(*plan.name) : nullptr;
    if (!row) {
        return 2;
    }
    const auto started = Clock::now();
    const auto until = plan.seconds ? started + std::chrono::seconds(*plan.seconds) : Clock::time_point::max();
    const auto elapsed = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
    };
    std::map<std::string, std::int64_t> answers;
    const auto readAnswers = [&](Clock::time_point until) {
        // Read as they come, so that the display's sending never waits on this computer.
        while (const auto message = talk.next(until)) {
            ++answers[std::string(wire::toToken(message->message.kind()))];
        }
    };
    const auto printAnswers = [&] {
        fmt::print("; answers:");
        for (const auto& [kind, count] : answers) {
            fmt::print(" {} {}", kind, count);
        }
        fmt::print("\n");
    };
    fmt::print("repeating {} ({})\n", row->name, row->state);
    std::fflush(stdout);
    int sent = 0;
    try {
        while (plan.seconds ? Clock::now() < until : sent < plan.count) {
            talk.connection().sendControl(row->message(sent));
            ++sent;
            readAnswers(Clock::now());
            if (sent % 64 == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        const auto took = elapsed();
        readAnswers(Clock::now() + std::chrono::milliseconds(500));
        fmt::print("repeated {} {} times in {} ms; the display kept the connection", row->name, sent, took);
    } catch (const computer::TestComputerConnection::Failure& failure) {
        fmt::print("repeated {} {} times; the display ended the connection after {} ms: {}", row->name, sent, elapsed(),
                   failure.what());
    }
    printAnswers();
    std::fflush(stdout);
    return 0;
}

} // namespace ov::testcomputer
