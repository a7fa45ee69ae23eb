/*
 * Builds, compares and names the wire errors. Each factory puts its arguments, if it has any, into
 * one alternative of the Case variant and hands that to the single constructor; what() later turns
 * the index of the alternative into a fixed name. The factories check nothing, so lengths, limits
 * and field names are reported just as the caller gave them.
 */
#include "wire/text/WireError.h"

#include <array>

namespace ov::wire {

// Takes the case by value and moves it in, so a field name inside it is handed over, not copied.
WireError::WireError(Case value) : value_(std::move(value)) {}
WireError::WireError(const WireError& other) = default;
// A moved-from error still holds its case, though any string inside is left unspecified, so what()
// on it names the same fault.
WireError::WireError(WireError&& other) noexcept = default;
WireError& WireError::operator=(const WireError& other) = default;
WireError& WireError::operator=(WireError&& other) noexcept = default;
WireError::~WireError() = default;

// Equal means the same case with equal payloads: one TextFault at offsets 4 and 5 makes two
// different errors.
bool operator==(const WireError& a, const WireError& b) {
    return a.value_ == b.value_;
}

const char* WireError::what() const noexcept {
    // The names stand in the order of the Case alternatives, because the index picks the name. A
    // new case needs its name inserted at the same position as in the variant.
    static constexpr std::array<const char*, std::variant_size_v<Case>> names{
        "truncated", "bufferTooSmall", "invalidPreamble", "invalidMessageKind", "unexpectedMessage",
        "messageTooLarge", "invalidFrameHeader", "frameLengthMismatch", "invalidSoundHeader",
        "soundLengthMismatch", "invalidTiles", "invalidFileContent", "invalidClipboardData",
        "invalidRemoteLink", "invalidPairingPayload", "invalidRendezvousMessage", "recordTooLarge",
        "malformedText", "missingField", "wrongType", "valueOutOfRange", "unsupportedValue",
        "invalidParameterSets", "recordRejected", "readerStopped"};
    // Indexes count from 0: MalformedText is the eighteenth alternative, so index 17 gives
    // "malformedText". The literals are static, so the pointer stays valid after the error is
    // gone.
    return names[value_.index()];
}

WireError WireError::truncated(std::int64_t needed, std::int64_t available) {
    return WireError(Truncated{needed, available});
}

WireError WireError::bufferTooSmall(std::int64_t needed, std::int64_t available) {
    return WireError(BufferTooSmall{needed, available});
}

WireError WireError::invalidPreamble(PreambleFault f) {
    return WireError(InvalidPreamble{f});
}

WireError WireError::invalidMessageKind(std::uint16_t code) {
    return WireError(InvalidMessageKind{code});
}

WireError WireError::unexpectedMessage(std::uint16_t kind) {
    return WireError(UnexpectedMessage{kind});
}

WireError WireError::messageTooLarge(std::uint16_t kind, std::uint64_t length, std::uint64_t limit) {
    return WireError(MessageTooLarge{kind, length, limit});
}

WireError WireError::invalidFrameHeader(FrameHeaderFault f) {
    return WireError(InvalidFrameHeader{f});
}

WireError WireError::frameLengthMismatch(std::uint64_t declared, std::uint64_t expected) {
    return WireError(FrameLengthMismatch{declared, expected});
}

WireError WireError::invalidSoundHeader(SoundHeaderFault f) {
    return WireError(InvalidSoundHeader{f});
}

WireError WireError::soundLengthMismatch(std::uint64_t declared, std::uint64_t expected) {
    return WireError(SoundLengthMismatch{declared, expected});
}

WireError WireError::invalidTiles(TileFault f) {
    return WireError(InvalidTiles{f});
}

WireError WireError::invalidFileContent(FileContentFault f) {
    return WireError(InvalidFileContent{f});
}

WireError WireError::invalidClipboardData(ClipboardDataFault f) {
    return WireError(InvalidClipboardData{f});
}

WireError WireError::invalidRemoteLink(RemoteLinkFault f) {
    return WireError(InvalidRemoteLink{f});
}

WireError WireError::invalidPairingPayload(PairingPayloadFault f) {
    return WireError(InvalidPairingPayload{f});
}

// This fault owns a string, hence the move; the other fault types are small plain values and are
// copied.
WireError WireError::invalidRendezvousMessage(RendezvousFault f) {
    return WireError(InvalidRendezvousMessage{std::move(f)});
}

WireError WireError::recordTooLarge(std::uint64_t length, std::uint64_t limit) {
    return WireError(RecordTooLarge{length, limit});
}

WireError WireError::malformedText(TextFault f, std::int64_t offset) {
    return WireError(MalformedText{f, offset});
}

// The name moves from the parameter into the struct and on into value_, so a temporary is not
// copied on the way.
WireError WireError::missingField(MessageKind k, std::string field) {
    return WireError(MissingField{k, std::move(field)});
}

WireError WireError::wrongType(MessageKind k, std::string field) {
    return WireError(WrongType{k, std::move(field)});
}

WireError WireError::valueOutOfRange(MessageKind k, std::string field) {
    return WireError(ValueOutOfRange{k, std::move(field)});
}

WireError WireError::unsupportedValue(MessageKind k, std::string field) {
    return WireError(UnsupportedValue{k, std::move(field)});
}

WireError WireError::invalidParameterSets() {
    return WireError(InvalidParameterSets{});
}

WireError WireError::recordRejected() {
    return WireError(RecordRejected{});
}

WireError WireError::readerStopped() {
    return WireError(ReaderStopped{});
}

}  // namespace ov::wire
