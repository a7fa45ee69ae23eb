#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace ov::wire {

/// The byte layouts of the remote-device link's five datagram types. Only bytes are laid out and
/// checked here; MACs, seals and keys come from the link's user. Every constructor applies the
/// decoder's own length rules, so nothing is written that a reader would refuse; every fault is a
/// thrown `WireError` and nothing partial is returned.
enum class RemoteLinkPacketType : std::uint8_t {
    initiation = 0x41,
    response = 0x42,
    finish = 0x43,
    data = 0x44,
    reject = 0x45,
};

/// A closed range of plaintext lengths, and the sealed range it gives with the 16-byte tag.
struct RemoteLinkSealedLengths {
    std::size_t plaintextLowest = 0;
    std::size_t plaintextHighest = 0;
    constexpr std::size_t sealedLowest() const noexcept { return plaintextLowest + 16; }
    constexpr std::size_t sealedHighest() const noexcept { return plaintextHighest + 16; }
};

using RemoteLinkBytes = std::vector<std::uint8_t>;

struct RemoteLinkInit {
    static constexpr std::size_t length = 84;
    static constexpr std::size_t authenticatedLength = 68;

    std::uint8_t version = 0;
    bool isPairing = false;
    std::array<std::uint8_t, 8> pairingTag{};
    std::uint64_t maskedCounter = 0;
    std::array<std::uint8_t, 32> ephemeralKey{};
    std::array<std::uint8_t, 16> nonce{};
    std::array<std::uint8_t, 16> mac{};

    /// Throws `invalidRemoteLink(fieldLength)` for a field of the wrong length.
    static RemoteLinkInit make(std::uint8_t version, bool isPairing, std::span<const std::uint8_t> pairingTag,
                               std::uint64_t maskedCounter, std::span<const std::uint8_t> ephemeralKey,
                               std::span<const std::uint8_t> nonce, std::span<const std::uint8_t> mac);
    RemoteLinkInit withMac(std::span<const std::uint8_t> mac) const;
    RemoteLinkBytes authenticatedBytes() const;
    RemoteLinkBytes encoded() const;
    bool operator==(const RemoteLinkInit&) const = default;
};

struct RemoteLinkResponse {
    static constexpr std::size_t headerLength = 76;
    static constexpr RemoteLinkSealedLengths sealedLengths{64, 162};

    std::uint8_t version = 0;
    std::array<std::uint8_t, 8> pairingTag{};
    std::uint64_t counterEcho = 0;
    std::uint64_t computerConnection = 0;
    std::array<std::uint8_t, 32> ephemeralKey{};
    std::array<std::uint8_t, 16> nonce{};
    RemoteLinkBytes sealed;

    static RemoteLinkResponse make(std::uint8_t version, std::span<const std::uint8_t> pairingTag,
                                   std::uint64_t counterEcho, std::uint64_t computerConnection,
                                   std::span<const std::uint8_t> ephemeralKey, std::span<const std::uint8_t> nonce,
                                   RemoteLinkBytes sealed);
    static RemoteLinkBytes header(std::uint8_t version, std::span<const std::uint8_t> pairingTag,
                                  std::uint64_t counterEcho, std::uint64_t computerConnection,
                                  std::span<const std::uint8_t> ephemeralKey, std::span<const std::uint8_t> nonce);
    RemoteLinkBytes header() const;
    RemoteLinkBytes encoded() const;
    bool operator==(const RemoteLinkResponse&) const = default;
};

struct RemoteLinkFinish {
    static constexpr std::size_t headerLength = 20;
    static constexpr RemoteLinkSealedLengths sealedLengths{64, 210};

    std::uint8_t version = 0;
    std::uint64_t computerConnection = 0;
    std::uint64_t deviceConnection = 0;
    RemoteLinkBytes sealed;

    static RemoteLinkFinish make(std::uint8_t version, std::uint64_t computerConnection, std::uint64_t deviceConnection,
                                 RemoteLinkBytes sealed);
    static RemoteLinkBytes header(std::uint8_t version, std::uint64_t computerConnection, std::uint64_t deviceConnection);
    RemoteLinkBytes header() const;
    RemoteLinkBytes encoded() const;
    bool operator==(const RemoteLinkFinish&) const = default;
};

enum class RemoteLinkRejectReason : std::uint8_t { version = 1, busy = 2, pairingOver = 3, stopped = 4 };

struct RemoteLinkReject {
    static constexpr std::size_t length = 52;
    static constexpr std::size_t authenticatedLength = 36;

    std::uint8_t version = 0;
    RemoteLinkRejectReason reason = RemoteLinkRejectReason::version;
    std::array<std::uint8_t, 8> pairingTag{};
    std::uint64_t counterEcho = 0;
    std::array<std::uint8_t, 16> nonceEcho{};
    std::array<std::uint8_t, 16> mac{};

    static RemoteLinkReject make(std::uint8_t version, RemoteLinkRejectReason reason,
                                 std::span<const std::uint8_t> pairingTag, std::uint64_t counterEcho,
                                 std::span<const std::uint8_t> nonceEcho, std::span<const std::uint8_t> mac);
    RemoteLinkReject withMac(std::span<const std::uint8_t> mac) const;
    RemoteLinkBytes authenticatedBytes() const;
    RemoteLinkBytes encoded() const;
    bool operator==(const RemoteLinkReject&) const = default;
};

/// A data packet's header; the key epoch is the packet number shifted right by 30, so packet
/// numbers stay below 2^38.
class RemoteLinkDataHeader {
public:
    static constexpr std::size_t length = 20;

    /// Throws `invalidRemoteLink(keyEpoch)` for a packet number of 2^38 or more.
    RemoteLinkDataHeader(std::uint64_t receiverConnection, std::uint64_t packetNumber);
    /// Reads the first 20 bytes; throws for a short view, reserved bytes or an inconsistent epoch.
    static RemoteLinkDataHeader read(std::span<const std::uint8_t> bytes);

    std::uint64_t receiverConnection() const noexcept { return receiverConnection_; }
    std::uint64_t packetNumber() const noexcept { return packetNumber_; }
    std::uint8_t keyEpoch() const noexcept { return static_cast<std::uint8_t>(packetNumber_ >> 30); }
    RemoteLinkBytes encoded() const;
    /// Throws `bufferTooSmall(20, available)` without writing when the buffer is short.
    void write(std::span<std::uint8_t> buffer) const;

    bool operator==(const RemoteLinkDataHeader&) const = default;

private:
    std::uint64_t receiverConnection_ = 0;
    std::uint64_t packetNumber_ = 0;
};

struct RemoteLinkDataPacket {
    static constexpr RemoteLinkSealedLengths sealedLengths{64, 1196};

    RemoteLinkDataHeader header;
    RemoteLinkBytes sealed;

    static RemoteLinkDataPacket make(RemoteLinkDataHeader header, RemoteLinkBytes sealed);
    static RemoteLinkDataPacket read(std::span<const std::uint8_t> bytes);
    RemoteLinkBytes encoded() const;
    bool operator==(const RemoteLinkDataPacket&) const = default;
};

struct RemoteLinkPacket {
    std::variant<RemoteLinkInit, RemoteLinkResponse, RemoteLinkFinish, RemoteLinkDataPacket, RemoteLinkReject> value;

    RemoteLinkBytes encoded() const;
    static RemoteLinkPacket decode(std::span<const std::uint8_t> bytes);

    bool operator==(const RemoteLinkPacket&) const = default;
};

}  // namespace ov::wire
