/*
 * Draws, parses and serialises session tokens, with fromBytes as the shared gate that keeps an
 * all-zero value out.
 */
#include "wire/framing/SessionToken.h"

#include "core/identity/RandomBytes.h"
#include "wire/framing/ByteOrder.h"

namespace ov::wire {

SessionToken SessionToken::random() {
    std::array<std::uint8_t, byteCount> raw{};
    while (true) {
        RandomBytes::fill(raw.data(), raw.size());
        // The size is right by construction, so a refusal here means sixteen zero bytes and the
        // loop draws again.
        if (auto token = fromBytes(raw)) {
            return *token;
        }
    }
}

std::optional<SessionToken> SessionToken::fromBytes(std::span<const std::uint8_t> raw) noexcept {
    if (raw.size() != byteCount) {
        return std::nullopt;
    }
    // bytes() stores both halves in the same order, so a parsed token gives back its input
    // exactly.
    const SessionToken token{bytes::loadBE64(raw, 0), bytes::loadBE64(raw, 8)};
    if (token.leading == 0 && token.trailing == 0) {
        return std::nullopt;
    }
    return token;
}

std::array<std::uint8_t, SessionToken::byteCount> SessionToken::bytes() const noexcept {
    std::array<std::uint8_t, byteCount> out{};
    bytes::storeBE64(out, 0, leading);
    bytes::storeBE64(out, 8, trailing);
    return out;
}

}  // namespace ov::wire
