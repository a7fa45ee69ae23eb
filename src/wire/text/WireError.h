/*
 * Defines one exception type that carries a typed description of a wire fault instead of a message
 * text. Small fault structs pair a tag with a value, and are wrapped, like the plain payloads, as
 * alternatives of one variant inside WireError. Code that finds a fault gets the error from a
 * static factory and throws it; code that catches it asks as<T>() for the payload or what() for
 * the bare name. Everything compares by value, so whole errors can be checked for equality.
 */
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <variant>

#include "wire/framing/MessageKind.h"

namespace ov::wire {

/// What is wrong with a connection preamble or its security part.
struct PreambleFault {
    // Each name serves twice, as an enumerator here and as a factory below; the scoped enumeration
    // keeps them apart. Case::length is only the tag, while length(5) is the whole fault.
    enum class Case : std::uint8_t { length, channel, streamIndex, magic, versions, token, unexpectedChannel, security };
    // Starts as 0, which is the first enumerator: a default-constructed fault reads as `length`,
    // not as "no fault".
    Case which{};
    /// The value read for `length`, `channel` and `streamIndex`; 0 otherwise.
    std::uint16_t value = 0;

    // The braces fill `which` and then `value`, so the factories depend on the order of the two
    // fields.
    static constexpr PreambleFault length(std::uint16_t n) { return {Case::length, n}; }
    // An 8-bit code widens into the 16-bit value without loss: channel(200) stores 200.
    static constexpr PreambleFault channel(std::uint8_t code) { return {Case::channel, code}; }
    static constexpr PreambleFault streamIndex(std::uint8_t index) { return {Case::streamIndex, index}; }
    // A fixed 0 makes any two faults of this case equal; the tag is the whole report.
    static constexpr PreambleFault magic() { return {Case::magic, 0}; }
    static constexpr PreambleFault versions() { return {Case::versions, 0}; }
    static constexpr PreambleFault token() { return {Case::token, 0}; }
    static constexpr PreambleFault unexpectedChannel() { return {Case::unexpectedChannel, 0}; }
    static constexpr PreambleFault security() { return {Case::security, 0}; }
    // Compares tag and value: channel(3) differs from streamIndex(3) by its tag and from
    // channel(4) by its value.
    friend constexpr bool operator==(const PreambleFault&, const PreambleFault&) = default;
};

/// What is wrong with a 128-byte frame header.
struct FrameHeaderFault {
    // The first five cases have factories that keep the value read; from `magic` on, the tag says
    // it all. Whoever adds a case with a value should extend the note on `value` below.
    enum class Case : std::uint8_t {
        version, headerLength, contentKind, codec, pixelLayout, magic, raster, stripe, bytesPerRow,
        sectionLength, compressedFields, flags, speedTestFields, tooLarge, cameraFrame
    };
    // Zero is `version`, so a default-constructed FrameHeaderFault equals version(0).
    Case which{};
    /// The value read for `version`, `headerLength`, `contentKind`, `codec` and `pixelLayout`.
    std::uint16_t value = 0;

    // This factory and the next take 16-bit fields; the three after them take single bytes, which
    // widen into the same `value`.
    static constexpr FrameHeaderFault version(std::uint16_t v) { return {Case::version, v}; }
    static constexpr FrameHeaderFault headerLength(std::uint16_t n) { return {Case::headerLength, n}; }
    static constexpr FrameHeaderFault contentKind(std::uint8_t k) { return {Case::contentKind, k}; }
    static constexpr FrameHeaderFault codec(std::uint8_t c) { return {Case::codec, c}; }
    static constexpr FrameHeaderFault pixelLayout(std::uint8_t l) { return {Case::pixelLayout, l}; }
    static constexpr FrameHeaderFault magic() { return {Case::magic, 0}; }
    static constexpr FrameHeaderFault raster() { return {Case::raster, 0}; }
    static constexpr FrameHeaderFault stripe() { return {Case::stripe, 0}; }
    static constexpr FrameHeaderFault bytesPerRow() { return {Case::bytesPerRow, 0}; }
    static constexpr FrameHeaderFault sectionLength() { return {Case::sectionLength, 0}; }
    static constexpr FrameHeaderFault compressedFields() { return {Case::compressedFields, 0}; }
    static constexpr FrameHeaderFault flags() { return {Case::flags, 0}; }
    static constexpr FrameHeaderFault speedTestFields() { return {Case::speedTestFields, 0}; }
    static constexpr FrameHeaderFault tooLarge() { return {Case::tooLarge, 0}; }
    static constexpr FrameHeaderFault cameraFrame() { return {Case::cameraFrame, 0}; }
    friend constexpr bool operator==(const FrameHeaderFault&, const FrameHeaderFault&) = default;
};

/// What is wrong with a 48-byte sound packet header.
struct SoundHeaderFault {
    // As with the frame header, the cases with a value come first: four of them here, ending at
    // `channels`.
    enum class Case : std::uint8_t { version, headerLength, sampleFormat, channels, magic, sampleRate, frameCount, reportedLatency };
    Case which{};
    // The value read for `version`, `headerLength`, `sampleFormat` and `channels`; 0 otherwise.
    std::uint16_t value = 0;

    static constexpr SoundHeaderFault version(std::uint16_t v) { return {Case::version, v}; }
    static constexpr SoundHeaderFault headerLength(std::uint16_t n) { return {Case::headerLength, n}; }
    static constexpr SoundHeaderFault sampleFormat(std::uint8_t f) { return {Case::sampleFormat, f}; }
    static constexpr SoundHeaderFault channels(std::uint8_t c) { return {Case::channels, c}; }
    static constexpr SoundHeaderFault magic() { return {Case::magic, 0}; }
    // Keeps only the tag. A rate of 96000 would not fit the 16-bit `value`, whose largest number
    // is 65535.
    static constexpr SoundHeaderFault sampleRate() { return {Case::sampleRate, 0}; }
    static constexpr SoundHeaderFault frameCount() { return {Case::frameCount, 0}; }
    static constexpr SoundHeaderFault reportedLatency() { return {Case::reportedLatency, 0}; }
    friend constexpr bool operator==(const SoundHeaderFault&, const SoundHeaderFault&) = default;
};

/// What is wrong with a tile update, its descriptor or the tile extension of a frame header.
struct TileFault {
    // Only `tier` and `compression` come with a code; the other cases name the part that was wrong
    // and nothing more.
    enum class Case : std::uint8_t {
        tier, compression, notTiled, grid, bitmap, tileCount, bandCount, bandLengths, uncompressedLength,
        descriptorLength, headerExtension
    };
    Case which{};
    // One byte is enough, because the two factories that fill it take 8-bit codes; 0 for the other
    // cases.
    std::uint8_t value = 0;

    // tier(0) equals a default-constructed TileFault, since `tier` is the first case.
    static constexpr TileFault tier(std::uint8_t code) { return {Case::tier, code}; }
    static constexpr TileFault compression(std::uint8_t code) { return {Case::compression, code}; }
    static constexpr TileFault notTiled() { return {Case::notTiled, 0}; }
    static constexpr TileFault grid() { return {Case::grid, 0}; }
    static constexpr TileFault bitmap() { return {Case::bitmap, 0}; }
    static constexpr TileFault tileCount() { return {Case::tileCount, 0}; }
    static constexpr TileFault bandCount() { return {Case::bandCount, 0}; }
    static constexpr TileFault bandLengths() { return {Case::bandLengths, 0}; }
    static constexpr TileFault uncompressedLength() { return {Case::uncompressedLength, 0}; }
    static constexpr TileFault descriptorLength() { return {Case::descriptorLength, 0}; }
    static constexpr TileFault headerExtension() { return {Case::headerExtension, 0}; }
    friend constexpr bool operator==(const TileFault&, const TileFault&) = default;
};

// A bare enumeration, like ClipboardDataFault below: the case is the whole fault, with no value
// beside it.
enum class FileContentFault : std::uint8_t { request, length };
// Scoped, so `length` here and `length` in FileContentFault belong to different types and cannot
// be mixed up or compared.
enum class ClipboardDataFault : std::uint8_t { length, itemOrder, item, offset, pastLength };

/// What is wrong with a packet or frame of the remote-device datagram link.
struct RemoteLinkFault {
    // There are no named factories for these cases, so a fault is written in braces with the case
    // first, such as {Case::reserved, 1}. Leaving the number out gives 0.
    enum class Case : std::uint8_t {
        packetType, packetLength, rejectReason, platform, deviceKind, frameType, plaintextLength, addressFamily,
        candidateKind, candidateCount, closeReason, reserved, fieldLength, keyEpoch, name, frameLength, padding
    };
    Case which{};
    // Signed and 64 bits wide: any 32-bit reading fits exactly, an unsigned 64-bit one only up to
    // 2^63 - 1.
    std::int64_t value = 0;
    friend constexpr bool operator==(const RemoteLinkFault&, const RemoteLinkFault&) = default;
};

// What is wrong with a pairing payload. Built in braces like RemoteLinkFault, with 0 for a number
// left out; a default-constructed one reads as `length`.
struct PairingPayloadFault {
    enum class Case : std::uint8_t { length, version, environment, link };
    Case which{};
    std::int64_t value = 0;
    friend constexpr bool operator==(const PairingPayloadFault&, const PairingPayloadFault&) = default;
};

// What is wrong with a rendezvous message: its size or one of its fields. The factories fill
// either `length` or `field` and leave the other at 0 or empty, so look at `which` before reading
// them.
struct RendezvousFault {
    enum class Case : std::uint8_t { tooLarge, field };
    Case which{};
    // The size given to tooLarge(); 0 for the `field` case.
    std::int64_t length = 0;
    // The path given to fieldAt(); empty for the `tooLarge` case.
    std::string field;

    static RendezvousFault tooLarge(std::int64_t n) { return {Case::tooLarge, n, {}}; }
    // Cannot simply be called `field` after its case, as the other factories are: that name is
    // taken by the data member above.
    static RendezvousFault fieldAt(std::string path) { return {Case::field, 0, std::move(path)}; }
    friend bool operator==(const RendezvousFault&, const RendezvousFault&) = default;
};

/// What is wrong with a JSON body.
enum class TextFault : std::uint8_t {
    // StructuredTextParser.h declares this enumeration ahead with the same underlying type, so the
    // type can only be changed in both places together.
    notAnObject, unexpectedByte, unexpectedEnd, unterminatedString, controlCharacter, invalidEscape,
    invalidUTF8, invalidNumber, tooDeep, duplicateKey, trailingBytes
};

/// The one error of every wire reader and writer. One case per kind of fault, with the
/// payload that tells a log line or a test exactly what went wrong.
class WireError : public std::exception {
public:
    // A reader that needs 8 bytes and has 5 reports {8, 5}. Each payload brings its own ==,
    // because the variant can be compared only if every alternative can; a new case without one
    // breaks the comparison of WireError.
    struct Truncated { std::int64_t needed; std::int64_t available; bool operator==(const Truncated&) const = default; };
    struct BufferTooSmall { std::int64_t needed; std::int64_t available; bool operator==(const BufferTooSmall&) const = default; };
    struct InvalidPreamble { PreambleFault fault; bool operator==(const InvalidPreamble&) const = default; };
    struct InvalidMessageKind { std::uint16_t code; bool operator==(const InvalidMessageKind&) const = default; };
    // The kind is a raw 16-bit number here, as in MessageTooLarge; the cases that name a field
    // hold a MessageKind instead.
    struct UnexpectedMessage { std::uint16_t kind; bool operator==(const UnexpectedMessage&) const = default; };
    // `length` and `limit` share a type, so swapping them still compiles; the order is length
    // first.
    struct MessageTooLarge {
        std::uint16_t kind; std::uint64_t length; std::uint64_t limit;
        bool operator==(const MessageTooLarge&) const = default;
    };
    // The wrapper gives the fault its own place in the variant:
    // as<InvalidFrameHeader>()->fault.which leads to the tag.
    struct InvalidFrameHeader { FrameHeaderFault fault; bool operator==(const InvalidFrameHeader&) const = default; };
    // Has the same fields as SoundLengthMismatch but is a separate type, which is how as<T>() and
    // what() tell the two apart.
    struct FrameLengthMismatch { std::uint64_t declared; std::uint64_t expected; bool operator==(const FrameLengthMismatch&) const = default; };
    struct InvalidSoundHeader { SoundHeaderFault fault; bool operator==(const InvalidSoundHeader&) const = default; };
    struct SoundLengthMismatch { std::uint64_t declared; std::uint64_t expected; bool operator==(const SoundLengthMismatch&) const = default; };
    struct InvalidTiles { TileFault fault; bool operator==(const InvalidTiles&) const = default; };
    struct InvalidFileContent { FileContentFault fault; bool operator==(const InvalidFileContent&) const = default; };
    struct InvalidClipboardData { ClipboardDataFault fault; bool operator==(const InvalidClipboardData&) const = default; };
    struct InvalidRemoteLink { RemoteLinkFault fault; bool operator==(const InvalidRemoteLink&) const = default; };
    struct InvalidPairingPayload { PairingPayloadFault fault; bool operator==(const InvalidPairingPayload&) const = default; };
    struct InvalidRendezvousMessage { RendezvousFault fault; bool operator==(const InvalidRendezvousMessage&) const = default; };
    struct RecordTooLarge { std::uint64_t length; std::uint64_t limit; bool operator==(const RecordTooLarge&) const = default; };
    struct MalformedText { TextFault fault; std::int64_t offset; bool operator==(const MalformedText&) const = default; };
    // This case and the next three have one layout, a message kind and a field name. Only the type
    // says which rule the field broke.
    struct MissingField { MessageKind kind; std::string field; bool operator==(const MissingField&) const = default; };
    struct WrongType { MessageKind kind; std::string field; bool operator==(const WrongType&) const = default; };
    struct ValueOutOfRange { MessageKind kind; std::string field; bool operator==(const ValueOutOfRange&) const = default; };
    struct UnsupportedValue { MessageKind kind; std::string field; bool operator==(const UnsupportedValue&) const = default; };
    // No payload, as in the two cases below: any two errors of this case are equal.
    struct InvalidParameterSets { bool operator==(const InvalidParameterSets&) const = default; };
    struct RecordRejected { bool operator==(const RecordRejected&) const = default; };
    struct ReaderStopped { bool operator==(const ReaderStopped&) const = default; };

    using Case = std::variant<Truncated, BufferTooSmall, InvalidPreamble, InvalidMessageKind, UnexpectedMessage,
                              MessageTooLarge, InvalidFrameHeader, FrameLengthMismatch, InvalidSoundHeader,
                              SoundLengthMismatch, InvalidTiles, InvalidFileContent, InvalidClipboardData,
                              InvalidRemoteLink, InvalidPairingPayload, InvalidRendezvousMessage, RecordTooLarge,
                              MalformedText, MissingField, WrongType, ValueOutOfRange, UnsupportedValue,
                              InvalidParameterSets, RecordRejected, ReaderStopped>;

    // Explicit, so a bare payload does not silently turn into an error.
    explicit WireError(Case value);
    // Copying, moving, comparing and destroying visit every case; they are compiled once, in
    // WireError.cpp, rather than in every file that passes a reader's result on.
    WireError(const WireError& other);
    // Has to be declared: with a copy constructor and a destructor declared, the compiler adds no
    // moves of its own, and moving an error would copy its strings.
    WireError(WireError&& other) noexcept;
    WireError& operator=(const WireError& other);
    WireError& operator=(WireError&& other) noexcept;
    ~WireError() override;

    // The factories return the error and do not throw it; the caller writes the throw, and a
    // result that is dropped reports nothing.
    static WireError truncated(std::int64_t needed, std::int64_t available);
    static WireError bufferTooSmall(std::int64_t needed, std::int64_t available);
    static WireError invalidPreamble(PreambleFault f);
    static WireError invalidMessageKind(std::uint16_t code);
    static WireError unexpectedMessage(std::uint16_t kind);
    static WireError messageTooLarge(std::uint16_t kind, std::uint64_t length, std::uint64_t limit);
    static WireError invalidFrameHeader(FrameHeaderFault f);
    static WireError frameLengthMismatch(std::uint64_t declared, std::uint64_t expected);
    static WireError invalidSoundHeader(SoundHeaderFault f);
    static WireError soundLengthMismatch(std::uint64_t declared, std::uint64_t expected);
    static WireError invalidTiles(TileFault f);
    static WireError invalidFileContent(FileContentFault f);
    static WireError invalidClipboardData(ClipboardDataFault f);
    static WireError invalidRemoteLink(RemoteLinkFault f);
    static WireError invalidPairingPayload(PairingPayloadFault f);
    static WireError invalidRendezvousMessage(RendezvousFault f);
    static WireError recordTooLarge(std::uint64_t length, std::uint64_t limit);
    static WireError malformedText(TextFault f, std::int64_t offset);
    static WireError missingField(MessageKind k, std::string field);
    static WireError wrongType(MessageKind k, std::string field);
    static WireError valueOutOfRange(MessageKind k, std::string field);
    static WireError unsupportedValue(MessageKind k, std::string field);
    static WireError invalidParameterSets();
    static WireError recordRejected();
    static WireError readerStopped();

    // Refers into this error, so it must not outlive it. Suits std::visit where every case needs
    // an answer.
    const Case& value() const noexcept { return value_; }
    // Null when the error holds another case, so it doubles as a test: as<MissingField>() on a
    // truncated error gives nullptr. A T that is not one of the alternatives does not compile.
    template <class T>
    const T* as() const noexcept { return std::get_if<T>(&value_); }

    /// The case's name; the error carries no other text of its own.
    const char* what() const noexcept override;

    // A friend because it reads value_ on both sides; != follows from it.
    friend bool operator==(const WireError& a, const WireError& b);

private:
    // The whole state of the error: its active alternative decides both what() and as<T>().
    Case value_;
};

}  // namespace ov::wire
