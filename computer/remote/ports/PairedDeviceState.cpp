// Stored form of a paired device's state.
#include "computer/remote/ports/PairedDeviceState.h"

#include "core/common/StoredForm.h"

namespace ov {

OV_DEFINE_STORED_ENUM(PairedDeviceState)

} // namespace ov
