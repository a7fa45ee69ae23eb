/*
 * Gathers the stored-enum definitions of three session enums, among them `StreamFailure` from the
 * stream inputs header.
 */
#include "computer/core/session/ComputerAttempt.h"
#include "computer/core/session/ConnectedDetails.h"
#include "computer/core/session/StreamInputs.h"
#include "core/common/StoredForm.h"

namespace ov {

OV_DEFINE_STORED_ENUM(DesktopFit)
OV_DEFINE_STORED_ENUM(StreamFailure)
OV_DEFINE_STORED_ENUM(AutomaticConnectionReason)

} // namespace ov
