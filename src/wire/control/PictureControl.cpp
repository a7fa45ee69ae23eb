#include "wire/control/PictureControl.h"

#include <limits>

#include "wire/text/FieldReader.h"
#include "wire/text/ObjectFields.h"

namespace ov::wire {

template <class Self, MessageKind Kind>
void FrameAcknowledgement<Self, Kind>::write(ObjectFields& fields) const {
    fields.integer("generation", generation);
    fields.integer("sequence", sequence);
}

template <class Self, MessageKind Kind>
Self FrameAcknowledgement<Self, Kind>::read(FieldReader& reader) {
    Self body;
    body.generation = reader.integer<std::uint32_t>("generation", 0, std::numeric_limits<std::uint32_t>::max());
    body.sequence = reader.integer<std::uint64_t>("sequence", 0, std::numeric_limits<std::uint64_t>::max());
    return body;
}

template struct FrameAcknowledgement<FrameAccepted, MessageKind::frameAccepted>;
template struct FrameAcknowledgement<TilesReceived, MessageKind::tilesReceived>;

void PictureRequest::write(ObjectFields& fields) const { fields.tokenIfPresent("reason", reason); }

PictureRequest PictureRequest::read(FieldReader& reader) {
    return PictureRequest{reader.optionalToken<WirePictureRequestReason>("reason")};
}

}  // namespace ov::wire
