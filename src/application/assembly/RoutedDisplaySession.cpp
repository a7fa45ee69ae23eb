/*
 * Stands between the registry and one display session, translating what the registry hands over
 * into what the session's mailbox takes. Connections are bound with a handshake that asks for the
 * picture formats and the block-video share when needed, and posted inputs are converted by type
 * before they are queued. `start` also runs watches that turn microphone and block-video changes
 * into inputs of the same mailbox. Going dormant travels the opposite way, through the callback
 * given to the session. `make` must finish before any other call, because it is what sets the
 * session.
 */
#include "application/assembly/RoutedDisplaySession.h"

#include "application/handshake/DisplayHandshake.h"
#include "application/session/DisplaySession.h"
#include "application/session/HandshakeOfConnection.h"

namespace ov {

namespace {
namespace I = SessionInputs;
using Routed = RoutedSessionInput;
} // namespace

// Built in two steps because each side needs the other: the session's callback refers to the
// router, so the router has to exist before `makeSession` can be called. Until that returns,
// `session_` is null.
std::shared_ptr<RoutedDisplaySession> RoutedDisplaySession::make(const MakeSession& makeSession,
                                                                 FormatOffers formatOffers, RoutedSessionSeed seed,
                                                                 BlockVideo bc7, MicrophoneChanges microphone) {
    auto routed = std::make_shared<RoutedDisplaySession>(Private{}, std::move(formatOffers), std::move(seed),
                                                         std::move(bc7), std::move(microphone));
    std::weak_ptr<RoutedDisplaySession> weak = routed;
    // The session holds its router weakly: the registry's table is what keeps both alive.
    routed->session_ = makeSession(
        [weak](InstallationID computer, std::shared_ptr<DisplaySessionMailbox>) -> asio::awaitable<void> {
            // Locking gives a strong reference that keeps the router alive during the call and
            // goes to the registry with it. If the router is already gone, or the seed has no
            // callback, going dormant is told to nobody.
            if (auto self = weak.lock(); self && self->seed_.becameDormant) {
                self->seed_.becameDormant(computer, self);
            }
            co_return;
        });
    return routed;
}

RoutedDisplaySession::RoutedDisplaySession(Private, FormatOffers formatOffers, RoutedSessionSeed seed, BlockVideo bc7,
                                           MicrophoneChanges microphone)
    : formatOffers_(std::move(formatOffers)), seed_(std::move(seed)), bc7_(std::move(bc7)),
      microphone_(std::move(microphone)) {}

// The session is started before any watch, and each watch is optional: a default `BlockVideo` or
// `MicrophoneChanges` has no functions and no executor, so nothing is spawned for it.
asio::awaitable<void> RoutedDisplaySession::start() {
    session_->start();
    if (microphone_.availability && microphone_.prompt && microphone_.executor) {
        // Every change, of either, has the session read the hub again: the values are not carried.
        const auto strand = asio::make_strand(microphone_.executor);
        // The queue is obtained here, while the task is being made, not when it first runs. The
        // task captures the queue and the mailbox but not this object, so a running watch does not
        // keep the router alive. It ends when `next` yields nothing more.
        microphoneWatch_ = spawnTask(strand, [changes = microphone_.availability(), mailbox = session_->mailbox()]() mutable
                                     -> asio::awaitable<void> {
            while (co_await changes.next()) {
                mailbox->yield(I::MicrophoneChanged{});
            }
        });
        // Shares the strand with the availability watch, so the two never run at the same time.
        // One change of each kind posts two equal inputs, and they are not merged here.
        microphonePromptWatch_ = spawnTask(strand, [changes = microphone_.prompt(), mailbox = session_->mailbox()]() mutable
                                           -> asio::awaitable<void> {
            while (co_await changes.next()) {
                mailbox->yield(I::MicrophoneChanged{});
            }
        });
    }
    // Both parts are needed: the function supplies the queue of changes and the executor a place
    // to wait on it. The state taken from the queue is dropped, since `BC7Changed` carries no
    // value.
    if (bc7_.changes && bc7_.executor) {
        bc7Watch_ = spawnTask(asio::make_strand(bc7_.executor),
                              [changes = bc7_.changes(), mailbox = session_->mailbox()]() mutable
                              -> asio::awaitable<void> {
                                  while (co_await changes.next()) {
                                      mailbox->yield(I::BC7Changed{});
                                  }
                              });
    }
    co_return;
}

// The offers and the share are copied, not moved, because a later connection of the same session
// needs them again. The result is the mailbox's own answer, so a caller must not take the
// connection as adopted before looking at it.
bool RoutedDisplaySession::bind(RoutedConnection connection) {
    return session_->mailbox()->bind(greeted(std::move(connection), formatOffers_, bc7_.share));
}

// An input that translates to nothing ends here without reaching the mailbox or telling the
// caller.
void RoutedDisplaySession::post(RoutedSessionInput input) {
    if (auto translated = sessionInput(std::move(input))) {
        session_->mailbox()->yield(std::move(*translated));
    }
}

bool RoutedDisplaySession::retireIfIdle() { return session_->mailbox()->retireIfIdle(); }

void RoutedDisplaySession::finishInputs() { session_->mailbox()->finish(); }

asio::awaitable<void> RoutedDisplaySession::quit(wire::WireGoodbyeReason reason) { co_await session_->quit(reason); }

asio::awaitable<StatisticsLines> RoutedDisplaySession::closeStatisticsWindows(ProcessResources resources) {
    co_return co_await session_->closeStatisticsWindows(resources);
}

// GCC 12 takes the cable state, moved whole into the session's input variant, for one read before it
// was built (a known false positive of -Wmaybe-uninitialized with std::variant).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#endif
// Chosen by type at compile time, so each kind the registry can post needs its own branch. Facts
// without a value, such as `PlacementChanged`, become empty inputs.
std::optional<DisplaySessionInput> RoutedDisplaySession::sessionInput(RoutedSessionInput input) {
    return std::visit(
        [](auto&& value) -> std::optional<DisplaySessionInput> {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, Routed::Message>) {
                return I::Message{value.connection, std::move(value.message), value.arrivedAt};
            } else if constexpr (std::is_same_v<T, Routed::Closed>) {
                return I::Closed{value.connection, std::move(value.cause)};
            } else if constexpr (std::is_same_v<T, Routed::CableChanged>) {
                return I::CableChanged{std::move(value.cable)};
            } else if constexpr (std::is_same_v<T, Routed::LinkJitterChanged>) {
                return I::LinkJitterChanged{value.jitter};
            } else if constexpr (std::is_same_v<T, Routed::DisplayWillSleep>) {
                return I::DisplayWillSleep{value.reason};
            } else if constexpr (std::is_same_v<T, Routed::Away>) {
                return I::Away{value.isAway};
            } else if constexpr (std::is_same_v<T, Routed::LockChanged>) {
                return I::LockChanged{value.isLocked};
            } else if constexpr (std::is_same_v<T, Routed::BrightnessChanged>) {
                return I::BrightnessChanged{value.brightness};
            } else if constexpr (std::is_same_v<T, Routed::SoundVolumeChanged>) {
                // One routed state is split in two: its report and its player become separate
                // fields of the session's input.
                return I::SoundVolumeChanged{value.state.report, value.state.player};
            } else if constexpr (std::is_same_v<T, Routed::Reconnect>) {
                return I::Reconnect{};
            } else if constexpr (std::is_same_v<T, Routed::WakeComputer>) {
                return I::WakeComputer{};
            } else if constexpr (std::is_same_v<T, Routed::FirstFrameShownOnStage>) {
                return I::FirstFrameShownOnStage{};
            } else if constexpr (std::is_same_v<T, Routed::FilesSharingChanged>) {
                return I::FilesSharingChanged{};
            } else if constexpr (std::is_same_v<T, Routed::SoundConsentChanged>) {
                return I::SoundConsentChanged{};
            } else if constexpr (std::is_same_v<T, Routed::CameraAvailabilityChanged>) {
                return I::CameraAvailabilityChanged{};
            } else if constexpr (std::is_same_v<T, Routed::PlacementChanged>) {
                return I::PlacementChanged{};
            } else if constexpr (std::is_same_v<T, Routed::WakeAddressesChanged>) {
                return I::WakeAddressesChanged{std::move(value.addresses)};
            } else if constexpr (std::is_same_v<T, Routed::StandingChanged>) {
                return I::StandingChanged{value.standing};
            } else if constexpr (std::is_same_v<T, Routed::BC7Changed>) {
                // The session follows the block-video offer itself (`BlockVideo::changes`).
                return std::nullopt;
            } else {
                // Keeps the last branch for `SoundOutputChanged` alone: a new kind of input
                // without a branch fails to build instead of being taken for a sound output.
                static_assert(std::is_same_v<T, Routed::SoundOutputChanged>);
                return I::SoundOutputChanged{std::move(value.output)};
            }
        },
        std::move(input.value));
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

DisplayHandshake RoutedDisplaySession::sessionHandshake(const AdmissionHandshake& admission) {
    return admission.displayHandshake();
}

GreetedConnection RoutedDisplaySession::greeted(RoutedConnection connection, FormatOffers formatOffers,
                                                HandshakeOfConnection::BC7Share bc7) {
    // Each connection gets a handshake object of its own, continued from the one admission built.
    // The functions are stored in it, not called here, so a later statement can give newer offers
    // than those at binding.
    auto handshake = std::make_shared<HandshakeOfConnection>(sessionHandshake(connection.handshake),
                                                             std::move(formatOffers), std::move(bc7));
    // The values are given by position and must keep the order `GreetedConnection` expects. The id
    // and the arrival are copied, the rest is moved out of the routed connection.
    return GreetedConnection{connection.id,       std::move(connection.connection), std::move(handshake),
                             std::move(connection.greeting), std::move(connection.lastHeard), connection.arrival};
}

} // namespace ov
