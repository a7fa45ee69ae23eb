/*
 * Encodes and decodes the messages exchanged with a camera helper, and sorts their kinds by
 * session, direction and role. Each message starts with a contract version and a kind code,
 * followed by whatever payload that kind has. The variant alternative fixes the kind, except for
 * Bare, which carries its kind as a value. encoded and decode must agree on field order for each
 * payload, and both lean on the CameraLinkList code for camera entries. A caller that knows which
 * session and direction it is serving uses the longer decode, which adds that test to the plain
 * one.
 */
#include "camera/link/HelperMessage.h"

#include <stdexcept>

namespace ov::camera {

namespace {

using Kind = HelperMessageKind;
constexpr std::size_t maximumText = CameraLinkEntry::maximumTextBytes;

// Shared by the payloads that name a camera, so an identifier of another flavour is refused in one
// place. Empty text is not allowed.
std::string readIdentifier(LittleEndianReader& reader, CameraLinkFlavour flavour) {
    auto identifier = reader.readText(maximumText, false);
    if (!CameraIdentifiers::carriesPrefix(identifier, flavour)) {
        throw CameraLinkError(CameraLinkError::Case::foreignPrefix);
    }
    return identifier;
}

// Lists the kinds that have a payload struct; the rest count as bare. A new kind with a payload
// must be added here, or encoded would accept it as Bare and send it without its fields.
bool isBareKind(Kind kind) noexcept {
    switch (kind) {
    case Kind::hello:
    case Kind::writeList:
    case Kind::attachedHelper:
    case Kind::unknownSchema:
    case Kind::written:
    case Kind::writeFoundNoExtension:
    case Kind::demand:
    case Kind::attach:
    case Kind::frame:
        return false;
    default:
        return true;
    }
}

} // namespace

// The table behind fromCode. A kind left out of it is refused by decode as unknown, even if the
// enum and the switch know it. The list is built on first use and then shared.
const std::vector<HelperMessageKind>& HelperMessageKinds::allCases() {
    static const std::vector<HelperMessageKind> kinds{
        Kind::hello,  Kind::writeList, Kind::retire, Kind::attachedHelper, Kind::noExtension, Kind::unknownSchema,
        Kind::written, Kind::writeFoundNoExtension, Kind::retiring, Kind::demand, Kind::extensionGone, Kind::attach,
        Kind::start, Kind::stop, Kind::frame, Kind::attachedCamera, Kind::notFound, Kind::done, Kind::enqueued,
        Kind::skipped, Kind::lost};
    return kinds;
}

// Searches the table instead of casting, because the codes have gaps: 3 gives retire, while 4
// gives none.
std::optional<HelperMessageKind> HelperMessageKinds::fromCode(std::uint16_t code) noexcept {
    for (const auto kind : allCases()) {
        if (static_cast<std::uint16_t>(kind) == code) {
            return kind;
        }
    }
    return std::nullopt;
}

// Relies on the numbering: codes from 31 up belong to the sink session, so extensionGone (22) is
// control while attach (31) and lost (51) are sink. New codes must keep to these ranges.
HelperSession HelperMessageKinds::session(HelperMessageKind kind) noexcept {
    return static_cast<std::uint16_t>(kind) >= 31 ? HelperSession::sink : HelperSession::control;
}

// Codes 1 to 3 and 31 to 34 go to the helper and all others to the app. A new request outside
// those ranges would be classed as going the wrong way and refused by the longer decode.
HelperDirection HelperMessageKinds::direction(HelperMessageKind kind) noexcept {
    const auto code = static_cast<std::uint16_t>(kind);
    return code <= 3 || (code >= 31 && code <= 34) ? HelperDirection::toHelper : HelperDirection::toApp;
}

// Not the same as going to the app: demand (21), extensionGone (22) and lost (51) go there too but
// answer no request.
bool HelperMessageKinds::isReply(HelperMessageKind kind) noexcept {
    const auto code = static_cast<std::uint16_t>(kind);
    return (code >= 11 && code <= 16) || (code >= 41 && code <= 45);
}

HelperMessageKind HelperMessage::kind() const noexcept {
    return std::visit(
        [](const auto& v) -> HelperMessageKind {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Hello>) {
                return Kind::hello;
            } else if constexpr (std::is_same_v<T, WriteList>) {
                return Kind::writeList;
            } else if constexpr (std::is_same_v<T, AttachedHelper>) {
                return Kind::attachedHelper;
            } else if constexpr (std::is_same_v<T, UnknownSchema>) {
                return Kind::unknownSchema;
            } else if constexpr (std::is_same_v<T, Written>) {
                return Kind::written;
            } else if constexpr (std::is_same_v<T, WriteFoundNoExtension>) {
                return Kind::writeFoundNoExtension;
            } else if constexpr (std::is_same_v<T, Demand>) {
                return Kind::demand;
            } else if constexpr (std::is_same_v<T, Attach>) {
                return Kind::attach;
            } else if constexpr (std::is_same_v<T, Frame>) {
                return Kind::frame;
            } else {
                // Reached for Bare, the one alternative with a kind field. A new alternative
                // without its own branch above fails to compile here unless it has such a field
                // too.
                return v.kind;
            }
        },
        value);
}

std::vector<std::uint8_t> HelperMessage::encoded() const {
    // Stops a mistake in the calling code, hence logic_error and not CameraLinkError: Bare{frame}
    // would otherwise go out as a header without its two times.
    if (const auto* bare = std::get_if<Bare>(&value); bare && !isBareKind(bare->kind)) {
        throw std::logic_error("a helper message of a kind with a payload was made without it");
    }
    // The writer is local, so a throw from any branch below discards what was written so far.
    LittleEndianWriter writer;
    writer.reserve(32);
    writer.write(HelperMessageKinds::contractVersion);
    // Version and code make four bytes: retire encodes as 1, 0, 3, 0 and ends there.
    writer.write(static_cast<std::uint16_t>(kind()));
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Hello>) {
                writer.writeRaw(v.writer.bytes);
                writer.write(static_cast<std::uint8_t>(v.flavour));
            } else if constexpr (std::is_same_v<T, WriteList>) {
                CameraLinkList::write(v.entries, writer);
            } else if constexpr (std::is_same_v<T, AttachedHelper>) {
                writer.write(v.schemaVersion);
                writer.write(v.processIdentifier);
            } else if constexpr (std::is_same_v<T, UnknownSchema>) {
                writer.write(v.schemaVersion);
            } else if constexpr (std::is_same_v<T, Written>) {
                // The limit of 16 matches the one decode applies and keeps the count within its
                // byte.
                if (v.legacyIdentifiers.size() > CameraLinkList::maximumEntries) {
                    throw CameraLinkError(CameraLinkError::Case::tooManyEntries,
                                          static_cast<std::int64_t>(v.legacyIdentifiers.size()));
                }
                writer.write(static_cast<std::uint8_t>(v.legacyIdentifiers.size()));
                for (const auto& identifier : v.legacyIdentifiers) {
                    writer.writeText(identifier, maximumText, false);
                }
            } else if constexpr (std::is_same_v<T, WriteFoundNoExtension>) {
                writer.write(v.status);
            } else if constexpr (std::is_same_v<T, Demand>) {
                writer.writeText(v.legacyIdentifier, maximumText, false);
                writer.write(v.demand.clients);
                // A missing format index travels as the reserved value noFormat, which decode
                // turns back into none.
                writer.write(v.demand.activeFormatIndex.value_or(CameraLinkDemand::noFormat));
            } else if constexpr (std::is_same_v<T, Attach>) {
                writer.writeText(v.legacyIdentifier, maximumText, false);
            } else if constexpr (std::is_same_v<T, Frame>) {
                writer.write(v.presentationTime);
                writer.write(v.duration);
            }
        },
        value);
    return writer.take();
}

// Checks the version, then the code, then the payload, so each step reads only what the one before
// has vouched for. The version and the unknown code are carried in their errors.
HelperMessage HelperMessage::decode(std::span<const std::uint8_t> bytes, CameraLinkFlavour flavour) {
    LittleEndianReader reader(bytes);
    const auto version = reader.readUInt16();
    if (version != HelperMessageKinds::contractVersion) {
        throw CameraLinkError(CameraLinkError::Case::contractVersion, version);
    }
    const auto code = reader.readUInt16();
    const auto kind = HelperMessageKinds::fromCode(code);
    if (!kind) {
        throw CameraLinkError(CameraLinkError::Case::unknownKind, code);
    }
    // Starts as a bare message of the decoded kind. Kinds with a payload replace the value below,
    // while the default branch leaves it as it is.
    HelperMessage message{Bare{*kind}};
    switch (*kind) {
    case Kind::hello: {
        const auto token = CameraWriterToken::make(reader.readRaw(CameraWriterToken::length));
        if (!token) {
            throw CameraLinkError(CameraLinkError::Case::invalidToken);
        }
        const auto named = CameraLinkFlavours::fromRawValue(reader.readByte());
        // An unknown flavour byte and a known but different flavour are reported alike, with the
        // same case as an identifier of another flavour.
        if (!named || *named != flavour) {
            throw CameraLinkError(CameraLinkError::Case::foreignPrefix);
        }
        message.value = Hello{*token, *named};
        break;
    }
    case Kind::writeList:
        message.value = WriteList{CameraLinkList::readEntries(reader, flavour)};
        break;
    case Kind::attachedHelper: {
        const auto schema = reader.readUInt16();
        message.value = AttachedHelper{schema, reader.readInt32()};
        break;
    }
    case Kind::unknownSchema:
        message.value = UnknownSchema{reader.readUInt16()};
        break;
    case Kind::written: {
        const std::size_t count = reader.readByte();
        // Tested before the loop, so the count byte can cause at most 16 reads.
        if (count > CameraLinkList::maximumEntries) {
            throw CameraLinkError(CameraLinkError::Case::tooManyEntries, static_cast<std::int64_t>(count));
        }
        Written written;
        for (std::size_t index = 0; index < count; ++index) {
            written.legacyIdentifiers.push_back(readIdentifier(reader, flavour));
        }
        message.value = std::move(written);
        break;
    }
    case Kind::writeFoundNoExtension:
        message.value = WriteFoundNoExtension{reader.readInt32()};
        break;
    case Kind::demand: {
        Demand demand;
        demand.legacyIdentifier = readIdentifier(reader, flavour);
        demand.demand.clients = reader.readUInt32();
        if (const auto index = reader.readByte(); index != CameraLinkDemand::noFormat) {
            demand.demand.activeFormatIndex = index;
        }
        message.value = std::move(demand);
        break;
    }
    case Kind::attach:
        message.value = Attach{readIdentifier(reader, flavour)};
        break;
    case Kind::frame: {
        const auto presentation = reader.readUInt64();
        message.value = Frame{presentation, reader.readUInt64()};
        break;
    }
    default:
        break;
    }
    // Applies to bare kinds too: a retire message with a fifth byte is refused.
    if (!reader.atEnd()) {
        throw CameraLinkError(CameraLinkError::Case::trailingBytes);
    }
    return message;
}

HelperMessage HelperMessage::decode(std::span<const std::uint8_t> bytes, CameraLinkFlavour flavour, HelperSession session,
                                    HelperDirection direction) {
    // The payload is decoded first, so malformed bytes are reported by their own error before the
    // kind is judged. A well-formed attach arriving on the control session then fails as
    // unexpectedKind with code 31.
    auto message = decode(bytes, flavour);
    const auto kind = message.kind();
    if (HelperMessageKinds::session(kind) != session || HelperMessageKinds::direction(kind) != direction) {
        throw CameraLinkError(CameraLinkError::Case::unexpectedKind, static_cast<std::int64_t>(kind));
    }
    return message;
}

} // namespace ov::camera
