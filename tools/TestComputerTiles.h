#pragma once

#include "TestComputerVideo.h"

#include "core/blockvideo/TileLayerPolicy.h"
#include "wire/control/Greetings.h"

#include <cstdint>
#include <optional>

namespace ov::testcomputer {

class ControlTalk;

/// The display's BC7 offer once it is usable: the one in its greeting, or one in a later panel
/// change (the display offers BC7 once it has measured its decoding). None after `seconds`.
std::optional<BC7Offer> awaitBC7Offer(ControlTalk& control, const std::optional<wire::WireBC7Offer>& greeted, int seconds);

/// How this computer's stream uses tiles, decided as a computer decides it. Its tile updates are
/// encoded before they are sent, so its encoder adds nothing to the time of an update; the link is
/// the machine's own network, taken as 1 Gbit/s.
TileLayerPlan planTiles(const VideoPlan& plan, const BC7Offer& offer);

/// Sends the tile updates of the plan after the pictures on the same stream, at the plan's rate,
/// keeping at most two updates without a receipt; reads the receipts (and passes over other
/// messages) on the control connection. Each update shows four quadrants of plain colour (red top
/// left, green top right, blue bottom right, yellow bottom left) with a white square moving along
/// the top, as BC7 blocks in one LZ4 band, and asks for a receipt. Returns the number of receipts.
int sendTileUpdates(const VideoPlan& plan, std::uint64_t firstSequence, ControlTalk& control,
                    computer::TestComputerConnection& stream);

} // namespace ov::testcomputer
