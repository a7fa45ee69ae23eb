/*
 * Describes the security part of a connection's preamble: its code, which end sends it, how long
 * the preamble is, which channels it may travel on and how it is laid out in bytes. One variant,
 * value, drives it all: the first three answers are table lookups by its index, the other two
 * branch on the alternative it holds.
 */
#include "wire/framing/PreambleSecurity.h"

#include <algorithm>

namespace ov::wire {

namespace {

template <std::size_t N>
void put(std::span<std::uint8_t> out, std::size_t at, const std::array<std::uint8_t, N>& bytes) {
    std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace

std::uint8_t PreambleSecurity::code() const noexcept {
    // Indexed by the variant's order, which is not the order of the codes: index 2 gives 4 and
    // index 5 gives 3. This table and the two below must change together with the variant's
    // alternatives.
    static constexpr std::array<std::uint8_t, 6> codes{1, 2, 4, 5, 6, 3};
    return codes[value.index()];
}

WireRole PreambleSecurity::sender() const noexcept {
    static constexpr std::array<WireRole, 6> senders{WireRole::computer, WireRole::display,  WireRole::computer,
                                                     WireRole::display,  WireRole::computer, WireRole::display};
    return senders[value.index()];
}

std::size_t PreambleSecurity::preambleLength() const noexcept {
    static constexpr std::array<std::size_t, 6> lengths{64, 176, 48, 48, 96, 32};
    return lengths[value.index()];
}

bool PreambleSecurity::travels(ChannelKind channel) const noexcept {
    using C = ChannelKind::Case;
    const auto c = channel.which;
    if (std::holds_alternative<SessionOffer>(value) || std::holds_alternative<EncryptionRequired>(value)) {
        return c == C::control;
    }
    if (std::holds_alternative<Answer>(value)) {
        return c == C::control || c == C::files;
    }
    if (std::holds_alternative<FilesOffer>(value)) {
        return c == C::files;
    }
    // Only JoinOffer and JoinAnswer are left here.
    return c == C::video || c == C::sound || c == C::microphone || c == C::camera;
}

void PreambleSecurity::writeInto(std::span<std::uint8_t> out) const noexcept {
    // Bytes 29 to 31 are zeroed for every alternative; only SessionOffer then writes byte 29
    // again. out must be long enough for the fields below, as put does not check.
    out[codeOffset] = code();
    out[29] = 0;
    out[30] = 0;
    out[31] = 0;
    std::visit(
        [&](const auto& part) {
            using T = std::decay_t<decltype(part)>;
            if constexpr (std::is_same_v<T, SessionOffer>) {
                // Bit 0 set means the data channels stay plain.
                out[29] = part.sealsData ? 0 : 1;
                put(out, 32, part.ephemeralKey.bytes);
            } else if constexpr (std::is_same_v<T, Answer>) {
                put(out, 32, part.answer.ephemeralKey.bytes);
                put(out, 64, part.answer.identityKey.bytes);
                put(out, 96, part.answer.installation.bytes());
                put(out, 112, part.answer.signature.bytes);
            } else if constexpr (std::is_same_v<T, JoinOffer> || std::is_same_v<T, JoinAnswer>) {
                put(out, 32, part.nonce.bytes);
            } else if constexpr (std::is_same_v<T, FilesOffer>) {
                put(out, 32, part.ephemeralKey.bytes);
                put(out, 64, part.identity.bytes);
            }
        },
        value);
}

}  // namespace ov::wire
