/*
 * Defines the stored forms that the two debug enum headers declare.
 */
#include "core/common/StoredForm.h"
#include "core/debug/BC7ProbeOverride.h"
#include "core/debug/ColourTagOverride.h"

namespace ov {

OV_DEFINE_STORED_ENUM(BC7ProbeOverride)
OV_DEFINE_STORED_ENUM(ColourTagOverride)

} // namespace ov
