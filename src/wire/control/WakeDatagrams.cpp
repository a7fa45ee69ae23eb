/*
 * Turns the two wake calls into single datagrams and back. Sending writes the body as JSON and
 * puts an envelope prefix with its kind and length in front; receiving checks that prefix against
 * the real datagram size, then parses the JSON, then reads the fields. Both calls share the same
 * two file-local helpers, so they differ only in their kind and fields. The display's call also
 * lays out the bytes its signature covers, but nothing here signs or verifies.
 */
#include "wire/control/WakeDatagrams.h"

#include <limits>

#include "wire/control/Base64URL.h"
#include "wire/framing/ByteOrder.h"
#include "wire/framing/MessageEnvelope.h"
#include "wire/framing/SealingLabels.h"
#include "wire/text/ControlBody.h"
#include "wire/text/FieldReader.h"
#include "wire/text/ObjectFields.h"
#include "wire/text/StructuredTextParser.h"
#include "wire/text/WireError.h"

namespace ov::wire {

namespace {

// Length of 64 bytes in unpadded Base64: 512 bits at 6 per character is 85.33, rounded up to 86.
constexpr std::size_t maximumSignatureText = 86;

template <ControlBody T>
std::vector<std::uint8_t> datagramOf(const T& body) {
    const std::vector<std::uint8_t> text = bodyBytes(body);
    const auto prefix = MessageEnvelope::prefix(rawValue(T::kind), static_cast<std::uint32_t>(text.size()));
    std::vector<std::uint8_t> out;
    out.reserve(prefix.size() + text.size());
    out.insert(out.end(), prefix.begin(), prefix.end());
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

/// The envelope checks of a wake datagram, in order, then the body's JSON object.
StructuredObject objectOf(std::span<const std::uint8_t> datagram, MessageKind expected) {
    constexpr auto prefix = MessageEnvelope::prefixLength;
    // Must come first: the two loads below read offsets 0 to 5, the length in bytes 0 to 3 and the
    // kind in bytes 4 and 5, both little-endian.
    if (datagram.size() < prefix) {
        throw WireError::truncated(static_cast<std::int64_t>(prefix), static_cast<std::int64_t>(datagram.size()));
    }
    const std::uint16_t code = bytes::loadLE16(datagram, 4);
    if (code != rawValue(expected)) {
        throw WireError::unexpectedMessage(code);
    }
    const std::uint32_t length = bytes::loadLE32(datagram, 0);
    const std::uint32_t limit = maximumControlBodyLength(expected);
    if (length > limit) {
        throw WireError::messageTooLarge(code, length, limit);
    }
    // Equality refuses extra bytes after the body as well as a body cut short; both are reported
    // as truncated, with the expected and actual sizes.
    if (datagram.size() != std::size_t{length} + prefix) {
        throw WireError::truncated(static_cast<std::int64_t>(length) + static_cast<std::int64_t>(prefix),
                                   static_cast<std::int64_t>(datagram.size()));
    }
    return StructuredTextParser::object(datagram.subspan(prefix));
}

}  // namespace

std::vector<std::uint8_t> WakeCall::datagram() const { return datagramOf(*this); }

WakeCall WakeCall::fromDatagram(std::span<const std::uint8_t> datagram) {
    const StructuredObject object = objectOf(datagram, kind);
    FieldReader reader(FieldSubject::message(kind), object);
    return read(reader);
}

void WakeCall::write(ObjectFields& fields) const { fields.uuid("computer", computer); }
WakeCall WakeCall::read(FieldReader& reader) { return WakeCall{reader.uuid("computer")}; }

std::array<std::uint8_t, DisplayWakeCall::signedLength> DisplayWakeCall::signedBytes(const Uuid& display,
                                                                                     const Uuid& computer,
                                                                                     std::uint64_t time) noexcept {
    constexpr auto& label = WakeCallLabels::displaySigning;
    // Layout: label at 0 to 24, display at 25 to 40, computer at 41 to 56, time at 57 to 64. The
    // assertion forces a label of 25 bytes, which the fixed offsets below rely on.
    static_assert(label.size() + 16 + 16 + 8 == signedLength);
    std::array<std::uint8_t, signedLength> out{};
    std::copy(label.begin(), label.end(), out.begin());
    std::copy(display.bytes().begin(), display.bytes().end(), out.begin() + 25);
    std::copy(computer.bytes().begin(), computer.bytes().end(), out.begin() + 41);
    bytes::storeBE64(out, 57, time);
    return out;
}

std::vector<std::uint8_t> DisplayWakeCall::datagram() const { return datagramOf(*this); }

DisplayWakeCall DisplayWakeCall::fromDatagram(std::span<const std::uint8_t> datagram) {
    const StructuredObject object = objectOf(datagram, kind);
    FieldReader reader(FieldSubject::message(kind), object);
    return read(reader);
}

void DisplayWakeCall::write(ObjectFields& fields) const {
    fields.uuid("display", display);
    fields.uuid("computer", computer);
    fields.integer("time", time);
    fields.string("signature", Base64URL::encode(signature));
}

DisplayWakeCall DisplayWakeCall::read(FieldReader& reader) {
    DisplayWakeCall call;
    call.display = reader.uuid("display");
    call.computer = reader.uuid("computer");
    // The whole 64-bit range is accepted; whether the time is recent is not judged here.
    call.time = reader.integer<std::uint64_t>("time", 0, std::numeric_limits<std::uint64_t>::max());
    const auto text = reader.string("signature", maximumSignatureText);
    const auto decoded = Base64URL::decode(text);
    // The text limit only bounds the length from above: 84 characters decode to 63 bytes, for
    // example. The exact size must hold before the copy, because the target array has room for 64
    // bytes and no more.
    if (!decoded || decoded->size() != signatureLength) {
        reader.fail(FieldFault::unsupported, "signature");
    }
    std::copy(decoded->begin(), decoded->end(), call.signature.begin());
    return call;
}

}  // namespace ov::wire
