#include "TestComputerMessages.h"

#include "ControlTalk.h"

#include "wire/control/ControlMessage.h"
#include "wire/control/CursorMessages.h"
#include "wire/control/DesktopMessages.h"
#include "wire/control/SessionNotices.h"
#include "wire/control/WakeAddresses.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <map>
#include <cstdio>
#include <chrono>
#include <string_view>
#include <thread>

namespace ov::testcomputer {

namespace {

void appendBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

/// The CRC-32 of PNG chunks (and of zip and gzip): reflected polynomial 0xEDB88320.
std::uint32_t crc32(const std::uint8_t* data, std::size_t length) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t at = 0; at < length; ++at) {
        crc ^= data[at];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return crc ^ 0xFFFFFFFFu;
}

/// A chunk: its length, type and data, then the CRC of type and data.
void appendChunk(std::vector<std::uint8_t>& out, std::string_view type, const std::vector<std::uint8_t>& data) {
    appendBigEndian(out, static_cast<std::uint32_t>(data.size()));
    const auto start = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    appendBigEndian(out, crc32(out.data() + start, out.size() - start));
}

/// `raw` as a zlib stream of stored deflate blocks (at most 65,535 bytes each) and its Adler-32.
std::vector<std::uint8_t> storedZlib(const std::vector<std::uint8_t>& raw) {
    std::vector<std::uint8_t> out{0x78, 0x01};
    std::size_t at = 0;
    do {
        const std::size_t length = std::min<std::size_t>(raw.size() - at, 65'535);
        const bool last = at + length == raw.size();
        out.push_back(last ? 1 : 0);
        out.push_back(static_cast<std::uint8_t>(length));
        out.push_back(static_cast<std::uint8_t>(length >> 8));
        out.push_back(static_cast<std::uint8_t>(~length));
        out.push_back(static_cast<std::uint8_t>(~length >> 8));
        out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                   raw.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
    } while (at < raw.size());
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (const auto byte : raw) {
        a = (a + byte) % 65'521;
        b = (b + a) % 65'521;
    }
    appendBigEndian(out, (b << 16) | a);
    return out;
}

std::uint64_t sampledNow() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

std::string placementName(wire::WireStagePresentation placement) {
    return std::string(wire::toToken(placement));
}

} // namespace

int ComputerMessagesPlan::placementFrame(int rate, int frames) noexcept {
    return std::max(0, std::min(2 * rate, frames - 1));
}

std::vector<std::uint8_t> pointerPNG() {
    constexpr std::uint32_t side = pointerPixels;
    constexpr std::uint32_t border = 2;
    // Colour type 6 (RGBA), 8 bits a channel; each row behind filter type 0 (none).
    std::vector<std::uint8_t> raw;
    raw.reserve(side * (1 + side * 4));
    for (std::uint32_t row = 0; row < side; ++row) {
        raw.push_back(0);
        for (std::uint32_t column = 0; column < side; ++column) {
            const bool edge = row < border || column < border || row >= side - border || column >= side - border;
            const std::array<std::uint8_t, 4> pixel =
                edge ? std::array<std::uint8_t, 4>{0, 0, 0, 255} : std::array<std::uint8_t, 4>{255, 0, 255, 255};
            raw.insert(raw.end(), pixel.begin(), pixel.end());
        }
    }
    std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<std::uint8_t> header;
    appendBigEndian(header, side);
    appendBigEndian(header, side);
    header.insert(header.end(), {8, 6, 0, 0, 0}); // depth, colour type, compression, filter, interlace
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", storedZlib(raw));
    appendChunk(png, "IEND", {});
    return png;
}

std::pair<std::uint32_t, std::uint32_t> pathPosition(int index) noexcept {
    return {static_cast<std::uint32_t>(index % 100) * 10'000, 500'000};
}

void ComputerMessages::afterGreeting(bool picturesFollow) {
    auto& connection = control_.connection();
    if (plan_.showsOverlay) {
        connection.sendControl(wire::ControlMessage(wire::OverlayState{true}));
        fmt::print("asked for the statistics overlay\n");
    }
    if (!plan_.wakeAddresses.empty()) {
        wire::ComputerWakeAddresses addresses;
        addresses.wake.addresses = plan_.wakeAddresses;
        addresses.wake.wakePort = plan_.wakePort;
        connection.sendControl(wire::ControlMessage(addresses));
        fmt::print("stated {} wake address(es), wake port {}\n", plan_.wakeAddresses.size(),
                   plan_.wakePort ? std::to_string(*plan_.wakePort) : std::string("none"));
    }
    if (plan_.placement && !picturesFollow) {
        wire::StagePresentationRequest request;
        request.presentation = *plan_.placement;
        connection.sendControl(wire::ControlMessage(request));
        fmt::print("asked for the placement {}\n", placementName(*plan_.placement));
    }
}

void ComputerMessages::afterFrame(int index, int frames) {
    auto& connection = control_.connection();
    if (plan_.pointer && index == 0) {
        wire::CursorShape shape;
        shape.image = pointerPNG();
        shape.pixelWidth = pointerPixels;
        shape.pixelHeight = pointerPixels;
        shape.widthMillionths = pointerWidthMillionths;
        // Square on the display: as many of the picture's height as its width is of the width.
        const auto height = static_cast<std::uint64_t>(pointerWidthMillionths) * width_ / std::max<std::uint32_t>(height_, 1);
        shape.heightMillionths = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(height, 1, wire::CursorShape::unit));
        shape.hotspotXMillionths = 0;
        shape.hotspotYMillionths = 0;
        connection.sendControl(wire::ControlMessage(shape));
        fmt::print("sent the pointer's shape\n");
    }
    if (plan_.pointer && !pointerHidden_) {
        const int hidesAfter = plan_.pointer->hideAfter ? std::min(*plan_.pointer->hideAfter, frames) : frames;
        if (index + 1 >= hidesAfter) {
            hidePointer(index + 1);
        } else {
            const auto [x, y] = plan_.pointer->at ? *plan_.pointer->at : pathPosition(index);
            wire::CursorPosition position;
            position.sequence = ++pointerSequence_;
            position.placement = wire::CursorPlacement::visible(x, y);
            position.sampled = sampledNow();
            connection.sendControl(wire::ControlMessage(position));
            if (index == 0) {
                fmt::print("placed the pointer at {:.6f} {:.6f}\n", x / 1e6, y / 1e6);
            }
        }
    }
    if (plan_.placement && index == ComputerMessagesPlan::placementFrame(rate_, frames)) {
        wire::StagePresentationRequest request;
        request.presentation = *plan_.placement;
        connection.sendControl(wire::ControlMessage(request));
        fmt::print("asked for the placement {} after {} frames\n", placementName(*plan_.placement), index + 1);
    }
    if (plan_.controlsDesktop && index == ComputerMessagesPlan::placementFrame(rate_, frames)) {
        controlDesktop();
    }
}

void ComputerMessages::controlDesktop() {
    using Clock = std::chrono::steady_clock;
    if (plan_.desktopAskDelayMilliseconds > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(plan_.desktopAskDelayMilliseconds));
    }
    if (plan_.desktopFloodSeconds) {
        floodAsks(*plan_.desktopFloodSeconds);
        return;
    }
    control_.connection().sendControl(wire::ControlMessage(wire::DesktopControlRequest{true}));
    fmt::print("asked to control the display's desktop\n");
    std::fflush(stdout);
    const auto asked = Clock::now();
    if (plan_.desktopWithdrawMilliseconds) {
        printStates(asked, asked + std::chrono::milliseconds(*plan_.desktopWithdrawMilliseconds), "");
        control_.connection().sendControl(wire::ControlMessage(wire::DesktopControlRequest{false}));
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked).count();
        fmt::print("asked to stop controlling the display's desktop after {} ms\n", waited);
        std::fflush(stdout);
        printStates(asked, Clock::now() + std::chrono::seconds(1), "");
        return;
    }
    const auto until = asked + std::chrono::seconds(plan_.desktopRepeatSeconds.value_or(5));
    while (const auto message = control_.next(until)) {
        const auto* state = message->message.as<wire::DesktopControlState>();
        if (state == nullptr) {
            continue;
        }
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked).count();
        fmt::print("desktop control {}{} after {} ms\n", wire::toToken(state->state),
                   state->ended ? " (" + std::string(wire::toToken(*state->ended)) + ")" : std::string(), waited);
        if (state->state == wire::WireDesktopControlState::needsPermission) {
            continue;
        }
        if (state->state == wire::WireDesktopControlState::active && plan_.desktopBurstPairs) {
            sendBurst(*plan_.desktopBurstPairs);
            return;
        }
        if (state->state == wire::WireDesktopControlState::active && !plan_.desktopKeys.empty()) {
            wire::DesktopInput input;
            for (const auto& key : plan_.desktopKeys) {
                input.samples.push_back(wire::WireDesktopSample{wire::WireDesktopSample::KeyDown{key.usage, key.modifiers}});
                input.samples.push_back(wire::WireDesktopSample{wire::WireDesktopSample::KeyUp{key.usage, key.modifiers}});
            }
            control_.connection().sendControl(wire::ControlMessage(input));
            fmt::print("typed {} key(s) on the display's desktop\n", plan_.desktopKeys.size());
            if (plan_.desktopRepeatSeconds) {
                keepTyping(input, *plan_.desktopRepeatSeconds);
            }
        }
        return;
    }
    fmt::print("no settled desktop control state within 5 s\n");
}

void ComputerMessages::printStates(std::chrono::steady_clock::time_point asked,
                                   std::chrono::steady_clock::time_point until, const char* what) {
    using Clock = std::chrono::steady_clock;
    while (const auto message = control_.next(until)) {
        const auto* state = message->message.as<wire::DesktopControlState>();
        if (state == nullptr) {
            continue;
        }
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked).count();
        fmt::print("desktop control {}{}{} after {} ms\n", wire::toToken(state->state),
                   state->ended ? " (" + std::string(wire::toToken(*state->ended)) + ")" : std::string(), what,
                   waited);
        std::fflush(stdout);
    }
}

void ComputerMessages::floodAsks(int seconds) {
    using Clock = std::chrono::steady_clock;
    const auto started = Clock::now();
    const auto until = started + std::chrono::seconds(seconds);
    std::int64_t pairs = 0;
    std::map<std::string, std::int64_t> answers;
    const auto readAnswers = [&](Clock::time_point until) {
        // Read as they come, so the display's sending never waits; counted by state.
        while (const auto message = control_.next(until)) {
            if (const auto* state = message->message.as<wire::DesktopControlState>()) {
                ++answers[std::string(wire::toToken(state->state))];
            }
        }
    };
    fmt::print("asking and asking to stop back to back for {} s\n", seconds);
    std::fflush(stdout);
    while (Clock::now() < until) {
        control_.connection().sendControl(wire::ControlMessage(wire::DesktopControlRequest{true}));
        control_.connection().sendControl(wire::ControlMessage(wire::DesktopControlRequest{false}));
        ++pairs;
        readAnswers(Clock::now());
        // A breath every 64 pairs, so that the flood lasts: a display closes a connection whose
        // messages wait faster than it takes them in.
        if (pairs % 64 == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
    readAnswers(Clock::now() + std::chrono::seconds(1));
    fmt::print("asked and asked to stop {} times in {} ms; answers:", pairs, took);
    for (const auto& [state, count] : answers) {
        fmt::print(" {} {}", state, count);
    }
    fmt::print("\n");
    std::fflush(stdout);
}

void ComputerMessages::sendBurst(int pairs) {
    using Clock = std::chrono::steady_clock;
    using Sample = wire::WireDesktopSample;
    constexpr wire::WireMouseButton buttons[] = {wire::WireMouseButton::left, wire::WireMouseButton::right,
                                                 wire::WireMouseButton::middle};
    const auto started = Clock::now();
    for (int i = 0; i < pairs; ++i) {
        wire::DesktopInput input;
        if (i % 4 == 3) {
            const auto button = buttons[(i / 4) % std::size(buttons)];
            input.samples = {Sample{Sample::Down{button}}, Sample{Sample::Up{button}}};
        } else {
            const auto usage = static_cast<std::uint16_t>(0x04 + i % 26);
            input.samples = {Sample{Sample::KeyDown{usage, {}}}, Sample{Sample::KeyUp{usage, {}}}};
        }
        control_.connection().sendControl(wire::ControlMessage(input));
        // A breath every 128 messages, so that the burst outruns the desktop rather than the
        // display's reading of its connection (which closes a connection sending faster than that).
        if (i % 128 == 127) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
    fmt::print("sent {} presses and releases back to back in {} ms; keeping control for 5 s\n", pairs, took);
    std::fflush(stdout);
    printStates(started, Clock::now() + std::chrono::seconds(5), " after the burst");
}

void ComputerMessages::keepTyping(const wire::DesktopInput& input, int seconds) {
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + std::chrono::seconds(seconds);
    auto typed = Clock::now();
    int times = 1;
    while (Clock::now() < until) {
        const auto next = std::min(typed + std::chrono::milliseconds(250), until);
        while (const auto message = control_.next(next)) {
            const auto* state = message->message.as<wire::DesktopControlState>();
            if (state == nullptr) {
                continue;
            }
            const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - typed).count();
            fmt::print("desktop control {}{} while typing, {} ms after the last keys (typed {} times)\n",
                       wire::toToken(state->state),
                       state->ended ? " (" + std::string(wire::toToken(*state->ended)) + ")" : std::string(), since,
                       times);
            if (state->state != wire::WireDesktopControlState::active) {
                // Typed on for a second more: what the display does with input it no longer takes.
                const auto after = Clock::now() + std::chrono::seconds(1);
                int more = 0;
                for (; Clock::now() < after; ++more) {
                    control_.connection().sendControl(wire::ControlMessage(input));
                    std::this_thread::sleep_for(std::chrono::milliseconds(250));
                }
                fmt::print("typed the keys {} more times in the second after control ended\n", more);
                return;
            }
        }
        if (Clock::now() >= until) {
            break;
        }
        control_.connection().sendControl(wire::ControlMessage(input));
        typed = Clock::now();
        ++times;
    }
    fmt::print("typed the keys {} times; control still active\n", times);
}

void ComputerMessages::hidePointer(int frames) {
    wire::CursorPosition position;
    position.sequence = ++pointerSequence_;
    position.placement = wire::CursorPlacement::hidden();
    position.sampled = sampledNow();
    control_.connection().sendControl(wire::ControlMessage(position));
    pointerHidden_ = true;
    fmt::print("hid the pointer after {} frames\n", frames);
}

} // namespace ov::testcomputer
