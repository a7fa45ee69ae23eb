/*
 * Writes and reads the single "presentation" token shared by the request and the state body.
 */
#include "wire/control/StagePresentation.h"

#include "wire/control/ControlReading.h"
#include "wire/text/ObjectFields.h"

namespace ov::wire {

template <class Self, MessageKind Kind>
void StagePresentationBody<Self, Kind>::write(ObjectFields& fields) const {
    fields.token("presentation", presentation);
}

template <class Self, MessageKind Kind>
Self StagePresentationBody<Self, Kind>::read(FieldReader& reader) {
    Self body;
    body.presentation = requiredTokenOr(reader, "presentation", WireStagePresentation::fullScreen);
    return body;
}

// The member definitions are visible only in this file, so a further body built on the template
// needs its own instantiation here and an extern declaration in the header.
template struct StagePresentationBody<StagePresentationRequest, MessageKind::stagePresentationRequest>;
template struct StagePresentationBody<StagePresentationState, MessageKind::stagePresentationState>;

}  // namespace ov::wire
