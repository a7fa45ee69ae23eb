/*
 * Turns each proven connection into a live part of a session. A control connection founds one: it
 * becomes a peer in the session table. Data connections look that peer up there, while files
 * connections bring theirs in the challenge, and the peer then adopts them. On each path a fresh
 * reader first takes in the preamble bytes already read from the channel, so it goes on at the
 * first message. Admission or adoption comes before the start, so a connection the session turned
 * away is not started here.
 */
#include "transport/admission/ProvenConnectionRouter.h"

#include "core/logging/ComputerLog.h"
#include "core/logging/LogSink.h"
#include "ports/channel/ByteChannel.h"
#include "transport/admission/ChannelClipboardConnection.h"
#include "transport/admission/ChannelDisplayPeerConnection.h"
#include "transport/admission/SessionTable.h"
#include "transport/channel/PreambleReader.h"
#include "transport/sealing/SealedChannel.h"

#include <fmt/format.h>

namespace ov {

using wire::ChannelKind;
using wire::ConnectionPreamble;

ProvenConnectionRouter::ProvenConnectionRouter(std::shared_ptr<SessionTable> sessions, std::shared_ptr<ClockService> clock,
                                               std::shared_ptr<LogSink> log, DataConnectionMakers makers)
    : sessions_(std::move(sessions)), clock_(std::move(clock)), log_(std::move(log)), makers_(std::move(makers)) {}

// Only an admitted control connection yields a peer. Null is therefore also the normal result for
// data and files connections, not a sign of failure.
std::shared_ptr<ChannelDisplayPeerConnection> ProvenConnectionRouter::route(const std::shared_ptr<ByteChannel>& channel,
                                                                            Newcomer::Proven proven,
                                                                            const AdmissionTerms& admission) const {
    // Whatever a connection makes this display write is its computer's doing, limited as such.
    const auto log = ComputerLog::atAddress(log_, channel->peerAddress(), channel->peerSource());
    switch (proven.preamble.channel.which) {
        case ChannelKind::Case::control: return routeControl(channel, proven, admission, log);
        case ChannelKind::Case::files: routeFiles(channel, proven, log); return nullptr;
        default: routeData(channel, std::move(proven), log); return nullptr;
    }
}

std::shared_ptr<ChannelDisplayPeerConnection> ProvenConnectionRouter::routeControl(const std::shared_ptr<ByteChannel>& channel,
                                                                                   const Newcomer::Proven& proven,
                                                                                   const AdmissionTerms& admission,
                                                                                   const std::shared_ptr<LogSink>& log) const {
    wire::ControlChannelReader reader(wire::WireRole::display, true);
    try {
        (void)consumePreamble(reader, proven.bytes);
    } catch (const std::exception&) {
        channel->cancel();
        return nullptr;
    }
    // The vetting decoded the whole preamble, security part included; the reader only the fixed part.
    const ConnectionPreamble& preamble = proven.preamble;
    auto decision = admission.control(preamble, proven.bytes);
    if (auto* close = std::get_if<ControlAdmission::Close>(&decision.value)) {
        log->info(LogCategory::transport, "Answered a control connection this display does not admit in its security mode, and closed it");
        // The channel is cancelled in the send's completion rather than right after the call, so
        // the closing answer has its chance to leave first. The lambda's copy of the pointer keeps
        // the channel alive until then.
        channel->send(std::move(close->after), [channel](std::optional<ChannelFailure>) { channel->cancel(); });
        return nullptr;
    }
    auto& admit = std::get<ControlAdmission::Admit>(decision.value);
    // Only protection by records brings a join secret; a session without it is admitted with none.
    std::optional<SessionSecret> secret;
    if (const auto* records = std::get_if<SessionProtection::Records>(&admit.protection.value)) {
        secret = records->session.joinSecret();
    }
    auto peer = ChannelDisplayPeerConnection::make(channel, preamble, std::move(reader), admit.protection, readLength_, clock_, log);
    // The table comes before the answer, so the computer is told of its admission only once the
    // session is registered. The answer comes before `start`, so it is handed to the channel ahead
    // of what the started peer writes.
    if (!sessions_->admit(peer, std::move(secret), *log)) {
        return nullptr;
    }
    channel->send(std::move(admit.answer), [](std::optional<ChannelFailure>) {});
    peer->start();
    return peer;
}

namespace {

// Names the kind for a log line, such as `video stream 2`. The camera falls to the general name
// here, since the one caller words camera messages itself.
std::string connectionName(const ChannelKind& channel) {
    switch (channel.which) {
        case ChannelKind::Case::video: return fmt::format("video stream {}", channel.stream);
        case ChannelKind::Case::sound: return "a sound connection";
        case ChannelKind::Case::microphone: return "a microphone connection";
        case ChannelKind::Case::clipboard: return "a clipboard channel";
        default: return "a connection";
    }
}

} // namespace

namespace {

/// The log a connection of `peer`'s session writes through: its computer's once it greeted, else
/// `address`'s.
std::shared_ptr<LogSink> sessionLog(const ChannelDisplayPeerConnection* peer, const std::shared_ptr<LogSink>& address) {
    auto log = peer != nullptr ? peer->computerLog() : nullptr;
    return log ? log : address;
}

} // namespace

void ProvenConnectionRouter::routeData(const std::shared_ptr<ByteChannel>& channel, Newcomer::Proven proven,
                                       const std::shared_ptr<LogSink>& addressLog) const {
    const ChannelKind kind = proven.preamble.channel;
    wire::MessageReader reader(wire::WireRole::display, wire::MessageReader::Start::preamble(), wire::MessageLimits::standard());
    std::shared_ptr<ChannelDisplayPeerConnection> peer;
    try {
        (void)consumePreamble(reader, proven.bytes);
        // The cast is unchecked and relies on the table holding peers of the type `routeControl`
        // admits. A bad preamble and a lookup that throws both leave `peer` null, so one branch
        // below closes either.
        peer = std::static_pointer_cast<ChannelDisplayPeerConnection>(
            sessions_->peer(proven.preamble, proven.join ? &*proven.join : nullptr));
    } catch (const std::exception&) {
        peer = nullptr;
    }
    const auto log = sessionLog(peer.get(), addressLog);
    // Stays null for the clipboard and for kinds without a maker. A maker can also be present but
    // empty, hence the two checks below.
    const DataConnectionMakers::Make* make = nullptr;
    switch (kind.which) {
        case ChannelKind::Case::video: make = &makers_.video; break;
        case ChannelKind::Case::sound: make = &makers_.sound; break;
        case ChannelKind::Case::microphone: make = &makers_.microphone; break;
        case ChannelKind::Case::camera: make = &makers_.camera; break;
        default: break;
    }
    // The router builds clipboard connections itself: they are never sealed and need nothing else.
    const bool isClipboard = kind.which == ChannelKind::Case::clipboard;
    if (!peer || (!isClipboard && (make == nullptr || !*make))) {
        if (kind.which == ChannelKind::Case::camera) {
            log->info(LogCategory::transport, "Closed a camera connection: no live session has its token and its security mode");
        } else {
            log->info(LogCategory::transport,
                      fmt::format("Closed {}: no live session has its token and its security mode", connectionName(kind)));
        }
        channel->cancel();
        return;
    }
    // Asked before anything is built, so a refused camera leaves just the channel to cancel.
    if (kind.which == ChannelKind::Case::camera && !peer->admitsCameraConnection()) {
        log->info(LogCategory::transport, "Closed a camera connection: its session does not admit the camera");
        channel->cancel();
        return;
    }
    // Set only for a joined connection. The pointer is copied and `proven.join` stays engaged,
    // because it decides further down whether an answer is still owed.
    std::shared_ptr<SealedChannel> sealing = proven.join ? proven.join->sealing : nullptr;
    BuiltDataConnection built =
        isClipboard
            ? BuiltDataConnection{ChannelClipboardConnection::make(channel, std::move(reader), readLength_, log),
                                  nullptr}
            : (*make)(channel, std::move(reader), std::move(sealing), kind.stream, log);
    bool adopted = false;
    switch (kind.which) {
        case ChannelKind::Case::video:
            // A built connection that is no video stream stays unadopted and is closed like one
            // the session turned away.
            if (auto receiver = std::dynamic_pointer_cast<IncomingVideoStream>(built.connection)) {
                adopted = peer->adoptVideoStream(receiver);
            }
            break;
        case ChannelKind::Case::sound: adopted = peer->adoptSound(built.connection); break;
        case ChannelKind::Case::microphone: adopted = peer->adoptMicrophone(built.connection); break;
        case ChannelKind::Case::camera: adopted = peer->adoptCamera(built.connection); break;
        case ChannelKind::Case::clipboard: adopted = peer->adoptClipboard(built.connection); break;
        default: break;
    }
    // The built connection is closed rather than the bare channel, so that it is given the cause.
    if (!adopted) {
        built.connection->close(ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::sessionEnded));
        return;
    }
    // A joined connection got its answer from the newcomer before its proof was read. The others
    // get theirs now, echoing the token and channel kind without a security part, after adoption
    // and before the connection starts.
    if (!proven.join) {
        channel->send(ConnectionPreamble{wire::ProtocolVersions::thisBuild(), proven.preamble.sessionToken, kind, std::nullopt}.encoded(),
                      [](std::optional<ChannelFailure>) {});
    }
    if (built.start) {
        built.start();
    }
}

void ProvenConnectionRouter::routeFiles(const std::shared_ptr<ByteChannel>& channel, const Newcomer::Proven& proven,
                                        const std::shared_ptr<LogSink>& addressLog) const {
    wire::MessageReader reader(wire::WireRole::display, wire::MessageReader::Start::preamble(), wire::MessageLimits::standard());
    // A proof names the session, and with it the computer, only when the session is this token's.
    const bool named = proven.files && proven.files->peer->sessionToken() == proven.preamble.sessionToken;
    const auto log = sessionLog(
        named ? static_cast<const ChannelDisplayPeerConnection*>(proven.files->peer.get()) : nullptr, addressLog);
    // One log text and one ending for the refusals below. It captures by reference, so it must not
    // outlive this call.
    const auto refuse = [&] {
        log->info(LogCategory::transport, "Closed a files connection that did not prove a Computer's key");
        channel->cancel();
    };
    // `named` also guarantees that `proven.files` holds a challenge, which the code below
    // dereferences without a further check.
    if (!named || !makers_.files) {
        refuse();
        return;
    }
    try {
        (void)consumePreamble(reader, proven.bytes);
    } catch (const std::exception&) {
        refuse();
        return;
    }
    auto peer = std::static_pointer_cast<ChannelDisplayPeerConnection>(proven.files->peer);
    BuiltDataConnection built = makers_.files(channel, std::move(reader), *proven.files, log);
    // The maker may return no connection; with nothing built there is only the channel to cancel.
    if (!built.connection) {
        refuse();
        return;
    }
    // The session can still turn the connection away, so a proven key alone does not suffice. No
    // answer is sent on success, as the newcomer sent the signed one before reading the proof.
    if (!peer->adoptFiles(built.connection)) {
        log->info(LogCategory::transport, "Closed a files connection: its session no longer admits files");
        built.connection->close(ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::sessionEnded));
        return;
    }
    if (built.start) {
        built.start();
    }
}

} // namespace ov
