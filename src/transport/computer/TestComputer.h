#pragma once

#include "transport/admission/FilesHandshake.h"
#include "transport/computer/ComputerHandshakes.h"
#include "transport/sealing/RecordOpener.h"
#include "transport/sealing/RecordSealer.h"
#include "wire/control/ControlChannelReader.h"
#include "wire/control/ControlMessage.h"
#include "wire/files/FileContent.h"
#include "wire/files/FilesMessage.h"
#include "wire/framing/ConnectionPreamble.h"
#include "wire/framing/MessageReader.h"

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ov::computer {

/// One connection of a computer to a display, spoken the computer's way: the preamble (plain, a
/// session offer or a join offer), the display's answer, and then framed control messages, plain
/// or in sealed records. Blocking, with a receive timeout, so that tests and the command-line tool
/// can drive it step by step. Not thread-safe.
class TestComputerConnection {
public:
    /// Thrown when the display ends the connection, a receive times out or an answer is not what
    /// the computer asked for.
    class Failure : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    /// Connects over TCP, from the local address `from` when one is given (on loopback, any of
    /// 127.0.0.0/8, so one machine plays many hosts); throws `Failure` when the display cannot be
    /// reached or `from` cannot be bound. `receiveBuffer` is the socket's receive buffer asked for
    /// before connecting (SO_RCVBUF), which bounds the window the display may fill while this
    /// computer reads nothing; none: the system's.
    TestComputerConnection(const std::string& host, std::uint16_t port,
                           std::chrono::milliseconds receiveTimeout = std::chrono::milliseconds(10'000),
                           const std::optional<std::string>& from = std::nullopt,
                           std::optional<int> receiveBuffer = std::nullopt);
    ~TestComputerConnection();

    /// Sends raw bytes as they are (a preamble, garbage, anything).
    void sendRaw(std::span<const std::uint8_t> bytes);
    /// Reads exactly `count` raw bytes.
    std::vector<std::uint8_t> receiveRaw(std::size_t count);
    /// Whether the display closed the connection (reads until the end or the timeout).
    bool waitForEnd();
    /// Ends the computer's side of the stream, so the display reads every byte sent before it sees
    /// the end; the connection stays open for reading.
    void finishSending();
    /// Ends the connection with a reset (SO_LINGER 0), as a computer that vanishes does: the display
    /// sees a reset instead of an end of stream, and unread bytes are thrown away.
    void reset();

    /// Sends a preamble without a security part and reads the display's answer preamble.
    wire::ConnectionPreamble openPlain(wire::SessionToken token, wire::ChannelKind channel,
                                       wire::ProtocolVersions versions = wire::ProtocolVersions::thisBuild());
    /// Sends a session offer, checks the display's signed answer and seals from then on. An answer
    /// that is not a session answer (`encryptionRequired`, plain) is returned in `refusal`.
    struct SessionOutcome {
        std::optional<ComputerSession> session;
        std::optional<wire::ConnectionPreamble> refusal;
    };
    SessionOutcome openSealed(wire::SessionToken token, bool sealsData, const std::optional<PeerIdentityKey>& pinnedKey = std::nullopt);
    /// Joins a sealed-data session with a further connection, proves the keys and seals from then on.
    void join(wire::SessionToken token, wire::ChannelKind channel, const SessionSecret& secret);

    /// Opens a files connection of the session `token`: sends a files offer with the computer key
    /// of `identitySeed`, checks the display's signed answer (against `pinnedKey` when given) and
    /// sends the proof as the first sealed record; files messages travel sealed from then on.
    /// Throws `SealingFailure` for an answer that does not check out and `Failure` when the display
    /// ends the connection instead of answering (a declined or refused offer).
    ComputerFilesSession openFiles(wire::SessionToken token, const ConnectionIdentitySeed& identitySeed,
                                   const std::optional<PeerIdentityKey>& pinnedKey = std::nullopt);
    /// A file chunk the display sent, copied out of the stream.
    struct ReceivedFileContent {
        wire::FileContentHeader header;
        std::vector<std::uint8_t> bytes;
        friend bool operator==(const ReceivedFileContent&, const ReceivedFileContent&) = default;
    };
    using ReceivedFiles = std::variant<wire::FilesMessage, ReceivedFileContent>;
    /// Sends one files message (a request, an ask, or anything else a test wants to try).
    void sendFiles(const wire::FilesMessage& message);
    /// Sends one upload chunk of at most 1 MiB.
    void sendFileContent(const wire::FileContentHeader& header, std::span<const std::uint8_t> bytes);
    /// The next files message or file chunk from the display.
    ReceivedFiles receiveFiles();

    /// Encodes the message and sends it, in a sealed record when the connection is sealed.
    void sendControl(const wire::ControlMessage& message);
    /// Sends already framed bytes, sealed when the connection is sealed.
    void sendFramed(std::span<const std::uint8_t> bytes);
    /// The next control message from the display (skipping unknown kinds).
    wire::DecodedControlMessage receiveControl();
    /// Whether a control message is waiting or the display's bytes arrive within `wait` (zero: only
    /// what is already there); `receiveControl` then returns without waiting longer than the rest
    /// of a message takes. Lets a computer answer the display and send its beats between waits.
    bool controlArrivesWithin(std::chrono::milliseconds wait);
    /// The next plaintext bytes the display sent (opened when sealed), at least one.
    std::vector<std::uint8_t> receivePlaintext();

    /// Sends one sound packet as a computer's sound connection does (sealed when joined); false,
    /// sending nothing, when the header and the samples do not make a valid packet.
    bool sendSound(const wire::SoundPacketHeader& header, std::span<const std::uint8_t> samples);
    /// What a microphone or camera connection received from the display, its bytes copied.
    struct ReceivedSoundPacket {
        wire::SoundPacketHeader header;
        std::vector<std::uint8_t> samples;
    };
    struct ReceivedCameraFrame {
        wire::FrameHeader header;
        std::vector<std::uint8_t> parameterSets;
        std::vector<std::uint8_t> accessUnit;
    };
    /// The next packet of a microphone connection, or frame of a camera connection; throws
    /// `Failure` on another kind of connection, at the end, or for bytes the computer refuses.
    ReceivedSoundPacket receiveMicrophonePacket();
    ReceivedCameraFrame receiveCameraFrame();

    bool isSealed() const noexcept { return sealer_ != nullptr; }
    const RecordSealer* sealer() const noexcept { return sealer_.get(); }
    const RecordOpener* opener() const noexcept { return opener_.get(); }
    /// When the keys of sealings begun after this call are replaced (the standard usage limits
    /// unless changed); both ends must use the same.
    void setKeyUpdateLimits(const KeyUpdateLimits& limits) noexcept { limits_ = limits; }

private:
    wire::ConnectionPreamble readAnswer(std::vector<std::uint8_t>& bytes);
    void seal(const TrafficKeys& keys);
    void expectMedia(wire::ChannelKind channel);
    void readMedia();

    asio::io_context io_;
    asio::ip::tcp::socket socket_;
    std::unique_ptr<RecordSealer> sealer_;
    std::unique_ptr<RecordOpener> opener_;
    KeyUpdateLimits limits_ = KeyUpdateLimits::standard();
    std::optional<wire::ControlChannelReader> reader_;
    std::vector<wire::DecodedControlMessage> pending_;
    std::optional<wire::MessageReader> filesReader_;
    std::vector<ReceivedFiles> filesPending_;
    std::optional<wire::MessageReader> mediaReader_;
    std::deque<ReceivedSoundPacket> microphonePackets_;
    std::deque<ReceivedCameraFrame> cameraFrames_;
};

} // namespace ov::computer
