#pragma once

#include <cstdint>

#include "wire/framing/MessageKind.h"
#include "wire/text/WireToken.h"

namespace ov::wire {

class ObjectFields;
class FieldReader;

enum class WireStagePresentation : std::uint8_t { fullScreen, pictureInPicture };

template <>
struct WireTokenTable<WireStagePresentation> {
    using E = WireStagePresentation;
    static constexpr std::array<std::pair<E, std::string_view>, 2> entries{
        {{E::fullScreen, "fullScreen"}, {E::pictureInPicture, "pictureInPicture"}}};
};

/// The two stage presentation bodies share one shape: a required "presentation" token
/// whose unknown values read as `fullScreen` (reported as ignored).
template <class Self, MessageKind Kind>
struct StagePresentationBody {
    static constexpr MessageKind kind = Kind;
    WireStagePresentation presentation = WireStagePresentation::fullScreen;

    void write(ObjectFields& fields) const;
    static Self read(FieldReader& reader);
    friend bool operator==(const Self& a, const Self& b) noexcept { return a.presentation == b.presentation; }
};

/// The computer asks the display to present its stage full screen or picture in picture.
struct StagePresentationRequest
    : StagePresentationBody<StagePresentationRequest, MessageKind::stagePresentationRequest> {};
/// The display reports the presentation it is in.
struct StagePresentationState : StagePresentationBody<StagePresentationState, MessageKind::stagePresentationState> {};

extern template struct StagePresentationBody<StagePresentationRequest, MessageKind::stagePresentationRequest>;
extern template struct StagePresentationBody<StagePresentationState, MessageKind::stagePresentationState>;

}  // namespace ov::wire
