/*
 * Expands the stored-form definition macro for the smoothness enums whose declarations stand in
 * the matching header.
 */
#include "core/stream/SmoothnessValues.h"

#include "core/common/StoredForm.h"

namespace ov {

OV_DEFINE_STORED_ENUM(SmoothnessVerdict)
OV_DEFINE_STORED_ENUM(SmoothnessShortfall)
OV_DEFINE_STORED_ENUM(SmoothnessAdvice)
OV_DEFINE_STORED_ENUM(SmoothnessInterruption)
OV_DEFINE_STORED_ENUM(SmoothnessShareSource)
OV_DEFINE_STORED_ENUM(SmoothnessShareFailure)

} // namespace ov
