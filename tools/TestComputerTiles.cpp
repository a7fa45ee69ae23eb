#include "TestComputerTiles.h"

#include "ControlTalk.h"

#include "application/handshake/WireMapping.h"
#include "blockvideo/bc7/BC7Mode6Encoder.h"
#include "blockvideo/probe/TileUpdateWriter.h"
#include "wire/control/ControlMessage.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

namespace ov::testcomputer {

namespace {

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

} // namespace

std::optional<BC7Offer> awaitBC7Offer(ControlTalk& control, const std::optional<wire::WireBC7Offer>& greeted, int seconds) {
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
    while (const auto message = control.next(until)) {
        if (const auto* changed = message->message.as<wire::PanelChanged>()) {
            if (auto offer = usable(changed->bc7)) {
                return offer;
            }
        }
    }
    return std::nullopt;
}

TileLayerPlan planTiles(const VideoPlan& plan, const BC7Offer& offer) {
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

int sendTileUpdates(const VideoPlan& plan, std::uint64_t firstSequence, ControlTalk& control,
                    computer::TestComputerConnection& stream) {
    constexpr int mostUnanswered = 2;
    const auto grid = TileGrid::make(PixelSize{plan.width, plan.height});
    if (!grid) {
        throw std::runtime_error("no tile grid for the picture's size");
    }
    int unanswered = 0;
    int receipts = 0;
    const auto awaitReceipt = [&] {
        for (;;) {
            const auto message = control.next();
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
        control.serviceUntil(due);
    }
    while (unanswered > 0) {
        awaitReceipt();
    }
    return receipts;
}

} // namespace ov::testcomputer
