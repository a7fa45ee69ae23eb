#pragma once

#include "application/registry/RoutedSession.h"
#include "application/devices/DisplayBC7OfferCoordinator.h"
#include "application/session/DisplaySessionInput.h"
#include "application/session/HandshakeOfConnection.h"
#include "application/stage/PermissionPromptState.h"
#include "core/sound/DisplayMicrophoneAvailability.h"
#include "core/concurrency/Task.h"
#include "core/format/FormatOffer.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ov {

class DisplayHandshake;
class DisplaySession;
class DisplaySessionMailbox;

/// The registry's view of one `DisplaySession`: binding a greeted connection adopts it in the
/// session's mailbox, posted inputs become the session's own, and quitting says goodbye with the
/// registry's cause. When the session goes dormant the registry hears of it through the seed's
/// `becameDormant`, with this object, so it can retire the session.
///
/// Promises: every call may be made from any task and none blocks; inputs reach the session in the
/// order they were posted; an input the session has no use for is dropped here (see
/// `sessionInput`). The object holds the session; the session holds it only weakly.
class RoutedDisplaySession final : public RoutedSession {
public:
    /// The display's picture format offers as they are now; asked at each statement of a
    /// connection's panel, never once for the connection's life.
    using FormatOffers = HandshakeOfConnection::FormatOffers;
    /// Makes the session, given the callback it calls when it goes dormant.
    using MakeSession = std::function<std::shared_ptr<DisplaySession>(
        std::function<asio::awaitable<void>(InstallationID, std::shared_ptr<DisplaySessionMailbox>)>)>;

    /// The display's block-video offer: each computer's share, stated with its panel, and the changes
    /// after which the session states its facts again. Empty: this display offers no block video.
    struct BlockVideo {
        HandshakeOfConnection::BC7Share share;
        std::function<AsyncQueue<DisplayBC7State>()> changes;
        /// Where the watch of the changes runs.
        asio::any_io_executor executor;
    };

    /// The microphone's availability and permission prompt changes, after which the session tells
    /// every computer the microphone again where it differs. Empty: this display lends no microphone.
    struct MicrophoneChanges {
        std::function<AsyncQueue<DisplayMicrophoneAvailability>()> availability;
        std::function<AsyncQueue<PermissionPromptState>()> prompt;
        /// Where the watches of the changes run.
        asio::any_io_executor executor;
    };

    static std::shared_ptr<RoutedDisplaySession> make(const MakeSession& makeSession, FormatOffers formatOffers,
                                                      RoutedSessionSeed seed, BlockVideo bc7 = {},
                                                      MicrophoneChanges microphone = {});

    asio::awaitable<void> start() override;
    bool bind(RoutedConnection connection) override;
    void post(RoutedSessionInput input) override;
    bool retireIfIdle() override;
    void finishInputs() override;
    asio::awaitable<void> quit(wire::WireGoodbyeReason reason) override;
    asio::awaitable<StatisticsLines> closeStatisticsWindows(ProcessResources resources) override;

    DisplaySession& session() const noexcept { return *session_; }

    /// The session's input for one the registry posts; none for a fact the session does not follow.
    static std::optional<DisplaySessionInput> sessionInput(RoutedSessionInput input);
    /// The display's handshake on a connection, as admission built it, for the session to go on with.
    static DisplayHandshake sessionHandshake(const AdmissionHandshake& admission);
    /// The routed connection as the session adopts it, its handshake stating what `formatOffers`
    /// answers when it states.
    static GreetedConnection greeted(RoutedConnection connection, FormatOffers formatOffers,
                                     HandshakeOfConnection::BC7Share bc7 = nullptr);

    struct Private {};
    RoutedDisplaySession(Private, FormatOffers formatOffers, RoutedSessionSeed seed, BlockVideo bc7 = {},
                         MicrophoneChanges microphone = {});

private:
    FormatOffers formatOffers_;
    RoutedSessionSeed seed_;
    BlockVideo bc7_;
    MicrophoneChanges microphone_;
    /// Shared: the session's consuming task, spawned on its strand, keeps it too.
    std::shared_ptr<DisplaySession> session_;
    /// End with this object: a gone session hears of no change.
    Task<void> bc7Watch_;
    Task<void> microphoneWatch_;
    Task<void> microphonePromptWatch_;
};

} // namespace ov
