/*
 * Turns picture events into session reductions, confirms an accepted first frame to the computer
 * and spreads a changed panel. The two coroutines pass their event to reduce and wait for it,
 * while the other two methods act directly on the session's connections and pictures.
 */
#include "application/session/DisplaySession.h"

#include "ports/stage/StageSurface.h"

namespace ov {

namespace {
namespace E = SessionEvents;
} // namespace

// MARK: what the pictures ask of the session

asio::awaitable<void> DisplaySession::firstFrameShown(const ConnectionID& connection, CaptureGeneration generation) {
    // Lowered before the event is reduced, so whatever reads the flag during the reduction already
    // finds it false.
    awaitsFirstFrame_ = false;
    co_await reduce(E::FirstFrameShown{connection, generation});
}

asio::awaitable<void> DisplaySession::pictureFailed(const ConnectionID& connection) {
    co_await reduce(E::PictureFailed{connection});
}

// MARK: the session's own

void DisplaySession::confirmFrameAccepted(const ConnectionID& connection, CaptureGeneration generation) {
    const auto* adopted = find(connection);
    if (!adopted) {
        return;
    }
    const auto& first = pictures_.firstPicture(connection);
    // The stored first picture counts only if its generation matches. If it is sequence 17 of
    // generation 3, accepting generation 3 reports 17, while accepting generation 4 reports the
    // first sequence number.
    const FrameSequenceNumber sequence =
        first && first->generation == generation ? first->sequence : FrameSequenceNumber::first();
    wire::FrameAccepted accepted;
    accepted.generation = static_cast<std::uint32_t>(generation.value());
    accepted.sequence = sequence.value();
    send(accepted, connection);
    const auto views = adopted->handshake->linkViews();
    const auto* shown = pictures_.pictureStream(connection);
    const auto profile = shown ? std::optional(shown->profile) : std::nullopt;
    summary_.confirmFirstFrame(clock().now(), views ? views->first : LinkKind::unknown,
                               views ? std::optional(views->second) : std::nullopt, profile,
                               adopted->connection->securityMode() == ConnectionSecurityMode::sealed);
    log().info(LogCategory::displaySession, "first frame " + std::to_string(sequence.value()) + " of generation " +
                                                std::to_string(generation.value()) + " accepted on " +
                                                connection.uuidString());
}

void DisplaySession::panelChanged(const std::optional<DisplayPanel>& panel) {
    // Replaced before the facts are stated and the pictures told, and an empty value is taken too.
    panel_ = panel;
    for (const auto& id : connectionIDs()) {
        stateFacts(id);
    }
    pictures_.panelChanged();
}

} // namespace ov
