#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace ov::wire {

namespace detail {
/// A fixed label's bytes without the literal's terminator; the length is checked at
/// compile time against the length both ends of a link agreed on.
template <std::size_t N, std::size_t M>
    requires(M == N + 1)
consteval std::array<std::uint8_t, N> label(const char (&text)[M]) {
    std::array<std::uint8_t, N> bytes{};
    for (std::size_t i = 0; i < N; ++i) {
        if (text[i] < 0x20 || text[i] > 0x7E) {
            throw "labels are printable ASCII";
        }
        bytes[i] = static_cast<std::uint8_t>(text[i]);
    }
    return bytes;
}
}  // namespace detail

/// The labels the transport mixes into its handshake transcripts and key derivations.
/// Their bytes are part of the protocol: changing one breaks every link with an older
/// build, so they are pinned by tests.
struct SealingLabels {
    static constexpr auto sessionTranscript = detail::label<11>("ovw-session");
    static constexpr auto joinTranscript = detail::label<8>("ovw-join");
    static constexpr auto sessionSecret = detail::label<18>("ovw-session-secret");
    static constexpr auto controlComputerToDisplay = detail::label<15>("ovw-control-c2d");
    static constexpr auto controlDisplayToComputer = detail::label<15>("ovw-control-d2c");
    static constexpr auto dataComputerToDisplay = detail::label<12>("ovw-data-c2d");
    static constexpr auto dataDisplayToComputer = detail::label<12>("ovw-data-d2c");
    static constexpr auto keyUpdate = detail::label<14>("ovw-key-update");
    static constexpr auto filesTranscript = detail::label<9>("ovw-files");
    static constexpr auto filesSecret = detail::label<16>("ovw-files-secret");
    static constexpr auto filesComputerToDisplay = detail::label<13>("ovw-files-c2d");
    static constexpr auto filesDisplayToComputer = detail::label<13>("ovw-files-d2c");
    static constexpr auto filesComputerProof = detail::label<18>("ovw-computer-proof");

    /// Byte length of every secret and traffic key derived with these labels.
    static constexpr std::size_t secretLength = 32;
};

/// The labels of the remote-device datagram link.
struct RemoteLinkLabels {
    static constexpr auto transcript = detail::label<11>("ovr-hs-hash");
    static constexpr auto initMac = detail::label<17>("ovr-init-mac-key1");
    static constexpr auto rejectMac = detail::label<19>("ovr-reject-mac-key1");
    static constexpr auto pairingIdentifier = detail::label<19>("ovr-pairing-ident-1");
    static constexpr auto pairingTag = detail::label<20>("ovr-pairing-tag-key1");
    static constexpr auto counterMask = detail::label<7>("ovr-ctr");
    static constexpr auto deviceHandle = detail::label<22>("ovr-device-handle-key1");
    static constexpr auto advertisementTag = detail::label<19>("ovr-advert-tag-key1");
    static constexpr auto meetingAnnounce = detail::label<25>("ovr-meeting-announce-key1");
    static constexpr auto offerAnnounce = detail::label<23>("ovr-offer-announce-key1");
    static constexpr auto computerHandshake = detail::label<20>("ovr-computer-hs-key1");
    static constexpr auto deviceHandshake = detail::label<18>("ovr-device-hs-key1");
    static constexpr auto computerSignature = detail::label<17>("ovr-computer-sig1");
    static constexpr auto deviceSignature = detail::label<15>("ovr-device-sig1");
    static constexpr auto computerTraffic = detail::label<25>("ovr-computer-traffic-key1");
    static constexpr auto deviceTraffic = detail::label<23>("ovr-device-traffic-key1");
    static constexpr auto pairingDigits = detail::label<23>("ovr-pairing-digits-key1");
    static constexpr auto pairingKey = detail::label<20>("ovr-pairing-secret-1");
    static constexpr auto keyUpdate = detail::label<19>("ovr-key-update-key1");
};

/// The label at the start of the 65 bytes a display signs in its wake call.
struct WakeCallLabels {
    static constexpr auto displaySigning = detail::label<25>("ovw-display-wake-call-sig");
};

}  // namespace ov::wire
