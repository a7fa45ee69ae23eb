/*
 * Turns a connection preamble into bytes and back. Reading has two stages: the one-argument
 * `decode` checks the 28 fixed bytes and returns the stated total, which tells a caller how many
 * bytes the whole preamble needs. The two-argument `decode` runs that stage first, then requires
 * all the stated bytes and reads the security part according to its code. Refused input leaves
 * either stage as a thrown `WireError`.
 */
#include "wire/framing/ConnectionPreamble.h"

#include <algorithm>

#include "wire/framing/ByteOrder.h"
#include "wire/text/WireError.h"

namespace ov::wire {

namespace {

// The caller must already know that `T::byteCount` bytes are present from `at`, since `subspan`
// does not check its range.
template <class T>
T fixedAt(std::span<const std::uint8_t> bytes, std::size_t at) {
    return *T::fromBytes(bytes.subspan(at, T::byteCount));
}

[[noreturn]] void securityFault() { throw WireError::invalidPreamble(PreambleFault::security()); }

}  // namespace

std::size_t ConnectionPreamble::length() const noexcept { return security ? security->preambleLength() : encodedLength; }

std::size_t ConnectionPreamble::write(std::span<std::uint8_t> out) const {
    const std::size_t total = length();
    if (out.size() < total) {
        throw WireError::bufferTooSmall(static_cast<std::int64_t>(total), static_cast<std::int64_t>(out.size()));
    }
    // Clears the whole preamble first, so that a byte no later step sets goes out as zero and not
    // as whatever the buffer held.
    std::fill(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(total), 0);
    std::copy(magic.begin(), magic.end(), out.begin());
    bytes::storeLE16(out, 4, static_cast<std::uint16_t>(total));
    bytes::storeLE16(out, 6, versions.current);
    bytes::storeLE16(out, 8, versions.oldestUnderstood);
    out[10] = channel.code();
    out[11] = channel.isVideo() ? channel.stream : 0;
    const auto token = sessionToken.bytes();
    std::copy(token.begin(), token.end(), out.begin() + 12);
    if (security) {
        security->writeInto(out.first(total));
    }
    return total;
}

std::vector<std::uint8_t> ConnectionPreamble::encoded() const {
    std::vector<std::uint8_t> out(length());
    write(out);
    return out;
}

DecodedPreamble ConnectionPreamble::decode(std::span<const std::uint8_t> in) {
    if (in.size() < encodedLength) {
        throw WireError::truncated(static_cast<std::int64_t>(encodedLength), static_cast<std::int64_t>(in.size()));
    }
    if (!std::equal(magic.begin(), magic.end(), in.begin())) {
        throw WireError::invalidPreamble(PreambleFault::magic());
    }
    const std::uint16_t total = bytes::loadLE16(in, 4);
    // A total of 28 means no security part. Anything from 29 to 256 passes here, and the
    // two-argument overload then narrows it to the one length its code allows.
    if (total < encodedLength || total > maximumLength) {
        throw WireError::invalidPreamble(PreambleFault::length(total));
    }
    const ProtocolVersions versions{bytes::loadLE16(in, 6), bytes::loadLE16(in, 8)};
    if (!versions.isValid()) {
        throw WireError::invalidPreamble(PreambleFault::versions());
    }
    const std::uint8_t code = in[10];
    const std::uint8_t stream = in[11];
    // Keeps two refusals apart that `ChannelKind::from` would merge: with unknown codes gone, an
    // empty result below can only mean a bad stream byte. Code 2 with stream 16 and code 1 with
    // stream 1 both pass here and fail there.
    if (code < 1 || code > 7) {
        throw WireError::invalidPreamble(PreambleFault::channel(code));
    }
    const auto channel = ChannelKind::from(code, stream);
    if (!channel) {
        throw WireError::invalidPreamble(PreambleFault::streamIndex(stream));
    }
    const auto token = SessionToken::fromBytes(in.subspan(12, SessionToken::byteCount));
    if (!token) {
        throw WireError::invalidPreamble(PreambleFault::token());
    }
    return {ConnectionPreamble{versions, *token, *channel, std::nullopt}, total};
}

ConnectionPreamble ConnectionPreamble::decode(std::span<const std::uint8_t> in, WireRole sentBy) {
    auto [preamble, total] = decode(in);
    // Returns before `sentBy` is compared, because a bare 28-byte preamble names no sender.
    if (total == encodedLength) {
        // A files connection is always sealed, so it always carries a security part.
        if (preamble.channel.which == ChannelKind::Case::files) {
            securityFault();
        }
        return preamble;
    }
    if (in.size() < total) {
        throw WireError::truncated(static_cast<std::int64_t>(total), static_cast<std::int64_t>(in.size()));
    }
    const std::uint8_t code = in[PreambleSecurity::codeOffset];
    // The code must lie in 1 to 6 before it may index `lengths`, whose entry 0 is a filler.
    if (!preamble.versions.canSeal() || code < 1 || code > 6) {
        securityFault();
    }
    // Each code has one total length; the body is read only once it is known to be there.
    static constexpr std::array<std::size_t, 7> lengths{0, 64, 176, 32, 48, 48, 96};
    // Keeps the fixed offsets below inside the input. Code 2, for example, needs 176 bytes: keys
    // at 32 and 64, a 16-byte id at 96 and a signature from 112 to the end.
    if (total != lengths[code]) {
        securityFault();
    }
    std::optional<PreambleSecurity> security;
    switch (code) {
        // The flag is inverted on the wire: the second argument is true when bit 0 of byte 29 is
        // clear. The other seven bits are not looked at here.
        case 1: security = PreambleSecurity::sessionOffer(fixedAt<SecurityPublicKey>(in, 32), (in[29] & 0x01) == 0); break;
        case 2: {
            Uuid::Bytes installation{};
            std::copy_n(in.begin() + 96, installation.size(), installation.begin());
            security = PreambleSecurity::sessionAnswer(SessionAnswer{fixedAt<SecurityPublicKey>(in, 32),
                                                                     fixedAt<SecurityPublicKey>(in, 64), Uuid(installation),
                                                                     fixedAt<SecuritySignature>(in, 112)});
            break;
        }
        case 3: security = PreambleSecurity::encryptionRequired(); break;
        case 4: security = PreambleSecurity::joinOffer(fixedAt<JoinNonce>(in, 32)); break;
        case 5: security = PreambleSecurity::joinAnswer(fixedAt<JoinNonce>(in, 32)); break;
        case 6:
            security = PreambleSecurity::filesOffer(fixedAt<SecurityPublicKey>(in, 32), fixedAt<SecurityPublicKey>(in, 64));
            break;
        default: securityFault();
    }
    // Code and length settle only the layout, so a well-formed part is still refused when the
    // other role should have sent it or it does not belong on this channel.
    if (security->sender() != sentBy || !security->travels(preamble.channel)) {
        securityFault();
    }
    preamble.security = std::move(security);
    return preamble;
}

}  // namespace ov::wire
