/*
 * Carries the files-sharing switch as the single field "sharing", written and read as a token.
 */
#include "wire/files/FilesSharingState.h"

#include "wire/text/FieldReader.h"
#include "wire/text/ObjectFields.h"

namespace ov::wire {

void FilesSharingState::write(ObjectFields& fields) const { fields.token("sharing", sharing); }

FilesSharingState FilesSharingState::read(FieldReader& reader) {
    const auto sharing = reader.optionalToken<WireFilesSharing>("sharing", WireFilesSharing::off);
    // Empty means the field is absent; an unrecognised token has already become `off`.
    if (!sharing) {
        reader.fail(FieldFault::missing, "sharing");
    }
    return FilesSharingState{*sharing};
}

}  // namespace ov::wire
