#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "wire/framing/MessageEnvelope.h"
#include "wire/framing/MessageKind.h"
#include "wire/text/ControlBody.h"
#include "wire/text/FieldReader.h"
#include "wire/text/StructuredTextParser.h"
#include "wire/text/WireError.h"

// The envelope and body steps that the files and clipboard channels' text messages share.
namespace ov::wire::channelMessage {

/// Refuses a body over its kind's limit: the writer's check and, on receipt, the bound that
/// holds before the parser builds anything from the peer's bytes.
inline void checkBodyLength(MessageKind kind, std::size_t length) {
    const std::uint32_t limit = maximumControlBodyLength(kind);
    if (length > limit) {
        throw WireError::messageTooLarge(rawValue(kind), length, limit);
    }
}

/// The 6-byte prefix and the body, written once into one buffer (the prefix is filled in
/// when the body's length is known).
template <ControlBody T>
std::vector<std::uint8_t> encoded(const T& body) {
    std::vector<std::uint8_t> out;
    // Room for a small body up front; this also keeps GCC 12 from a false array-bounds
    // warning about growing a 6-byte vector.
    out.reserve(256);
    out.resize(MessageEnvelope::prefixLength);
    appendBody(body, out);
    const std::size_t length = out.size() - MessageEnvelope::prefixLength;
    checkBodyLength(T::kind, length);
    MessageEnvelope::writePrefix(rawValue(T::kind), static_cast<std::uint32_t>(length), out);
    return out;
}

/// Parses a body of a kind already known to be one of the channel's and reads it as `T`.
template <class Decoded, ControlBody T>
Decoded decode(std::span<const std::uint8_t> body) {
    checkBodyLength(T::kind, body.size());
    const StructuredObject object = StructuredTextParser::object(body);
    FieldReader reader(FieldSubject::message(T::kind), object);
    T value = T::read(reader);
    return Decoded{{std::move(value)}, reader.ignoredFields()};
}

}  // namespace ov::wire::channelMessage
