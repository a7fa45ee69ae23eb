// orvane-test-computer: plays a computer against a display over TCP. It connects, sends the
// connection preamble (plain, or a session offer with its own X25519 key), completes the
// handshake, sends one control message and prints what the display sends back. With --files it
// then opens a sealed files connection of the session under a fresh computer key (printed, so that
// the display can be told to admit it), asks for the access state and prints the files messages
// that come back. With --sound, --microphone or --camera it opens that connection of the session
// (joined when the session seals its data) and sends N sound packets, or prints the N microphone
// packets or camera frames it receives. With --browse it first finds the display on the local
// network: it browses for the service type through the Avahi daemon, resolves the first instance
// (the one named NAME with --name) and connects to it. With --raw N it announces a raw stream and
// sends N frames of a moving test pattern on video stream 0 (--layout nv12 or bgra, --size WxH,
// --rate FPS); with --h264 FILE it announces an H.264 stream of --size and sends the file's access
// units, parameter sets and access unit in the wire's two sections, at --rate. With --greet it
// greets the display as a computer of a fresh installation right after opening the session (as a
// real computer does, so the display routes it to a session) and waits for the display's full
// greeting before going on (--count then counts the messages after it); with --until-goodbye it reads the
// display's control messages at the end until the display says goodbye, and prints the reason.
// With --tiles N (after --greet, with --h264) it waits for the display's BC7 offer, decides with
// the tile layer policy how the stream uses tiles, announces the stream with its tile block and,
// after the H.264 pictures, sends N tile updates of a test picture at --rate: four coloured
// quadrants (red top left, green top right, blue bottom right, yellow bottom left) with a white
// square moving along the top, BC7 blocks in one LZ4 band; each update asks for a receipt and at
// most two go unanswered at a time.
// With --speed-test N (after --greet) it starts a speed test of N bursts of --burst-bytes bytes on
// video stream 1, sends the bursts, prints the display's report (outcome and each burst's arrival
// times), and then prints each statistics report the display sends while it waits for the goodbye.
// With --print-input SECONDS (after --greet) it offers to take the display's keyboard and mouse,
// states that it is ready to, and after any pictures prints each keyboard-and-mouse sample the
// display sent ("input keyDown 0x04 [control]", "input point 0.500000 0.250000 []", ...), reading
// until SECONDS pass without a message; the display forwards only over a sealed connection.
// With --idle SECONDS (after --greet) it stays greeted without a stream, a health beat a second, for
// SECONDS before going on. With --sleep-notice (after --greet) it ends by saying that the computer
// goes to sleep and closing the connection, as a computer that sleeps and leaves does.
// The sound packets carry 10 ms each of a 1 kHz tone at half of full scale (16-bit stereo at
// 48 kHz), sent at the pace they would be captured, and half a second of packets flagged silent
// follows them; while they go out the computer answers the display's clock probes. With --greet
// the computer names sound among its features, so the display plays them; with --greet and
// --microphone it names the microphone too.
//
//   orvane-test-computer HOST PORT [OPTIONS]
//   orvane-test-computer --browse TYPE [--name NAME] [--wait SECONDS] [OPTIONS]
//   OPTIONS: [--sealed] [--control-only] [--version N] [--count N] [--files] [--greet]
//            [--until-goodbye] [--sound N] [--microphone N] [--camera N]
//            [--raw N | --h264 FILE] [--layout nv12|bgra] [--size WxH] [--rate FPS]
//            [--speed-test N] [--burst-bytes B] [--tiles N] [--print-input SECONDS]
//            [--idle SECONDS] [--sleep-notice]

#include "application/handshake/WireMapping.h"
#include "blockvideo/bc7/BC7Mode6Encoder.h"
#include "blockvideo/probe/TileUpdateWriter.h"
#include "core/blockvideo/TileLayerPolicy.h"
#include "core/logging/LogSink.h"
#include "discovery/AvahiDNSServiceDaemon.h"
#include "discovery/ServiceInstanceFinder.h"
#include "platform/clock/UptimeClock.h"
#include "transport/computer/TestComputer.h"
#include "transport/identity/SigningIdentitySeedFactory.h"
#include "transport/sealing/SealingFailure.h"
#include "video/compressed/AnnexB.h"
#include "video/raw/RawPictureDescription.h"
#include "wire/control/ClockProbes.h"
#include "wire/control/FeatureOffers.h"
#include "wire/control/Greetings.h"
#include "wire/control/HealthBeat.h"
#include "wire/control/KeyboardMouseMessages.h"
#include "wire/control/SessionNotices.h"
#include "wire/control/SpeedTestMessages.h"
#include "wire/control/StreamAnnouncement.h"
#include "wire/media/CameraFrame.h"

#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <thread>
#include <memory>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace {

int usage() {
    std::cerr << "usage: orvane-test-computer HOST PORT [OPTIONS]\n"
                 "       orvane-test-computer --browse TYPE [--name NAME] [--wait SECONDS] [OPTIONS]\n"
                 "OPTIONS: [--sealed] [--control-only] [--version N] [--count N] [--files] [--greet]\n"
                 "         [--until-goodbye] [--sound N] [--microphone N] [--camera N]\n"
                 "         [--raw N | --h264 FILE] [--layout nv12|bgra] [--size WxH] [--rate FPS]\n"
                 "         [--speed-test N] [--burst-bytes B] [--tiles N] [--print-input SECONDS]\n"
                 "         [--idle SECONDS] [--sleep-notice]\n";
    return 2;
}

/// Discovery's lines on standard error, so that a failed search says why.
class StandardErrorLog final : public ov::LogSink {
public:
    void record(ov::LogEntry entry) override {
        if (entry.level >= ov::LogLevel::info) {
            fmt::print(stderr, "[{}] {}\n", ov::toToken(entry.category), entry.message);
        }
    }
};

/// The test computer's sound: a 1 kHz tone, loud enough to hear and to measure on the display's
/// output, in the wire's 16-bit stereo form.
struct ToneSound {
    static constexpr std::uint32_t rate = 48'000;
    static constexpr std::uint32_t packetFrames = 480;
    static constexpr double frequency = 1'000;
    static constexpr double amplitude = 0.5;

    /// Quiet after the tone: a computer whose sound goes quiet goes on sending packets flagged
    /// silent rather than closing its sound connection, so the display plays out what it holds.
    static constexpr int quietPackets = 50;

    /// Sends `packets` packets of 10 ms, then `quietPackets` silent ones, each when its first frame
    /// would have been captured, with that instant (this machine's monotonic clock) as its capture time.
    static void send(ov::computer::TestComputerConnection& connection, int packets) {
        std::vector<std::uint8_t> samples(std::size_t{packetFrames} * 2 * 2);
        const auto start = std::chrono::steady_clock::now();
        for (int index = 0; index < packets + quietPackets; ++index) {
            const bool quiet = index >= packets;
            const std::uint64_t firstFrame = static_cast<std::uint64_t>(index) * packetFrames;
            for (std::uint32_t frame = 0; frame < packetFrames; ++frame) {
                const double phase =
                    2 * std::numbers::pi * frequency * static_cast<double>((firstFrame + frame) % rate) / rate;
                const auto value = static_cast<std::int16_t>(std::lround(amplitude * 32767 * std::sin(phase)));
                const auto bits = static_cast<std::uint16_t>(value);
                for (std::size_t channel = 0; channel < 2; ++channel) {
                    const std::size_t at = (std::size_t{frame} * 2 + channel) * 2;
                    samples[at] = static_cast<std::uint8_t>(bits & 0xFF);
                    samples[at + 1] = static_cast<std::uint8_t>(bits >> 8);
                }
            }
            const auto captured = start + std::chrono::microseconds(std::int64_t{index} * 10'000);
            std::this_thread::sleep_until(captured);
            ov::wire::SoundPacketHeader header;
            header.format = ov::wire::WireSampleFormat::signed16LittleEndian;
            header.channels = 2;
            header.sampleRate = rate;
            header.frameCount = packetFrames;
            header.sequence = static_cast<std::uint32_t>(index);
            header.firstFrameIndex = firstFrame;
            header.captureTime = static_cast<std::uint64_t>(
                std::chrono::duration_cast<std::chrono::nanoseconds>(captured.time_since_epoch()).count());
            if (quiet) {
                header.flags = ov::wire::SoundPacketFlags::silence();
            }
            if (!connection.sendSound(header, quiet ? std::span<const std::uint8_t>{} : std::span<const std::uint8_t>(samples))) {
                throw std::runtime_error("the tone's sound packet " + std::to_string(index) + " is not a valid packet");
            }
        }
    }
};

/// What a video stream of the test computer sends.
struct VideoPlan {
    int rawFrames = 0;
    /// Tile updates after the pictures, with the tile block they were announced with.
    int tileUpdates = 0;
    std::optional<ov::wire::WireTileBlock> tiles;
    std::optional<std::string> h264File;
    ov::PixelLayout layout = ov::PixelLayout::nv12VideoRange;
    std::uint32_t width = 1280;
    std::uint32_t height = 720;
    int rate = 30;
};

/// Frame `index` of a test pattern: a luma ramp with a bright bar that moves one step a frame, and
/// chroma bands that scroll; in the wire's layout with rows padded to 64 bytes.
std::vector<std::uint8_t> patternFrame(const VideoPlan& plan, int index, ov::wire::FrameHeader& header) {
    using namespace ov;
    const video::RawPictureGeometry geometry{plan.layout, {plan.width, plan.height}};
    const auto padded = [](std::int64_t bytes) { return (bytes + 63) / 64 * 64; };
    const video::RawPictureGeometry::PlaneStrides strides{padded(geometry.visibleRowBytes(0)),
                                                          plan.layout == PixelLayout::bgra ? 0 : padded(plan.width)};
    const auto colour = video::RawPictureDescription::capturedDesktopTags(ColourTags::desktop, ColourTags::desktop, plan.layout,
                                                                         wire::WireChromaLocation::left);
    header.content.value = *video::RawPictureDescription::picture(geometry, strides, colour);
    const auto& picture = *header.content.as<wire::RawPicture>();
    std::vector<std::uint8_t> body(picture.primaryPlaneLength() + picture.secondaryPlaneLength());
    const auto bar = static_cast<std::uint32_t>(index * 8) % plan.width;
    for (std::uint32_t row = 0; row < plan.height; ++row) {
        for (std::uint32_t column = 0; column < plan.width; ++column) {
            const bool inBar = column >= bar && column < bar + plan.width / 16;
            const auto ramp = static_cast<std::uint8_t>(16 + (column * 219) / plan.width);
            if (plan.layout == PixelLayout::bgra) {
                auto* pixel = &body[row * picture.primaryBytesPerRow + column * 4];
                pixel[0] = inBar ? 255 : static_cast<std::uint8_t>((row * 255) / plan.height);
                pixel[1] = inBar ? 255 : ramp;
                pixel[2] = inBar ? 255 : static_cast<std::uint8_t>(255 - ramp);
                pixel[3] = 255;
            } else {
                body[row * picture.primaryBytesPerRow + column] = inBar ? 235 : ramp;
            }
        }
    }
    if (plan.layout == PixelLayout::nv12VideoRange) {
        auto* chroma = body.data() + picture.primaryPlaneLength();
        for (std::uint32_t row = 0; row < plan.height / 2; ++row) {
            for (std::uint32_t column = 0; column < plan.width / 2; ++column) {
                const auto band = static_cast<std::uint8_t>(((row + static_cast<std::uint32_t>(index)) / 32) % 4);
                chroma[row * picture.secondaryBytesPerRow + column * 2] = static_cast<std::uint8_t>(64 + band * 32);
                chroma[row * picture.secondaryBytesPerRow + column * 2 + 1] = static_cast<std::uint8_t>(192 - band * 32);
            }
        }
    }
    return body;
}

void sendVideoFrame(ov::computer::TestComputerConnection& stream, const ov::wire::FrameHeader& header,
                    std::span<const std::uint8_t> first, std::span<const std::uint8_t> second);

/// The test computer's tile picture, update `index`: four quadrants of plain colour and a white
/// square 16 pixels wide moving along the top, as red, green, blue, alpha pixels.
std::vector<std::uint8_t> tilePicture(std::uint32_t width, std::uint32_t height, int index) {
    std::vector<std::uint8_t> pixels(std::size_t{width} * height * 4);
    const std::uint32_t square = 16;
    const std::uint32_t squareX = (static_cast<std::uint32_t>(index) * 8) % std::max(width - square, 1U);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const bool right = x >= width / 2;
            const bool bottom = y >= height / 2;
            std::array<std::uint8_t, 3> colour{255, 0, 0};            // top left: red
            if (right && !bottom) {
                colour = {0, 255, 0};                                  // top right: green
            } else if (right && bottom) {
                colour = {0, 0, 255};                                  // bottom right: blue
            } else if (bottom) {
                colour = {255, 255, 0};                                // bottom left: yellow
            }
            if (y >= 4 && y < 4 + square && x >= squareX && x < squareX + square) {
                colour = {255, 255, 255};
            }
            auto* pixel = &pixels[(std::size_t{y} * width + x) * 4];
            pixel[0] = colour[0];
            pixel[1] = colour[1];
            pixel[2] = colour[2];
            pixel[3] = 255;
        }
    }
    return pixels;
}

/// The display's BC7 offer once it is usable: the one in its greeting, or one in a later panel
/// change (the display offers BC7 once it has measured its decoding). None after `seconds`.
std::optional<ov::BC7Offer> awaitBC7Offer(ov::computer::TestComputerConnection& control,
                                          const std::optional<ov::wire::WireBC7Offer>& greeted, int seconds) {
    using namespace ov;
    const auto usable = [](const std::optional<wire::WireBC7Offer>& offer) -> std::optional<BC7Offer> {
        if (!offer) {
            return std::nullopt;
        }
        const auto mapped = mapping::bc7Offer(*offer);
        return mapped && mapped->isUsable() ? mapped : std::nullopt;
    };
    if (auto offer = usable(greeted)) {
        return offer;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
        const auto message = control.receiveControl();
        if (const auto* changed = message.message.as<wire::PanelChanged>()) {
            if (auto offer = usable(changed->bc7)) {
                return offer;
            }
        }
    }
    return std::nullopt;
}

/// How this computer's stream uses tiles, decided as a computer decides it. Its tile updates are
/// encoded before they are sent, so its encoder adds nothing to the time of an update; the link is
/// the machine's own network, taken as 1 Gbit/s.
ov::TileLayerPlan planTiles(const VideoPlan& plan, const ov::BC7Offer& offer) {
    using namespace ov;
    TileLayerFacts facts;
    facts.level = QualityLevel::high;
    facts.encoderPreference = EncoderPreference::bc7;
    facts.videoCodec = CodecKind::h264;
    facts.captureRaster = PixelSize{plan.width, plan.height};
    facts.videoRaster = facts.captureRaster;
    facts.frameRate = FrameRate(plan.rate);
    facts.offer = offer;
    facts.sustainedRate = BitRate::gigabitsPerSecond(1.0);
    facts.computerProbe = TileEncoderProbeAnswer{TileEncoderFigures{}};
    return TileLayerPolicy::plan(facts);
}

/// Keeps a computer in a session heard at least once a second, so the display does not take it for
/// gone: beats go by the clock, not by the count of frames, which a slow machine sends fewer of a
/// second than its rate.
class HealthBeats {
public:
    HealthBeats(ov::computer::TestComputerConnection& control, int rate) : control_(control), rate_(rate) {}

    void beatIfDue() {
        const auto now = std::chrono::steady_clock::now();
        if (now - last_ < std::chrono::seconds(1)) {
            return;
        }
        ov::wire::HealthBeat beat;
        beat.captureRate = static_cast<std::uint32_t>(rate_);
        control_.sendControl(ov::wire::ControlMessage(beat));
        last_ = now;
    }

private:
    ov::computer::TestComputerConnection& control_;
    int rate_;
    // The clock's epoch lies far enough back that the first beat is due at once.
    std::chrono::steady_clock::time_point last_{};
};

/// Answers the display's clock probes on the control connection while the sound plays, as a
/// computer does all along: with the offset the answers give, the display maps the sound's capture
/// instants onto its own clock and corrects its playout rate. Beats once a second beside; passes
/// over every other message but a goodbye, which ends it. The control connection is its own until
/// `finish`, which returns at the display's next message (its probes come every 2 s).
class ClockAnswers {
public:
    explicit ClockAnswers(ov::computer::TestComputerConnection& control)
        : control_(control), thread_([this](std::stop_token stop) { answer(stop); }) {}
    ClockAnswers(const ClockAnswers&) = delete;
    ClockAnswers& operator=(const ClockAnswers&) = delete;

    /// Ends the answering; the number of probes answered, and the goodbye's reason if one came.
    std::pair<int, std::optional<std::string>> finish() {
        thread_.request_stop();
        if (thread_.joinable()) {
            thread_.join();
        }
        return {answered_, goodbye_};
    }

private:
    static std::uint64_t uptime() {
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                              std::chrono::steady_clock::now().time_since_epoch())
                                              .count());
    }

    void answer(const std::stop_token& stop) {
        HealthBeats beats(control_, 60);
        try {
            while (!stop.stop_requested()) {
                beats.beatIfDue();
                const auto message = control_.receiveControl();
                const std::uint64_t received = uptime();
                if (const auto* probe = message.message.as<ov::wire::TimeProbe>()) {
                    control_.sendControl(ov::wire::ControlMessage(ov::wire::TimeReply::answering(*probe, received, uptime())));
                    ++answered_;
                } else if (const auto* goodbye = message.message.as<ov::wire::GoodbyeNotice>()) {
                    goodbye_ = goodbye->reason ? std::string(ov::wire::toToken(*goodbye->reason)) : std::string("no reason");
                    return;
                }
            }
        } catch (const ov::computer::TestComputerConnection::Failure&) {
            // The display closed the control connection, or said nothing within the receive timeout.
        }
    }

    ov::computer::TestComputerConnection& control_;
    int answered_ = 0;
    std::optional<std::string> goodbye_;
    std::jthread thread_;
};

/// Sends the tile updates of the plan after the pictures on the same stream, at the plan's rate,
/// keeping at most two updates without a receipt; reads the receipts (and passes over other
/// messages) on the control connection. Returns the number of receipts.
int sendTileUpdates(const VideoPlan& plan, std::uint64_t firstSequence, ov::computer::TestComputerConnection& control,
                    ov::computer::TestComputerConnection& stream, HealthBeats& beats) {
    using namespace ov;
    constexpr int mostUnanswered = 2;
    const auto grid = TileGrid::make(PixelSize{plan.width, plan.height});
    if (!grid) {
        throw std::runtime_error("no tile grid for the picture's size");
    }
    int unanswered = 0;
    int receipts = 0;
    const auto awaitReceipt = [&] {
        for (;;) {
            const auto message = control.receiveControl();
            if (const auto* received = message.message.as<wire::TilesReceived>()) {
                fmt::print("tile receipt for update {}\n", received->sequence);
                ++receipts;
                --unanswered;
                return;
            }
        }
    };
    const auto period = std::chrono::microseconds(1'000'000 / std::max(plan.rate, 1));
    auto due = std::chrono::steady_clock::now();
    for (int index = 0; index < plan.tileUpdates; ++index) {
        beats.beatIfDue();
        const auto pixels = tilePicture(plan.width, plan.height, index);
        const auto blocks = blockvideo::BC7Mode6Encoder::encodePicture(pixels, static_cast<int>(plan.width),
                                                                       static_cast<int>(plan.height), plan.width * 4);
        const auto update = blockvideo::TileUpdateWriter::write(
            *grid, grid->allTiles(), 1, firstSequence + static_cast<std::uint64_t>(index), 1,
            blockvideo::TileUpdateWriter::fromBlockRaster(*grid, blocks, grid->blockColumns()), true);
        if (!update) {
            throw std::runtime_error("tile update " + std::to_string(index) + " could not be written");
        }
        while (unanswered >= mostUnanswered) {
            awaitReceipt();
        }
        sendVideoFrame(stream, update->header, update->descriptor, update->bands);
        ++unanswered;
        due += period;
        std::this_thread::sleep_until(due);
    }
    while (unanswered > 0) {
        awaitReceipt();
    }
    return receipts;
}

/// Sends one video frame: the message prefix and the two sections.
void sendVideoFrame(ov::computer::TestComputerConnection& stream, const ov::wire::FrameHeader& header,
                    std::span<const std::uint8_t> first, std::span<const std::uint8_t> second) {
    auto message = header.messagePrefix();
    message.insert(message.end(), first.begin(), first.end());
    message.insert(message.end(), second.begin(), second.end());
    stream.sendFramed(message);
}

/// Announces the stream on the control connection and sends its frames on video stream 0.
/// With `keepsTalking`, a health beat goes out on the control connection once a second, as a
/// computer in a session sends them, so the display does not take it for a silent one.
int sendVideo(const VideoPlan& plan, ov::computer::TestComputerConnection& control,
              ov::computer::TestComputerConnection& stream, bool keepsTalking) {
    using namespace ov;
    wire::StreamAnnouncement announcement;
    announcement.generation = 1;
    announcement.codec = plan.h264File ? wire::WireCodec::h264 : wire::WireCodec::raw;
    announcement.layout = plan.layout == PixelLayout::bgra && !plan.h264File ? wire::WirePixelLayout::bgra
                                                                             : wire::WirePixelLayout::nv12VideoRange;
    announcement.width = plan.width;
    announcement.height = plan.height;
    announcement.colour = wire::WireColourTags{wire::WireColourPrimaries::bt709, wire::WireTransferFunction::bt709,
                                               wire::WireYCbCrMatrix::bt709, wire::WireChromaLocation::left};
    announcement.frameRateCap = static_cast<std::uint32_t>(plan.rate);
    announcement.tiles = plan.tiles;
    control.sendControl(wire::ControlMessage(announcement));
    const auto period = std::chrono::microseconds(1'000'000 / std::max(plan.rate, 1));
    auto due = std::chrono::steady_clock::now();
    const auto pace = [&] {
        due += period;
        std::this_thread::sleep_until(due);
    };
    HealthBeats beats(control, plan.rate);
    if (!plan.h264File) {
        for (int index = 0; index < plan.rawFrames; ++index) {
            wire::FrameHeader header;
            header.sequence = static_cast<std::uint64_t>(index);
            header.captureGeneration = 1;
            header.flags = wire::FrameFlags::standsAlone();
            const auto body = patternFrame(plan, index, header);
            const auto& picture = *header.content.as<wire::RawPicture>();
            const auto split = static_cast<std::size_t>(picture.primaryPlaneLength());
            sendVideoFrame(stream, header, std::span(body).first(split), std::span(body).subspan(split));
            if (keepsTalking) {
                beats.beatIfDue();
            }
            pace();
        }
        fmt::print("sent {} raw frames of {}x{}\n", plan.rawFrames, plan.width, plan.height);
        return 0;
    }
    std::ifstream file(*plan.h264File, std::ios::binary);
    if (!file) {
        fmt::print(stderr, "cannot read {}\n", *plan.h264File);
        return 1;
    }
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const auto units = video::AnnexB::cutH264(bytes);
    std::uint64_t sequence = 0;
    for (const auto& unit : units) {
        const auto sets = unit.parameterSets.empty() ? std::vector<std::uint8_t>{}
                                                     : wire::ParameterSetSection::encode(unit.parameterSets);
        wire::CompressedPicture picture;
        picture.codec = wire::WireCodec::h264;
        picture.width = plan.width;
        picture.height = plan.height;
        picture.unitLengthSize = 4;
        picture.parameterSetCount = static_cast<std::uint8_t>(unit.parameterSets.size());
        picture.parameterSetsLength = static_cast<std::uint32_t>(sets.size());
        picture.accessUnitLength = static_cast<std::uint32_t>(unit.lengthPrefixed.size());
        picture.colour = announcement.colour;
        wire::FrameHeader header;
        header.content.value = picture;
        header.sequence = sequence++;
        header.captureGeneration = 1;
        header.flags = wire::FrameFlags{(unit.isIDR ? 1u : 0u) | (unit.parameterSets.empty() ? 0u : 2u)};
        sendVideoFrame(stream, header, sets, unit.lengthPrefixed);
        pace();
    }
    fmt::print("sent {} H.264 frames of {}x{}\n", units.size(), plan.width, plan.height);
    if (plan.tileUpdates > 0) {
        const int receipts = sendTileUpdates(plan, sequence, control, stream, beats);
        fmt::print("sent {} tile updates of {}x{}, {} receipts\n", plan.tileUpdates, plan.width, plan.height,
                   receipts);
    }
    return 0;
}

/// What a speed test of the test computer sends.
struct SpeedTestPlan {
    std::uint32_t bursts = 0;
    std::uint32_t burstBytes = 65'536;
    static constexpr std::uint32_t test = 1;
    static constexpr std::uint8_t stream = 1;
};

/// Prints a statistics report's main figures on one line.
void printStatistics(const ov::wire::StatisticsReport& report) {
    const auto figure = [](const std::optional<std::uint64_t>& value) {
        return value ? std::to_string(*value) : std::string("-");
    };
    fmt::print("received statistics report: window {} us, frames {}, bytes {}, refused {}, clock aligned {}\n",
               figure(report.window), figure(report.frames), figure(report.bytes), figure(report.refusedFrames),
               report.clockAligned ? (*report.clockAligned ? "yes" : "no") : "-");
}

/// Starts a speed test, sends its bursts on their own video stream and prints the display's report;
/// other control messages read meanwhile are passed over (statistics reports printed).
int runSpeedTest(const SpeedTestPlan& plan, ov::computer::TestComputerConnection& control,
                 ov::computer::TestComputerConnection& stream) {
    using namespace ov;
    wire::SpeedTestStart start;
    start.test = SpeedTestPlan::test;
    start.stream = SpeedTestPlan::stream;
    start.bursts = plan.bursts;
    start.burstBytes = plan.burstBytes;
    control.sendControl(wire::ControlMessage(start));
    const std::vector<std::uint8_t> body(plan.burstBytes, 0x5a);
    for (std::uint32_t index = 0; index < plan.bursts; ++index) {
        wire::FrameHeader header;
        header.sequence = index;
        header.content.value = wire::SpeedTestPayload{SpeedTestPlan::test, plan.burstBytes};
        sendVideoFrame(stream, header, body, {});
    }
    fmt::print("sent {} bursts of {} bytes\n", plan.bursts, plan.burstBytes);
    for (;;) {
        const auto message = control.receiveControl();
        if (const auto* statistics = message.message.as<wire::StatisticsReport>()) {
            printStatistics(*statistics);
        }
        const auto* report = message.message.as<wire::SpeedTestReport>();
        if (report == nullptr || report->test != SpeedTestPlan::test) {
            continue;
        }
        fmt::print("speed test {}: {} bursts timed\n",
                   report->outcome ? std::string(wire::toToken(*report->outcome)) : std::string("no outcome"),
                   report->arrivals.size());
        for (const auto& arrival : report->arrivals) {
            fmt::print("burst {} first byte {} last byte {}\n", arrival.sequence, arrival.firstByte, arrival.lastByte);
        }
        return report->outcome == wire::WireSpeedTestOutcome::completed ? 0 : 1;
    }
}

/// One forwarded keyboard-and-mouse sample on one line: the event, its values and the modifiers
/// held, so that a test can look for exactly what it typed and where it pointed.
void printInputSample(const ov::wire::WireKeyboardMouseSample& sample) {
    using namespace ov::wire;
    std::string modifiers;
    for (const auto modifier : {WireKeyModifier::shift, WireKeyModifier::control, WireKeyModifier::option,
                                WireKeyModifier::command, WireKeyModifier::capsLock}) {
        if (sample.modifiers.contains(modifier)) {
            modifiers += (modifiers.empty() ? "" : " ") + std::string(toToken(modifier));
        }
    }
    using E = WireKeyboardMouseEvent;
    const std::string event = std::visit(
        [](const auto& value) -> std::string {
            using V = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<V, E::Point>) {
                return fmt::format("point {:.6f} {:.6f}", value.point.xMillionths / 1e6, value.point.yMillionths / 1e6);
            } else if constexpr (std::is_same_v<V, E::Move>) {
                return fmt::format("move {} {}", value.dx, value.dy);
            } else if constexpr (std::is_same_v<V, E::Down>) {
                return fmt::format("buttonDown {}", toToken(value.button));
            } else if constexpr (std::is_same_v<V, E::Up>) {
                return fmt::format("buttonUp {}", toToken(value.button));
            } else if constexpr (std::is_same_v<V, E::Scroll>) {
                return fmt::format("scroll {} {} {}", toToken(value.unit), value.dx, value.dy);
            } else if constexpr (std::is_same_v<V, E::Magnify>) {
                return fmt::format("magnify {}", value.deltaMillionths);
            } else if constexpr (std::is_same_v<V, E::KeyDown>) {
                return fmt::format("keyDown 0x{:02x}", value.usage);
            } else {
                return fmt::format("keyUp 0x{:02x}", value.usage);
            }
        },
        sample.event.value);
    fmt::print("input {} [{}]\n", event, modifiers);
    std::fflush(stdout);
}

/// Prints the keyboard-and-mouse samples of every message read within `seconds` (messages that
/// waited in the connection first); other messages are passed over. The connection's receive
/// timeout bounds each wait.
void printInput(ov::computer::TestComputerConnection& control, int seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    try {
        while (std::chrono::steady_clock::now() < until) {
            const auto message = control.receiveControl();
            if (const auto* input = message.message.as<ov::wire::KeyboardMouseInput>()) {
                for (const auto& sample : input->samples) {
                    printInputSample(sample);
                }
            }
        }
    } catch (const ov::computer::TestComputerConnection::Failure& failure) {
        fmt::print("input ends: {}\n", failure.what());
        return;
    }
    fmt::print("input ends after {} s\n", seconds);
}

/// Where the display was found, or none after saying why not.
std::optional<std::pair<std::string, std::uint16_t>> browseForDisplay(const ov::BonjourServiceType& type,
                                                                       const std::optional<std::string>& name,
                                                                       int seconds) {
    using namespace ov;
    asio::io_context io;
    auto working = asio::make_work_guard(io);
    UptimeClock clock;
    StandardErrorLog log;
    auto finder = ServiceInstanceFinder::make(io.get_executor(), type, clock, log,
                                              std::make_unique<AvahiDNSServiceDaemon>("Orvane.Discovery.TestComputer"));
    std::optional<ServiceInstanceFinder::Result> result;
    asio::co_spawn(io, finder->find(name, TimeSpan::seconds(seconds)),
                   [&](std::exception_ptr, ServiceInstanceFinder::Result found) {
                       result = std::move(found);
                       working.reset();
                   });
    io.run();
    if (!result || !result->instance) {
        fmt::print(stderr, "no display of type {} found within {} s (browse {})\n", type.rawValue(), seconds,
                   result ? toToken(result->state) : std::string_view("ended"));
        return std::nullopt;
    }
    const ResolvedServiceInstance& found = *result->instance;
    std::string text;
    for (const auto& [key, value] : found.textRecord) {
        text += fmt::format(" {}={}", key, value);
    }
    const std::string host = found.connectableHost();
    fmt::print("found display \"{}\" on {} at {} port {}, TXT:{}\n", found.instance.name, found.hostTarget, host,
               found.port, text);
    return std::pair{host, found.port};
}

} // namespace

int main(int argc, char** argv) {
    using namespace ov;
    if (argc < 3) {
        return usage();
    }
    std::string host;
    int port = 0;
    std::optional<BonjourServiceType> browsed;
    std::optional<std::string> browsedName;
    int wait = 10;
    if (std::string(argv[1]) == "--browse") {
        browsed = BonjourServiceType::make(argv[2]);
        if (!browsed) {
            std::cerr << "not a service type: " << argv[2] << "\n";
            return usage();
        }
    } else {
        host = argv[1];
        port = std::atoi(argv[2]);
    }
    bool sealed = false;
    bool sealsData = true;
    wire::ProtocolVersions versions = wire::ProtocolVersions::thisBuild();
    int count = 1;
    bool files = false;
    int soundPackets = 0;
    int microphonePackets = 0;
    int cameraFrames = 0;
    bool greets = false;
    bool untilGoodbye = false;
    int printInputSeconds = 0;
    int idleSeconds = 0;
    bool sleepsAtEnd = false;
    VideoPlan video;
    SpeedTestPlan speedTest;
    for (int index = 3; index < argc; ++index) {
        const std::string option = argv[index];
        if (browsed && option == "--name" && index + 1 < argc) {
            browsedName = argv[++index];
        } else if (browsed && option == "--wait" && index + 1 < argc) {
            wait = std::atoi(argv[++index]);
        } else if (option == "--sealed") {
            sealed = true;
        } else if (option == "--control-only") {
            sealsData = false;
        } else if (option == "--version" && index + 1 < argc) {
            versions.current = static_cast<std::uint16_t>(std::atoi(argv[++index]));
            versions.oldestUnderstood = std::min<std::uint16_t>(versions.oldestUnderstood, versions.current);
        } else if (option == "--files") {
            files = true;
        } else if (option == "--greet") {
            greets = true;
        } else if (option == "--until-goodbye") {
            untilGoodbye = true;
        } else if (option == "--count" && index + 1 < argc) {
            count = std::atoi(argv[++index]);
        } else if (option == "--sound" && index + 1 < argc) {
            soundPackets = std::atoi(argv[++index]);
        } else if (option == "--microphone" && index + 1 < argc) {
            microphonePackets = std::atoi(argv[++index]);
        } else if (option == "--camera" && index + 1 < argc) {
            cameraFrames = std::atoi(argv[++index]);
        } else if (option == "--raw" && index + 1 < argc) {
            video.rawFrames = std::atoi(argv[++index]);
        } else if (option == "--h264" && index + 1 < argc) {
            video.h264File = argv[++index];
        } else if (option == "--layout" && index + 1 < argc) {
            const std::string layout = argv[++index];
            if (layout != "nv12" && layout != "bgra") {
                return usage();
            }
            video.layout = layout == "bgra" ? PixelLayout::bgra : PixelLayout::nv12VideoRange;
        } else if (option == "--size" && index + 1 < argc) {
            unsigned width = 0;
            unsigned height = 0;
            if (std::sscanf(argv[++index], "%ux%u", &width, &height) != 2 || width < 2 || height < 2 || width > 16384 ||
                height > 16384) {
                return usage();
            }
            video.width = width;
            video.height = height;
        } else if (option == "--speed-test" && index + 1 < argc) {
            const int bursts = std::atoi(argv[++index]);
            if (bursts < 1 || bursts > static_cast<int>(wire::SpeedTestStart::maximumBursts)) {
                return usage();
            }
            speedTest.bursts = static_cast<std::uint32_t>(bursts);
        } else if (option == "--burst-bytes" && index + 1 < argc) {
            const long bytes = std::atol(argv[++index]);
            if (bytes < 1 || bytes > static_cast<long>(wire::SpeedTestStart::maximumBurstBytes)) {
                return usage();
            }
            speedTest.burstBytes = static_cast<std::uint32_t>(bytes);
        } else if (option == "--tiles" && index + 1 < argc) {
            video.tileUpdates = std::atoi(argv[++index]);
            if (video.tileUpdates < 1) {
                return usage();
            }
        } else if (option == "--print-input" && index + 1 < argc) {
            printInputSeconds = std::atoi(argv[++index]);
            if (printInputSeconds < 1) {
                return usage();
            }
        } else if (option == "--idle" && index + 1 < argc) {
            idleSeconds = std::atoi(argv[++index]);
            if (idleSeconds < 1) {
                return usage();
            }
        } else if (option == "--sleep-notice") {
            sleepsAtEnd = true;
        } else if (option == "--rate" && index + 1 < argc) {
            video.rate = std::atoi(argv[++index]);
        } else {
            return usage();
        }
    }
    // Tiles travel only beside compressed pictures, and only to a display that offered them.
    if ((files && !sealed) || (speedTest.bursts > 0 && !greets) || (printInputSeconds > 0 && !greets) ||
        ((idleSeconds > 0 || sleepsAtEnd) && !greets) ||
        (video.tileUpdates > 0 && (!greets || !video.h264File))) {
        return usage();
    }
    if (browsed) {
        if (wait <= 0) {
            return usage();
        }
        const auto found = browseForDisplay(*browsed, browsedName, wait);
        if (!found) {
            return 1;
        }
        host = found->first;
        port = found->second;
    }
    if (port <= 0 || port > 65535) {
        return usage();
    }
    try {
        computer::TestComputerConnection connection(host, static_cast<std::uint16_t>(port));
        const auto token = wire::SessionToken::random();
        std::optional<SessionSecret> secret;
        if (sealed) {
            const auto outcome = connection.openSealed(token, sealsData);
            if (!outcome.session) {
                fmt::print("refused: the display answered {} bytes of preamble without a session answer\n",
                           outcome.refusal ? outcome.refusal->length() : 0);
                return 1;
            }
            fmt::print("sealed session with display installation {}\n", outcome.session->displayInstallation.uuidString());
            if (sealsData) {
                secret = outcome.session->secret;
            }
        } else {
            const auto answer = connection.openPlain(token, wire::ChannelKind::control(), versions);
            if (answer.security) {
                fmt::print("refused: the display requires encryption\n");
                return 1;
            }
            fmt::print("plain session, display protocol {}\n", answer.versions.current);
        }
        if (greets) {
            wire::ComputerGreeting greeting;
            greeting.identity.installation = Uuid::random();
            greeting.identity.name = "Test Computer";
            greeting.identity.appVersion = "1.0";
            greeting.identity.build = 1;
            greeting.identity.protocolVersions = versions;
            greeting.linkClass = wire::WireLinkClass::ethernet;
            if (soundPackets > 0) {
                // Sound alone, not Opus: the display and this computer then agree on 16-bit samples.
                greeting.offeredFeatures.emplace_back(wire::FeatureOffers::sound);
            }
            if (microphonePackets > 0) {
                // A computer that wants this machine's microphone names it among its features.
                greeting.offeredFeatures.emplace_back(wire::FeatureOffers::microphone);
            }
            if (printInputSeconds > 0) {
                greeting.offeredFeatures.emplace_back(wire::FeatureOffers::keyboardMouse);
            }
            connection.sendControl(wire::ControlMessage(greeting));
            fmt::print("sent a greeting as installation {}\n", greeting.identity.installation.uuidString());
            // As a computer does, wait for the display's own greeting with its panel and formats
            // before going on: a stream announced sooner meets a display that offered nothing yet.
            for (;;) {
                const auto message = connection.receiveControl();
                const auto* answer = message.message.as<wire::DisplayGreeting>();
                if (answer != nullptr && !answer->isProvisional()) {
                    fmt::print("greeted by display \"{}\" with {} formats\n", answer->identity.name,
                               answer->formats ? answer->formats->size() : 0);
                    if (video.tileUpdates > 0) {
                        const auto offer = awaitBC7Offer(connection, answer->bc7, 30);
                        if (!offer) {
                            fmt::print("the display offers no BC7 tiles\n");
                            return 1;
                        }
                        fmt::print("the display offers BC7 tiles up to {}x{} (layer {}, full {})\n",
                                   offer->largestRaster.width, offer->largestRaster.height,
                                   offer->layer ? "yes" : "no", offer->full ? "yes" : "no");
                        const auto tilePlan = planTiles(video, *offer);
                        fmt::print("tile plan: {}{}\n", toToken(tilePlan.mode()),
                                   tilePlan.reason() ? ", " + std::string(toToken(*tilePlan.reason())) : "");
                        if (!tilePlan.profile()) {
                            return 1;
                        }
                        video.tiles = wire::WireTileBlock{
                            video.width, video.height, tilePlan.profile()->skipsVideo(),
                            tilePlan.profile()->presentation() == TilePresentation::overlay};
                    }
                    if (printInputSeconds > 0) {
                        connection.sendControl(
                            wire::ControlMessage(wire::KeyboardMouseState{wire::WireKeyboardMouseState::ready}));
                        fmt::print("stated that keyboard and mouse are ready\n");
                    }
                    if (soundPackets > 0) {
                        const auto& offered = answer->offeredFeatures;
                        const bool playsSound =
                            std::find(offered.begin(), offered.end(), wire::FeatureOffers::sound) != offered.end();
                        fmt::print("the display {}\n", playsSound ? "plays sound" : "offers no sound");
                    }
                    break;
                }
            }
        }
        wire::HealthBeat beat;
        beat.captureRate = 60;
        connection.sendControl(wire::ControlMessage(beat));
        fmt::print("sent a health beat\n");
        for (int received = 0; received < count; ++received) {
            const auto message = connection.receiveControl();
            fmt::print("received message of kind {}\n", static_cast<unsigned>(message.message.kind()));
        }
        if (files) {
            const SigningIdentitySeedFactory identities;
            const auto seed = identities.makeSeed();
            const auto key = identities.identityKey(seed);
            std::string text;
            for (const auto byte : key->bytes) {
                text += fmt::format("{:02x}", byte);
            }
            fmt::print("computer files key {}\n", text);
            computer::TestComputerConnection filesConnection(host, static_cast<std::uint16_t>(port));
            const auto session = filesConnection.openFiles(token, seed);
            fmt::print("files connection sealed with display installation {}\n", session.display.installationID.uuidString());
            filesConnection.sendFiles(wire::FilesMessage{wire::FilesAsk{}});
            fmt::print("sent a files ask\n");
            for (int received = 0; received < count; ++received) {
                const auto answer = filesConnection.receiveFiles();
                if (const auto* message = std::get_if<wire::FilesMessage>(&answer)) {
                    fmt::print("received files message of kind {}\n", static_cast<unsigned>(message->kind()));
                } else {
                    fmt::print("received {} bytes of file content\n",
                               std::get<computer::TestComputerConnection::ReceivedFileContent>(answer).bytes.size());
                }
            }
        }
        const auto openData = [&](wire::ChannelKind kind) {
            auto data = std::make_unique<computer::TestComputerConnection>(host, static_cast<std::uint16_t>(port));
            if (secret) {
                data->join(token, kind, *secret);
            } else {
                data->openPlain(token, kind);
            }
            return data;
        };
        std::optional<std::string> goodbyeDuringSound;
        if (soundPackets > 0) {
            auto sound = openData(wire::ChannelKind::sound());
            ClockAnswers clockAnswers(connection);
            ToneSound::send(*sound, soundPackets);
            fmt::print("sent {} sound packets of a 1 kHz tone and {} silent ones\n", soundPackets,
                       ToneSound::quietPackets);
            const auto [answered, goodbye] = clockAnswers.finish();
            fmt::print("answered {} clock probes while the sound played\n", answered);
            goodbyeDuringSound = goodbye;
        }
        if (video.rawFrames > 0 || video.h264File) {
            auto stream = openData(wire::ChannelKind::video(0));
            bool streamEnded = false;
            try {
                if (const auto failed = sendVideo(video, connection, *stream, greets); failed != 0) {
                    return failed;
                }
            } catch (const computer::TestComputerConnection::Failure& failure) {
                // A display that quits ends the stream; its goodbye is then still to be read.
                if (!untilGoodbye) {
                    throw;
                }
                fmt::print("the display ended the video stream: {}\n", failure.what());
                streamEnded = true;
            }
            if (!streamEnded) {
                // Leaving at once would reset the control connection (its unread messages) and could
                // end the session before the display has read the last frame: end the stream gently
                // and wait until the display has read it to its end.
                stream->finishSending();
                stream->waitForEnd();
            }
        }
        // After the pictures: the display lends its microphone only to a computer it shows.
        if (microphonePackets > 0) {
            auto microphone = openData(wire::ChannelKind::microphone());
            for (int index = 0; index < microphonePackets; ++index) {
                const auto packet = microphone->receiveMicrophonePacket();
                fmt::print("received microphone packet {} of {} bytes\n", packet.header.sequence, packet.samples.size());
            }
        }
        if (speedTest.bursts > 0) {
            auto bursts = openData(wire::ChannelKind::video(SpeedTestPlan::stream));
            if (const auto failed = runSpeedTest(speedTest, connection, *bursts); failed != 0) {
                return failed;
            }
            bursts->finishSending();
            bursts->waitForEnd();
        }
        if (cameraFrames > 0) {
            auto camera = openData(wire::ChannelKind::camera());
            for (int index = 0; index < cameraFrames; ++index) {
                const auto frame = camera->receiveCameraFrame();
                fmt::print("received camera frame {} of {} bytes\n", frame.header.sequence,
                           frame.parameterSets.size() + frame.accessUnit.size());
            }
        }
        if (printInputSeconds > 0) {
            printInput(connection, printInputSeconds);
        }
        if (idleSeconds > 0) {
            for (int second = 0; second < idleSeconds; ++second) {
                wire::HealthBeat beat;
                beat.captureRate = 60;
                connection.sendControl(wire::ControlMessage(beat));
                std::this_thread::sleep_for(std::chrono::seconds(1));
            }
            fmt::print("stayed idle for {} s\n", idleSeconds);
        }
        if (sleepsAtEnd) {
            connection.sendControl(wire::ControlMessage(wire::SleepNotice{}));
            fmt::print("said the computer sleeps\n");
            // Gently: the display reads the notice and the end, then closes its side.
            connection.finishSending();
            connection.waitForEnd();
            return 0;
        }
        if (untilGoodbye && goodbyeDuringSound) {
            fmt::print("received goodbye: {}\n", *goodbyeDuringSound);
        } else if (untilGoodbye) {
            // Every message before the goodbye is read and passed over; the connection's receive
            // timeout bounds each wait.
            for (;;) {
                const auto message = connection.receiveControl();
                if (const auto* statistics = message.message.as<wire::StatisticsReport>()) {
                    printStatistics(*statistics);
                }
                if (const auto* goodbye = message.message.as<wire::GoodbyeNotice>()) {
                    fmt::print("received goodbye: {}\n",
                               goodbye->reason ? std::string(wire::toToken(*goodbye->reason)) : std::string("no reason"));
                    break;
                }
            }
        }
        return 0;
    } catch (const computer::TestComputerConnection::Failure& failure) {
        fmt::print(stderr, "{}\n", failure.what());
    } catch (const SealingFailure& failure) {
        fmt::print(stderr, "the display's answer did not check out: {}\n", failure.description());
    } catch (const std::exception& failure) {
        fmt::print(stderr, "{}\n", failure.what());
    }
    return 1;
}
