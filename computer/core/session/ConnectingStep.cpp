/*
 * Defines once what OV_DECLARE_STORED_ENUM declares for ConnectingStep in the header.
 */
#include "computer/core/session/ConnectingStep.h"

#include "core/common/StoredForm.h"

namespace ov::computer {

OV_DEFINE_STORED_ENUM(ConnectingStep)

} // namespace ov::computer
