#include "core/analytics/CaptureAnalytics.h"

#include "core/common/StoredForm.h"

namespace ov {

OV_DEFINE_STORED_ENUM(AnnotationTool)
OV_DEFINE_STORED_ENUM(CaptureAction)
OV_DEFINE_STORED_ENUM(TextRecognitionOutcome)
OV_DEFINE_STORED_ENUM(ScreenshotsScreen)
OV_DEFINE_STORED_ENUM(WorkspaceOutcome)

} // namespace ov
