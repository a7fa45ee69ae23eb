#include "wire/control/ControlMessage.h"

#include <algorithm>
#include <array>
#include <optional>

#include "wire/framing/MessageEnvelope.h"
#include "wire/text/FieldReader.h"
#include "wire/text/StructuredTextParser.h"
#include "wire/text/WireError.h"

namespace ov::wire {
namespace {

using Body = ControlMessage::Body;
using Reader = Body (*)(FieldReader&);

template <class T>
Body readAs(FieldReader& reader) {
    return Body(T::read(reader));
}

/// Every control kind has a code below this (they end at 75).
constexpr std::size_t controlCodeBound = 128;

/// The body reader of each control kind code, filled from the alternatives' own kinds, so a
/// decode is one table look-up.
template <std::size_t... I>
constexpr std::array<Reader, controlCodeBound> readerTable(std::index_sequence<I...>) {
    std::array<Reader, controlCodeBound> table{};
    ((table[rawValue(std::variant_alternative_t<I, Body>::kind)] = &readAs<std::variant_alternative_t<I, Body>>), ...);
    return table;
}

constexpr auto readers = readerTable(std::make_index_sequence<std::variant_size_v<Body>>{});

template <std::size_t... I>
constexpr bool kindsAreDistinctControlKinds(std::index_sequence<I...>) {
    constexpr std::array<MessageKind, sizeof...(I)> kinds{std::variant_alternative_t<I, Body>::kind...};
    for (std::size_t a = 0; a < kinds.size(); ++a) {
        for (std::size_t b = a + 1; b < kinds.size(); ++b) {
            if (kinds[a] == kinds[b]) {
                return false;
            }
        }
    }
    return true;
}
static_assert(kindsAreDistinctControlKinds(std::make_index_sequence<std::variant_size_v<Body>>{}),
              "every control message case has a kind of its own");

}  // namespace

MessageKind ControlMessage::kind() const noexcept {
    return std::visit([](const auto& body) { return std::decay_t<decltype(body)>::kind; }, body_);
}

/// Bodies are written into this thread's scratch buffer, which keeps its capacity, and copied
/// out at their exact length: one allocation per message however the body grew.
static std::vector<std::uint8_t>& scratch(std::size_t reserved) {
    thread_local std::vector<std::uint8_t> buffer;
    buffer.assign(reserved, 0);
    return buffer;
}

std::vector<std::uint8_t> ControlMessage::encodedBody() const {
    auto& out = scratch(0);
    std::visit([&out](const auto& body) { appendBody(body, out); }, body_);
    return std::vector<std::uint8_t>(out.begin(), out.end());
}

std::vector<std::uint8_t> ControlMessage::encoded() const {
    // The body is written after room for the prefix, which is filled in once its length is known.
    auto& out = scratch(MessageEnvelope::prefixLength);
    std::visit([&out](const auto& body) { appendBody(body, out); }, body_);
    const MessageKind messageKind = kind();
    const std::uint64_t length = out.size() - MessageEnvelope::prefixLength;
    const std::uint32_t limit = maximumControlBodyLength(messageKind);
    if (length > limit) {
        throw WireError::messageTooLarge(rawValue(messageKind), length, limit);
    }
    MessageEnvelope::writePrefix(rawValue(messageKind), static_cast<std::uint32_t>(length), out);
    return std::vector<std::uint8_t>(out.begin(), out.end());
}

DecodedControlMessage ControlMessage::decode(MessageKind kind, std::span<const std::uint8_t> body) {
    if (!travelsOnControlChannel(kind)) {
        throw WireError::unexpectedMessage(rawValue(kind));
    }
    const Reader read = rawValue(kind) < controlCodeBound ? readers[rawValue(kind)] : nullptr;
    if (read == nullptr) {
        // A control kind whose body this build cannot read yet.
        throw WireError::unexpectedMessage(rawValue(kind));
    }
    const StructuredObject object = StructuredTextParser::object(body);
    FieldReader reader(FieldSubject::message(kind), object);
    ControlMessage message(read(reader));
    return DecodedControlMessage{std::move(message), reader.ignoredFields(), reader.clamped()};
}

DecodedControlMessage ControlMessage::decode(MessageKind kind, const std::vector<std::uint8_t>& body) {
    return decode(kind, std::span<const std::uint8_t>(body));
}

bool hasPrefix(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> prefix) noexcept {
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

}  // namespace ov::wire
