/*
 * Maps small state and farewell notices to one or two members each. Plain states require their
 * boolean, while the reasons for sleeping or leaving are optional, so a notice still reads without
 * one.
 */
#include "wire/control/SessionNotices.h"

#include "wire/text/FieldReader.h"
#include "wire/text/ObjectFields.h"

namespace ov::wire {

void OverlayState::write(ObjectFields& fields) const { fields.boolean("visible", visible); }
OverlayState OverlayState::read(FieldReader& reader) { return OverlayState{reader.boolean("visible")}; }

void LockState::write(ObjectFields& fields) const { fields.boolean("locked", locked); }
LockState LockState::read(FieldReader& reader) { return LockState{reader.boolean("locked")}; }

void ComputerLockState::write(ObjectFields& fields) const {
    fields.boolean("locked", locked);
    // Sent only when true; a false value is expressed by absence, which read turns back into
    // false.
    if (pictureContinues) {
        fields.boolean("pictureContinues", true);
    }
}

ComputerLockState ComputerLockState::read(FieldReader& reader) {
    ComputerLockState body;
    body.locked = reader.boolean("locked");
    // Absent and false give the same result, so the round trip keeps equality.
    body.pictureContinues = reader.optionalBool("pictureContinues").value_or(false);
    return body;
}

void SleepNotice::write(ObjectFields& fields) const { fields.tokenIfPresent("reason", reason); }
// Absent and unknown reasons both leave the field empty.
SleepNotice SleepNotice::read(FieldReader& reader) {
    return SleepNotice{reader.optionalToken<WireSleepReason>("reason")};
}

void GoodbyeNotice::write(ObjectFields& fields) const { fields.tokenIfPresent("reason", reason); }
GoodbyeNotice GoodbyeNotice::read(FieldReader& reader) {
    return GoodbyeNotice{reader.optionalToken<WireGoodbyeReason>("reason")};
}

}  // namespace ov::wire
