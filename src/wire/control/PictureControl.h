#pragma once

#include <cstdint>
#include <optional>

#include "wire/framing/MessageKind.h"
#include "wire/text/WireToken.h"

namespace ov::wire {

class ObjectFields;
class FieldReader;

enum class WirePictureRequestReason : std::uint8_t { presenterFlushed, needsStandAlone, stageResumed, overlayReset };

template <>
struct WireTokenTable<WirePictureRequestReason> {
    using E = WirePictureRequestReason;
    static constexpr std::array<std::pair<E, std::string_view>, 4> entries{
        {{E::presenterFlushed, "presenterFlushed"}, {E::needsStandAlone, "needsStandAlone"},
         {E::stageResumed, "stageResumed"}, {E::overlayReset, "overlayReset"}}};
};

/// A stream generation and a frame sequence number: the shape of the display's frame and
/// tile acknowledgements.
template <class Self, MessageKind Kind>
struct FrameAcknowledgement {
    static constexpr MessageKind kind = Kind;
    std::uint32_t generation = 0;
    std::uint64_t sequence = 0;

    void write(ObjectFields& fields) const;
    static Self read(FieldReader& reader);
    friend bool operator==(const Self& a, const Self& b) noexcept {
        return a.generation == b.generation && a.sequence == b.sequence;
    }
};

/// The display accepted the frame of an announced generation with that sequence number.
struct FrameAccepted : FrameAcknowledgement<FrameAccepted, MessageKind::frameAccepted> {};
/// The display received the tile update of that generation and sequence number.
struct TilesReceived : FrameAcknowledgement<TilesReceived, MessageKind::tilesReceived> {};

extern template struct FrameAcknowledgement<FrameAccepted, MessageKind::frameAccepted>;
extern template struct FrameAcknowledgement<TilesReceived, MessageKind::tilesReceived>;

/// The display asks for a fresh picture; an unknown reason reads as none and is reported.
struct PictureRequest {
    static constexpr MessageKind kind = MessageKind::pictureRequest;
    std::optional<WirePictureRequestReason> reason;

    void write(ObjectFields& fields) const;
    static PictureRequest read(FieldReader& reader);
    friend bool operator==(const PictureRequest&, const PictureRequest&) = default;
};

}  // namespace ov::wire
