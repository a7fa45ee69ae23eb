#pragma once

#include "core/format/PixelLayout.h"
#include "transport/computer/TestComputer.h"
#include "wire/control/StreamAnnouncement.h"
#include "wire/media/FrameHeader.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace ov::testcomputer {

class ControlTalk;

/// What a video stream of the test computer sends.
struct VideoPlan {
    int rawFrames = 0;
    /// Tile updates after the pictures, with the tile block they were announced with.
    int tileUpdates = 0;
    std::optional<wire::WireTileBlock> tiles;
    std::optional<std::string> h264File;
    PixelLayout layout = PixelLayout::nv12VideoRange;
    std::uint32_t width = 1280;
    std::uint32_t height = 720;
    int rate = 30;
};

/// Sends one video frame: the message prefix and the two sections.
void sendVideoFrame(computer::TestComputerConnection& stream, const wire::FrameHeader& header,
                    std::span<const std::uint8_t> first, std::span<const std::uint8_t> second);

/// Called once frame `index` of `frames` (from 0) went out, before the wait for the next.
using FrameSent = std::function<void(int index, int frames)>;

/// Announces the stream on the control connection and sends its frames on video stream 0 at the
/// plan's rate (raw frames of a moving test pattern, or the H.264 file's access units, then the tile
/// updates); between frames `control` beats and answers the display. 0, or 1 after saying why.
int sendVideo(const VideoPlan& plan, ControlTalk& control, computer::TestComputerConnection& stream,
              const FrameSent& sent = {});

} // namespace ov::testcomputer
