/*
 * Plays the computer's end of one TCP connection with blocking calls. One of the opening calls
 * comes first: it exchanges preambles and sets up the reader, and for sealed kinds the sealer and
 * opener, that later calls depend on. Outgoing messages pass through `sendFramed`, which cuts them
 * into sealed records once a sealer exists, while preambles and proofs go straight to `sendRaw`.
 * Incoming bytes pass through `receivePlaintext` into a reader, whose events fill a queue that the
 * receive calls empty from the front. One read can complete several messages or none, so the
 * queues carry the surplus from call to call.
 */
#include "transport/computer/TestComputer.h"

#include "ports/sound/SoundRecords.h"
#include "transport/media/SoundWireImage.h"
#include "transport/sealing/SealingFailure.h"
#include "wire/framing/SealedRecord.h"

#include <asio/connect.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

namespace ov::computer {

using wire::ConnectionPreamble;

// Connects in one of two ways. With `from` or `receiveBuffer` the socket is made by hand, because
// binding and the buffer size have to be settled before the connection exists; otherwise asio
// opens the socket itself. Resolving and both ways of connecting leave their result in `error`,
// which is checked once after the branches.
TestComputerConnection::TestComputerConnection(const std::string& host, std::uint16_t port,
                                               std::chrono::milliseconds receiveTimeout,
                                               const std::optional<std::string>& from, std::optional<int> receiveBuffer)
    : socket_(io_) {
    std::error_code error;
    asio::ip::tcp::resolver resolver(io_);
    const auto endpoints = resolver.resolve(host, std::to_string(port), error);
    if (!error && (from || receiveBuffer)) {
        std::optional<asio::ip::address> local;
        if (from) {
            local = asio::ip::make_address(*from, error);
            if (error) {
                throw Failure("not an address to connect from: " + *from);
            }
        }
        auto endpoint = std::find_if(endpoints.begin(), endpoints.end(), [&](const auto& entry) {
            return !local || entry.endpoint().address().is_v4() == local->is_v4();
        });
        if (endpoint == endpoints.end()) {
            throw Failure("the display has no address of the family of " + from.value_or(host));
        }
        // Closed on exec: a program another thread of this process starts meanwhile (a test that
        // plays many computers and starts a further one) would otherwise hold this connection open
        // past its close.
        const auto protocol = endpoint->endpoint().protocol();
        const int descriptor = ::socket(protocol.family(), SOCK_STREAM | SOCK_CLOEXEC, protocol.protocol());
        if (descriptor < 0) {
            // `errno` is read right after the failed call, before another call can overwrite it.
            error = std::error_code(errno, std::system_category());
        } else {
            socket_.assign(protocol, descriptor, error);
        }
        if (!error && receiveBuffer) {
            // Before the connection exists, so that the window it offers never exceeds the buffer.
            socket_.set_option(asio::socket_base::receive_buffer_size(*receiveBuffer), error);
        }
        // Port 0 lets the system choose a free local port, so several connections can share one
        // `from` address.
        if (!error && local) {
            // Bound before connecting: the display sees this address as the computer's host.
            socket_.bind(asio::ip::tcp::endpoint(*local, 0), error);
        }
        if (error) {
            throw Failure("could not connect from " + from.value_or("this host") + ": " + error.message());
        }
        // Tries the one chosen endpoint, unlike `asio::connect` below, which goes through the list
        // until one accepts.
        socket_.connect(endpoint->endpoint(), error);
    } else if (!error) {
        asio::connect(socket_, endpoints, error);
    }
    if (error) {
        throw Failure("could not connect: " + error.message());
    }
    // Without this, small writes such as a single short record could be held back until earlier
    // data is acknowledged.
    socket_.set_option(asio::ip::tcp::no_delay(true));
    // Splits the milliseconds into whole seconds and the remainder in microseconds: 1500 becomes 1
    // s and 500000 µs.
    timeval timeout{};
    timeout.tv_sec = static_cast<time_t>(receiveTimeout.count() / 1000);
    timeout.tv_usec = static_cast<suseconds_t>((receiveTimeout.count() % 1000) * 1000);
    ::setsockopt(socket_.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
}

// The overload with an error code keeps a failing close from throwing out of the destructor, also
// after `reset` has closed the socket.
TestComputerConnection::~TestComputerConnection() {
    std::error_code ignored;
    socket_.close(ignored);
}

void TestComputerConnection::sendRaw(std::span<const std::uint8_t> bytes) {
    std::error_code error;
    // `asio::write` repeats partial writes until the whole span is out or an error occurs, so
    // there is no short count to handle.
    asio::write(socket_, asio::buffer(bytes.data(), bytes.size()), error);
    if (error) {
        throw Failure("could not send: " + error.message());
    }
}

std::vector<std::uint8_t> TestComputerConnection::receiveRaw(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    std::error_code error;
    // Fills the whole vector or fails. If the stream ends early, the bytes read so far are dropped
    // with the exception.
    asio::read(socket_, asio::buffer(bytes), error);
    if (error) {
        throw Failure("the display ended the connection or stayed silent: " + error.message());
    }
    return bytes;
}

// Whatever arrives while waiting is read and thrown away, so messages not yet received are lost to
// later calls.
bool TestComputerConnection::waitForEnd() {
    std::array<std::uint8_t, 4096> buffer{};
    for (;;) {
        std::error_code error;
        socket_.read_some(asio::buffer(buffer), error);
        // An orderly close and a reset both count as the end.
        if (error == asio::error::eof || error == asio::error::connection_reset) {
            return true;
        }
        if (error) {
            return false; // the receive timed out: the connection is still open
        }
    }
}

void TestComputerConnection::finishSending() {
    std::error_code ignored;
    socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
}

void TestComputerConnection::reset() {
    std::error_code ignored;
    // Has to be set before `close`, because the option decides whether that close ends the stream
    // in order or aborts it.
    socket_.set_option(asio::socket_base::linger(true, 0), ignored);
    socket_.close(ignored);
}

// Reads the answer in two steps, because its size is known only from its fixed part. `length`
// counts the whole preamble: if it is `encodedLength` + 100, the second read takes exactly 100
// bytes and leaves what follows for the next reader. `bytes` ends up holding the answer exactly as
// received, which the offers need to verify it or derive keys from it.
ConnectionPreamble TestComputerConnection::readAnswer(std::vector<std::uint8_t>& bytes) {
    bytes = receiveRaw(ConnectionPreamble::encodedLength);
    const auto fixed = ConnectionPreamble::decode(bytes);
    if (fixed.length > ConnectionPreamble::encodedLength) {
        const auto rest = receiveRaw(fixed.length - ConnectionPreamble::encodedLength);
        bytes.insert(bytes.end(), rest.begin(), rest.end());
    }
    // The second decoding sees the complete bytes and reads them as sent by the display; the first
    // served to learn the length.
    return ConnectionPreamble::decode(bytes, wire::WireRole::display);
}

ConnectionPreamble TestComputerConnection::openPlain(wire::SessionToken token, wire::ChannelKind channel,
                                                     wire::ProtocolVersions versions) {
    sendRaw(ConnectionPreamble{versions, token, channel, std::nullopt}.encoded());
    std::vector<std::uint8_t> bytes;
    auto answer = readAnswer(bytes);
    // The reader is set up whatever the answer says; judging the answer is left to the caller. A
    // channel that is neither control, microphone nor camera gets no reader, and its bytes can be
    // taken with `receivePlaintext`.
    if (channel == wire::ChannelKind::control()) {
        reader_.emplace(wire::WireRole::computer, false);
    }
    expectMedia(channel);
    return answer;
}

// The offer object stays alive across the exchange because `verify` checks the answer against that
// same offer.
TestComputerConnection::SessionOutcome TestComputerConnection::openSealed(wire::SessionToken token, bool sealsData,
                                                                          const std::optional<PeerIdentityKey>& pinnedKey) {
    const SessionOffer offer(token, sealsData);
    sendRaw(offer.preamble());
    std::vector<std::uint8_t> bytes;
    auto answer = readAnswer(bytes);
    // On a refusal nothing has been installed: `isSealed` stays false, `sendFramed` would send
    // plain bytes and `receiveControl` throws.
    if (!answer.security || !std::holds_alternative<wire::PreambleSecurity::Answer>(answer.security->value)) {
        return SessionOutcome{std::nullopt, answer};
    }
    auto session = offer.verify(bytes, pinnedKey);
    // Both preambles travelled unsealed; from here on both directions use the session's control
    // keys.
    seal(session.controlKeys);
    reader_.emplace(wire::WireRole::computer, false);
    return SessionOutcome{session, std::nullopt};
}

void TestComputerConnection::join(wire::SessionToken token, wire::ChannelKind channel, const SessionSecret& secret) {
    const JoinOffer offer(token, channel);
    sendRaw(offer.preamble());
    std::vector<std::uint8_t> bytes;
    (void)readAnswer(bytes);
    // The keys come from the offer, the raw answer bytes and the session's secret together, so the
    // answer has to be read first.
    seal(offer.keys(bytes, secret));
    // Uses the sealer made one line above, so the proof takes its first record. Nothing may be
    // sent through `sendFramed` before it.
    const auto proof = sealer_->seal({});
    sendRaw(proof.bytes);
    expectMedia(channel);
}

ComputerFilesSession TestComputerConnection::openFiles(wire::SessionToken token, const ConnectionIdentitySeed& identitySeed,
                                                      const std::optional<PeerIdentityKey>& pinnedKey) {
    const FilesHandshake::Offer offer(token, identitySeed, wire::ProtocolVersions::thisBuild());
    sendRaw(offer.preamble());
    std::vector<std::uint8_t> bytes;
    (void)readAnswer(bytes);
    // Verification comes before the keys are installed and the proof is sent, so a throw here
    // leaves the connection unsealed.
    auto session = offer.verify(bytes, std::nullopt, pinnedKey);
    seal(session.keys);
    sendRaw(sealer_->seal(session.proof).bytes);
    filesReader_.emplace(wire::WireRole::computer, wire::MessageReader::Start::onChannel(wire::ChannelKind::files()));
    return session;
}

void TestComputerConnection::sendFiles(const wire::FilesMessage& message) { sendFramed(message.encoded()); }

void TestComputerConnection::sendFileContent(const wire::FileContentHeader& header, std::span<const std::uint8_t> bytes) {
    // The prefix is built for the content's size and the content follows in the same buffer, so
    // that `sendFramed` gets one contiguous message to cut. The size is not checked here.
    auto message = header.messagePrefix(bytes.size());
    message.insert(message.end(), bytes.begin(), bytes.end());
    sendFramed(message);
}

TestComputerConnection::ReceivedFiles TestComputerConnection::receiveFiles() {
    if (!filesReader_) {
        throw Failure("not a files connection");
    }
    // A read may end in the middle of a message and produce no event, so reading goes on until
    // something is queued. Messages completed by the same read stay queued for later calls.
    while (filesPending_.empty()) {
        const auto bytes = receivePlaintext();
        filesReader_->read(std::span<const std::uint8_t>(bytes), [&](const wire::MessageEvent& event) {
            const auto* control = std::get_if<wire::MessageEvent::Control>(&event.value);
            if (control == nullptr) {
                return;
            }
            if (control->kind == wire::MessageKind::fileContent) {
                const auto content = wire::FileContent::read(control->body);
                // The chunk is copied into its own vector, so the queued entry outlives `bytes`,
                // which ends with this pass of the loop.
                filesPending_.emplace_back(ReceivedFileContent{content.header, {content.bytes.begin(), content.bytes.end()}});
            } else {
                filesPending_.emplace_back(wire::FilesMessage::decode(control->kind, control->body).message);
            }
        });
    }
    auto next = std::move(filesPending_.front());
    filesPending_.erase(filesPending_.begin());
    return next;
}

// Replaces both directions together. `limits_` is read at this moment, so limits set later do not
// reach a sealer or opener that already exists. Nothing in this class clears the two again: once
// sealed, a connection stays sealed.
void TestComputerConnection::seal(const TrafficKeys& keys) {
    sealer_ = std::make_unique<RecordSealer>(keys.sending, limits_);
    opener_ = std::make_unique<RecordOpener>(keys.receiving, limits_);
}

void TestComputerConnection::sendFramed(std::span<const std::uint8_t> bytes) {
    if (!sealer_) {
        sendRaw(bytes);
        return;
    }
    // The body runs at least once, so an empty input still produces one empty record. For a
    // maximum of M, an input of 2M + 1 bytes becomes records of M, M and 1, and one of exactly 2M
    // becomes two, without an empty one at the end.
    do {
        const auto part = bytes.first(std::min<std::size_t>(bytes.size(), wire::SealedRecord::maximumPlaintextLength));
        sendRaw(sealer_->seal(part).bytes);
        bytes = bytes.subspan(part.size());
    } while (!bytes.empty());
}

void TestComputerConnection::sendControl(const wire::ControlMessage& message) { sendFramed(message.encoded()); }

std::vector<std::uint8_t> TestComputerConnection::receivePlaintext() {
    std::vector<std::uint8_t> plaintext;
    std::array<std::uint8_t, 65536> buffer{};
    // A read can bring just part of a record, or an empty record, and then nothing is opened;
    // looping keeps the promise of at least one byte. The pieces go to the opener as they come, so
    // it is the opener that must keep a partly received record between calls.
    while (plaintext.empty()) {
        std::error_code error;
        const std::size_t count = socket_.read_some(asio::buffer(buffer), error);
        if (error) {
            throw Failure("the display ended the connection or stayed silent: " + error.message());
        }
        const auto received = std::span<const std::uint8_t>(buffer).first(count);
        if (!opener_) {
            plaintext.assign(received.begin(), received.end());
        } else {
            opener_->open(received, [&](std::span<const std::uint8_t> opened) { plaintext.insert(plaintext.end(), opened.begin(), opened.end()); });
        }
    }
    return plaintext;
}

wire::DecodedControlMessage TestComputerConnection::receiveControl() {
    if (!reader_) {
        throw Failure("not a control connection");
    }
    while (pending_.empty()) {
        const auto bytes = receivePlaintext();
        // Events other than messages are skipped, so one that carries no message merely leads to
        // another read.
        reader_->read(std::span<const std::uint8_t>(bytes), [&](const wire::ControlChannelEvent& event) {
            if (const auto* message = std::get_if<wire::ControlChannelEvent::Message>(&event.value)) {
                pending_.push_back(message->message);
            }
        });
    }
    auto next = std::move(pending_.front());
    pending_.erase(pending_.begin());
    return next;
}

bool TestComputerConnection::controlArrivesWithin(std::chrono::milliseconds wait) {
    // Decoded messages are checked first: their bytes have already left the socket, so `poll`
    // would not report them.
    if (!pending_.empty()) {
        return true;
    }
    pollfd watched{socket_.native_handle(), POLLIN, 0};
    // Limits the wait to 0 to 60'000 ms: -5 becomes 0 and returns at once, 90'000 becomes 60'000.
    // An unlimited negative value would make `poll` wait for ever. A timeout gives 0 and a failed
    // `poll` gives -1, and both count as not arrived.
    const int ready = ::poll(&watched, 1, static_cast<int>(std::clamp<std::int64_t>(wait.count(), 0, 60'000)));
    // An error or the display's end counts as arrived: `receiveControl` then says what happened.
    return ready > 0;
}

// For other kinds the media reader stays empty, and `readMedia` then throws `Failure`.
void TestComputerConnection::expectMedia(wire::ChannelKind channel) {
    if (channel == wire::ChannelKind::microphone() || channel == wire::ChannelKind::camera()) {
        mediaReader_.emplace(wire::WireRole::computer, wire::MessageReader::Start::onChannel(channel));
    }
}

bool TestComputerConnection::sendSound(const wire::SoundPacketHeader& header, std::span<const std::uint8_t> samples) {
    // The message is sent inside the callback, while the wire image that `message` points into
    // exists.
    return SoundWireImage::withMessage(OutboundSoundPacket{header, samples},
                                       [&](std::span<const std::uint8_t> message) { sendFramed(message); });
}

// Performs one read and queues whatever it completes, which may be nothing; the two receive
// methods call it in a loop.
void TestComputerConnection::readMedia() {
    if (!mediaReader_) {
        throw Failure("not a microphone or camera connection");
    }
    const auto bytes = receivePlaintext();
    // Just the parsing is inside the `try`: a `Failure` from `receivePlaintext` passes through
    // unchanged, while a `WireError` is turned into `Failure` so that callers handle one type.
    try {
        mediaReader_->read(bytes, [&](const wire::MessageEvent& event) {
            if (const auto* sound = std::get_if<wire::MessageEvent::Sound>(&event.value)) {
                microphonePackets_.push_back({sound->packet->header, {sound->packet->samples.begin(), sound->packet->samples.end()}});
            } else if (const auto* camera = std::get_if<wire::MessageEvent::Camera>(&event.value)) {
                const auto& frame = *camera->frame;
                cameraFrames_.push_back({frame.header,
                                         {frame.parameterSets.begin(), frame.parameterSets.end()},
                                         {frame.accessUnit.begin(), frame.accessUnit.end()}});
            }
        });
    } catch (const wire::WireError& error) {
        throw Failure(std::string("the display sent bytes a computer refuses: ") + error.what());
    }
}

// Camera frames that turn up while this waits go to their own queue and do not end the loop.
TestComputerConnection::ReceivedSoundPacket TestComputerConnection::receiveMicrophonePacket() {
    while (microphonePackets_.empty()) {
        readMedia();
    }
    auto next = std::move(microphonePackets_.front());
    microphonePackets_.pop_front();
    return next;
}

TestComputerConnection::ReceivedCameraFrame TestComputerConnection::receiveCameraFrame() {
    while (cameraFrames_.empty()) {
        readMedia();
    }
    auto next = std::move(cameraFrames_.front());
    cameraFrames_.pop_front();
    return next;
}

} // namespace ov::computer
