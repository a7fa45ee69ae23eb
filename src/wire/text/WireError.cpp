#include "wire/text/WireError.h"

#include <array>

namespace ov::wire {

const char* WireError::what() const noexcept {
    static constexpr std::array<const char*, std::variant_size_v<Case>> names{
        "truncated", "bufferTooSmall", "invalidPreamble", "invalidMessageKind", "unexpectedMessage",
        "messageTooLarge", "invalidFrameHeader", "frameLengthMismatch", "invalidSoundHeader",
        "soundLengthMismatch", "invalidTiles", "invalidFileContent", "invalidClipboardData",
        "invalidRemoteLink", "invalidPairingPayload", "invalidRendezvousMessage", "recordTooLarge",
        "malformedText", "missingField", "wrongType", "valueOutOfRange", "unsupportedValue",
        "invalidParameterSets", "recordRejected", "readerStopped"};
    return names[value_.index()];
}

}  // namespace ov::wire
