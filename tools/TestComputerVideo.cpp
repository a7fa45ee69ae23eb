#include "TestComputerVideo.h"

#include "ControlTalk.h"
#include "TestComputerTiles.h"

#include "video/compressed/AnnexB.h"
#include "video/raw/RawPictureDescription.h"
#include "wire/control/ControlMessage.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

namespace ov::testcomputer {

namespace {

/// Frame `index` of a test pattern: a luma ramp with a bright bar that moves one step a frame, and
/// chroma bands that scroll; in the wire's layout with rows padded to 64 bytes.
std::vector<std::uint8_t> patternFrame(const VideoPlan& plan, int index, wire::FrameHeader& header) {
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
    const auto inBar = [&](std::uint32_t column) { return column >= bar && column < bar + plan.width / 16; };
    const auto ramp = [&](std::uint32_t column) { return static_cast<std::uint8_t>(16 + (column * 219) / plan.width); };
    if (plan.layout == PixelLayout::bgra) {
        for (std::uint32_t row = 0; row < plan.height; ++row) {
            for (std::uint32_t column = 0; column < plan.width; ++column) {
                auto* pixel = &body[row * picture.primaryBytesPerRow + column * 4];
                const bool lit = inBar(column);
                pixel[0] = lit ? 255 : static_cast<std::uint8_t>((row * 255) / plan.height);
                pixel[1] = lit ? 255 : ramp(column);
                pixel[2] = lit ? 255 : static_cast<std::uint8_t>(255 - ramp(column));
                pixel[3] = 255;
            }
        }
        return body;
    }
    // Luma varies by column only and chroma by row only: one row of each is made and repeated, so
    // a large picture costs the computer little more than its copy and the clock probes it answers
    // meanwhile wait less.
    std::vector<std::uint8_t> lumaRow(plan.width);
    for (std::uint32_t column = 0; column < plan.width; ++column) {
        lumaRow[column] = inBar(column) ? 235 : ramp(column);
    }
    for (std::uint32_t row = 0; row < plan.height; ++row) {
        std::copy(lumaRow.begin(), lumaRow.end(), body.begin() + row * picture.primaryBytesPerRow);
    }
    auto* chroma = body.data() + picture.primaryPlaneLength();
    for (std::uint32_t row = 0; row < plan.height / 2; ++row) {
        const auto band = static_cast<std::uint8_t>(((row + static_cast<std::uint32_t>(index)) / 32) % 4);
        auto* pair = chroma + row * picture.secondaryBytesPerRow;
        for (std::uint32_t column = 0; column < plan.width / 2; ++column, pair += 2) {
            pair[0] = static_cast<std::uint8_t>(64 + band * 32);
            pair[1] = static_cast<std::uint8_t>(192 - band * 32);
        }
    }
    return body;
}

std::uint64_t nanosecondsOf(std::chrono::steady_clock::time_point instant) {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(instant.time_since_epoch()).count());
}

/// The computer's stamps of a frame, on its monotonic clock (the one its clock-probe answers
/// give): composed when it was due on the computer's screen, captured when its picture was
/// ready, and admitted, packed and sent as it goes out, all now.
wire::FrameStamps stampsOf(std::chrono::steady_clock::time_point due, std::chrono::steady_clock::time_point captured) {
    const std::uint64_t now = nanosecondsOf(std::chrono::steady_clock::now());
    wire::FrameStamps stamps;
    stamps.displayed = nanosecondsOf(due);
    stamps.captured = nanosecondsOf(captured);
    stamps.admitted = now;
    stamps.packed = now;
    stamps.sendStarted = now;
    return stamps;
}

} // namespace

void sendVideoFrame(computer::TestComputerConnection& stream, const wire::FrameHeader& header,
                    std::span<const std::uint8_t> first, std::span<const std::uint8_t> second) {
    auto message = header.messagePrefix();
    message.insert(message.end(), first.begin(), first.end());
    message.insert(message.end(), second.begin(), second.end());
    stream.sendFramed(message);
}

int sendVideo(const VideoPlan& plan, ControlTalk& control, computer::TestComputerConnection& stream,
              const FrameSent& sent) {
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
    control.connection().sendControl(wire::ControlMessage(announcement));
    control.setCaptureRate(static_cast<std::uint32_t>(plan.rate));
    const auto period = std::chrono::microseconds(1'000'000 / std::max(plan.rate, 1));
    auto due = std::chrono::steady_clock::now();
    // Between frames the computer beats and answers the display, by the clock rather than by the
    // count of frames, which a slow machine sends fewer of a second than its rate.
    const auto pace = [&] {
        due += period;
        control.serviceUntil(due);
    };
    if (!plan.h264File) {
        for (int index = 0; index < plan.rawFrames; ++index) {
            wire::FrameHeader header;
            header.sequence = static_cast<std::uint64_t>(index);
            header.captureGeneration = 1;
            header.flags = wire::FrameFlags::standsAlone();
            const auto body = patternFrame(plan, index, header);
            header.stamps = stampsOf(due, std::chrono::steady_clock::now());
            const auto& picture = *header.content.as<wire::RawPicture>();
            const auto split = static_cast<std::size_t>(picture.primaryPlaneLength());
            sendVideoFrame(stream, header, std::span(body).first(split), std::span(body).subspan(split));
            if (sent) {
                sent(index, plan.rawFrames);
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
        // A file's pictures are ready when they are due.
        header.stamps = stampsOf(due, due);
        sendVideoFrame(stream, header, sets, unit.lengthPrefixed);
        if (sent) {
            sent(static_cast<int>(sequence - 1), static_cast<int>(units.size()));
        }
        pace();
    }
    fmt::print("sent {} H.264 frames of {}x{}\n", units.size(), plan.width, plan.height);
    if (plan.tileUpdates > 0) {
        const int receipts = sendTileUpdates(plan, sequence, control, stream);
        fmt::print("sent {} tile updates of {}x{}, {} receipts\n", plan.tileUpdates, plan.width, plan.height,
                   receipts);
    }
    return 0;
}

} // namespace ov::testcomputer
