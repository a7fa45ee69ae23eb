#include "computer/remote/wire/RemoteLinkPacket.h"

#include "computer/remote/wire/ByteCursor.h"
#include "computer/remote/wire/RemoteLinkFields.h"
#include "computer/remote/wire/RemoteLinkLimits.h"
#include "core/common/Overloaded.h"
#include "wire/text/WireError.h"

#include <algorithm>

namespace ov::wire {

namespace {

constexpr std::uint64_t packetNumberLimit = std::uint64_t{1} << 38;

using remotelink::fixedField;
using remotelink::readFixedField;
using remotelink::remoteFault;

WireError packetLength(std::size_t length) {
    return remoteFault(RemoteLinkFault::Case::packetLength, static_cast<std::int64_t>(length));
}

void checkSealed(std::size_t headerLength, const RemoteLinkSealedLengths& lengths, std::size_t sealed) {
    if (sealed < lengths.sealedLowest() || sealed > lengths.sealedHighest()) {
        throw packetLength(headerLength + sealed);
    }
}

void appendLittle(RemoteLinkBytes& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

template <class Range>
void appendBytes(RemoteLinkBytes& out, const Range& bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

void appendType(RemoteLinkBytes& out, RemoteLinkPacketType type) { out.push_back(static_cast<std::uint8_t>(type)); }

}  // namespace

RemoteLinkInit RemoteLinkInit::make(std::uint8_t version, bool isPairing, std::span<const std::uint8_t> pairingTag,
                                    std::uint64_t maskedCounter, std::span<const std::uint8_t> ephemeralKey,
                                    std::span<const std::uint8_t> nonce, std::span<const std::uint8_t> mac) {
    return RemoteLinkInit{version, isPairing, fixedField<8>(pairingTag), maskedCounter, fixedField<32>(ephemeralKey),
                          fixedField<16>(nonce), fixedField<16>(mac)};
}

RemoteLinkInit RemoteLinkInit::withMac(std::span<const std::uint8_t> newMac) const {
    RemoteLinkInit copy = *this;
    copy.mac = fixedField<16>(newMac);
    return copy;
}

RemoteLinkBytes RemoteLinkInit::authenticatedBytes() const {
    RemoteLinkBytes out;
    out.reserve(length);
    appendType(out, RemoteLinkPacketType::initiation);
    out.push_back(version);
    out.push_back(isPairing ? 1 : 0);
    out.push_back(0);
    appendBytes(out, pairingTag);
    appendLittle(out, maskedCounter, 8);
    appendBytes(out, ephemeralKey);
    appendBytes(out, nonce);
    return out;
}

RemoteLinkBytes RemoteLinkInit::encoded() const {
    RemoteLinkBytes out = authenticatedBytes();
    appendBytes(out, mac);
    return out;
}

RemoteLinkResponse RemoteLinkResponse::make(std::uint8_t version, std::span<const std::uint8_t> pairingTag,
                                            std::uint64_t counterEcho, std::uint64_t computerConnection,
                                            std::span<const std::uint8_t> ephemeralKey,
                                            std::span<const std::uint8_t> nonce, RemoteLinkBytes sealed) {
    RemoteLinkResponse response{version,         fixedField<8>(pairingTag), counterEcho, computerConnection,
                                fixedField<32>(ephemeralKey), fixedField<16>(nonce), {}};
    checkSealed(headerLength, sealedLengths, sealed.size());
    response.sealed = std::move(sealed);
    return response;
}

RemoteLinkBytes RemoteLinkResponse::header(std::uint8_t version, std::span<const std::uint8_t> pairingTag,
                                           std::uint64_t counterEcho, std::uint64_t computerConnection,
                                           std::span<const std::uint8_t> ephemeralKey,
                                           std::span<const std::uint8_t> nonce) {
    const auto tag = fixedField<8>(pairingTag);
    const auto key = fixedField<32>(ephemeralKey);
    const auto once = fixedField<16>(nonce);
    RemoteLinkBytes out;
    out.reserve(headerLength);
    appendType(out, RemoteLinkPacketType::response);
    out.push_back(version);
    out.push_back(0);
    out.push_back(0);
    appendBytes(out, tag);
    appendLittle(out, counterEcho, 8);
    appendLittle(out, computerConnection, 8);
    appendBytes(out, key);
    appendBytes(out, once);
    return out;
}

RemoteLinkBytes RemoteLinkResponse::header() const {
    return header(version, pairingTag, counterEcho, computerConnection, ephemeralKey, nonce);
}

RemoteLinkBytes RemoteLinkResponse::encoded() const {
    RemoteLinkBytes out = header();
    appendBytes(out, sealed);
    return out;
}

RemoteLinkFinish RemoteLinkFinish::make(std::uint8_t version, std::uint64_t computerConnection,
                                        std::uint64_t deviceConnection, RemoteLinkBytes sealed) {
    checkSealed(headerLength, sealedLengths, sealed.size());
    return RemoteLinkFinish{version, computerConnection, deviceConnection, std::move(sealed)};
}

RemoteLinkBytes RemoteLinkFinish::header(std::uint8_t version, std::uint64_t computerConnection,
                                         std::uint64_t deviceConnection) {
    RemoteLinkBytes out;
    out.reserve(headerLength);
    appendType(out, RemoteLinkPacketType::finish);
    out.push_back(version);
    out.push_back(0);
    out.push_back(0);
    appendLittle(out, computerConnection, 8);
    appendLittle(out, deviceConnection, 8);
    return out;
}

RemoteLinkBytes RemoteLinkFinish::header() const { return header(version, computerConnection, deviceConnection); }

RemoteLinkBytes RemoteLinkFinish::encoded() const {
    RemoteLinkBytes out = header();
    appendBytes(out, sealed);
    return out;
}

RemoteLinkReject RemoteLinkReject::make(std::uint8_t version, RemoteLinkRejectReason reason,
                                        std::span<const std::uint8_t> pairingTag, std::uint64_t counterEcho,
                                        std::span<const std::uint8_t> nonceEcho, std::span<const std::uint8_t> mac) {
    return RemoteLinkReject{version, reason, fixedField<8>(pairingTag), counterEcho, fixedField<16>(nonceEcho), fixedField<16>(mac)};
}

RemoteLinkReject RemoteLinkReject::withMac(std::span<const std::uint8_t> newMac) const {
    RemoteLinkReject copy = *this;
    copy.mac = fixedField<16>(newMac);
    return copy;
}

RemoteLinkBytes RemoteLinkReject::authenticatedBytes() const {
    RemoteLinkBytes out;
    out.reserve(length);
    appendType(out, RemoteLinkPacketType::reject);
    out.push_back(version);
    out.push_back(static_cast<std::uint8_t>(reason));
    out.push_back(0);
    appendBytes(out, pairingTag);
    appendLittle(out, counterEcho, 8);
    appendBytes(out, nonceEcho);
    return out;
}

RemoteLinkBytes RemoteLinkReject::encoded() const {
    RemoteLinkBytes out = authenticatedBytes();
    appendBytes(out, mac);
    return out;
}

RemoteLinkDataHeader::RemoteLinkDataHeader(std::uint64_t receiverConnection, std::uint64_t packetNumber)
    : receiverConnection_(receiverConnection), packetNumber_(packetNumber) {
    if (packetNumber >= packetNumberLimit) {
        throw remoteFault(RemoteLinkFault::Case::keyEpoch, static_cast<std::int64_t>(packetNumber >> 30));
    }
}

RemoteLinkDataHeader RemoteLinkDataHeader::read(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < length) {
        throw packetLength(bytes.size());
    }
    ByteCursor cursor(bytes.first(length));
    cursor.byte();
    const std::uint8_t epoch = cursor.byte();
    if (cursor.byte() != 0 || cursor.byte() != 0) {
        throw remoteFault(RemoteLinkFault::Case::reserved);
    }
    const std::uint64_t receiver = cursor.uint64();
    const std::uint64_t number = cursor.uint64();
    if (number >= packetNumberLimit || (number >> 30) != epoch) {
        throw remoteFault(RemoteLinkFault::Case::keyEpoch, epoch);
    }
    return RemoteLinkDataHeader(receiver, number);
}

RemoteLinkBytes RemoteLinkDataHeader::encoded() const {
    RemoteLinkBytes out(length, 0);
    write(out);
    return out;
}

void RemoteLinkDataHeader::write(std::span<std::uint8_t> buffer) const {
    if (buffer.size() < length) {
        throw WireError::bufferTooSmall(static_cast<std::int64_t>(length), static_cast<std::int64_t>(buffer.size()));
    }
    buffer[0] = static_cast<std::uint8_t>(RemoteLinkPacketType::data);
    buffer[1] = keyEpoch();
    buffer[2] = 0;
    buffer[3] = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        buffer[4 + i] = static_cast<std::uint8_t>(receiverConnection_ >> (8 * i));
        buffer[12 + i] = static_cast<std::uint8_t>(packetNumber_ >> (8 * i));
    }
}

RemoteLinkDataPacket RemoteLinkDataPacket::make(RemoteLinkDataHeader header, RemoteLinkBytes sealed) {
    checkSealed(RemoteLinkDataHeader::length, sealedLengths, sealed.size());
    return RemoteLinkDataPacket{header, std::move(sealed)};
}

RemoteLinkDataPacket RemoteLinkDataPacket::read(std::span<const std::uint8_t> bytes) {
    const RemoteLinkDataHeader header = RemoteLinkDataHeader::read(bytes);
    const auto rest = bytes.subspan(RemoteLinkDataHeader::length);
    return make(header, RemoteLinkBytes(rest.begin(), rest.end()));
}

RemoteLinkBytes RemoteLinkDataPacket::encoded() const {
    RemoteLinkBytes out = header.encoded();
    appendBytes(out, sealed);
    return out;
}

RemoteLinkBytes RemoteLinkPacket::encoded() const {
    return std::visit([](const auto& packet) { return packet.encoded(); }, value);
}

RemoteLinkPacket RemoteLinkPacket::decode(std::span<const std::uint8_t> bytes) {
    if (bytes.empty() || bytes.size() > RemoteLinkLimits::maximumDatagramLength) {
        throw packetLength(bytes.size());
    }
    const std::uint8_t type = bytes[0];
    switch (type) {
    case static_cast<std::uint8_t>(RemoteLinkPacketType::initiation): {
        if (bytes.size() != RemoteLinkInit::length) {
            throw packetLength(bytes.size());
        }
        ByteCursor cursor(bytes);
        cursor.byte();
        RemoteLinkInit packet;
        packet.version = cursor.byte();
        const std::uint8_t pairing = cursor.byte();
        if (pairing > 1 || cursor.byte() != 0) {
            throw remoteFault(RemoteLinkFault::Case::reserved);
        }
        packet.isPairing = pairing == 1;
        packet.pairingTag = readFixedField<8>(cursor);
        packet.maskedCounter = cursor.uint64();
        packet.ephemeralKey = readFixedField<32>(cursor);
        packet.nonce = readFixedField<16>(cursor);
        packet.mac = readFixedField<16>(cursor);
        return RemoteLinkPacket{packet};
    }
    case static_cast<std::uint8_t>(RemoteLinkPacketType::response): {
        ByteCursor cursor(bytes);
        cursor.byte();
        RemoteLinkResponse packet;
        packet.version = cursor.versionAndReserved(2);
        packet.pairingTag = readFixedField<8>(cursor);
        packet.counterEcho = cursor.uint64();
        packet.computerConnection = cursor.uint64();
        packet.ephemeralKey = readFixedField<32>(cursor);
        packet.nonce = readFixedField<16>(cursor);
        checkSealed(RemoteLinkResponse::headerLength, RemoteLinkResponse::sealedLengths, cursor.remaining());
        packet.sealed = cursor.rest();
        return RemoteLinkPacket{std::move(packet)};
    }
    case static_cast<std::uint8_t>(RemoteLinkPacketType::finish): {
        ByteCursor cursor(bytes);
        cursor.byte();
        RemoteLinkFinish packet;
        packet.version = cursor.versionAndReserved(2);
        packet.computerConnection = cursor.uint64();
        packet.deviceConnection = cursor.uint64();
        checkSealed(RemoteLinkFinish::headerLength, RemoteLinkFinish::sealedLengths, cursor.remaining());
        packet.sealed = cursor.rest();
        return RemoteLinkPacket{std::move(packet)};
    }
    case static_cast<std::uint8_t>(RemoteLinkPacketType::data): return RemoteLinkPacket{RemoteLinkDataPacket::read(bytes)};
    case static_cast<std::uint8_t>(RemoteLinkPacketType::reject): {
        if (bytes.size() != RemoteLinkReject::length) {
            throw packetLength(bytes.size());
        }
        ByteCursor cursor(bytes);
        cursor.byte();
        RemoteLinkReject packet;
        packet.version = cursor.byte();
        const std::uint8_t reason = cursor.byte();
        if (reason < 1 || reason > 4) {
            throw remoteFault(RemoteLinkFault::Case::rejectReason, reason);
        }
        packet.reason = static_cast<RemoteLinkRejectReason>(reason);
        if (cursor.byte() != 0) {
            throw remoteFault(RemoteLinkFault::Case::reserved);
        }
        packet.pairingTag = readFixedField<8>(cursor);
        packet.counterEcho = cursor.uint64();
        packet.nonceEcho = readFixedField<16>(cursor);
        packet.mac = readFixedField<16>(cursor);
        return RemoteLinkPacket{packet};
    }
    default: throw remoteFault(RemoteLinkFault::Case::packetType, type);
    }
}

}  // namespace ov::wire
