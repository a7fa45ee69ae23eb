/*
 * Folds the sound choices of a screen recording into one value, reduces a finished recording to a
 * comparable record, and defines the stored forms of the screenshot tool's and workspaces' enums.
 */
#include "core/analytics/CaptureAnalytics.h"

#include "core/common/StoredForm.h"

namespace ov {

ScreenRecordingAudio screenRecordingAudio(bool microphone, bool computerSound) noexcept {
    if (microphone) {
        return computerSound ? ScreenRecordingAudio::both : ScreenRecordingAudio::microphone;
    }
    return computerSound ? ScreenRecordingAudio::computerSound : ScreenRecordingAudio::none;
}

RecordingFinish RecordingFinish::make(ScreenRecordingFormat format, TimeSpan length, ScreenRecordingAudio audio,
                                      RecordingSource source, bool paused) noexcept {
    // Filled by position, so the arguments must follow the order in which the struct declares its
    // members.
    return RecordingFinish{format, sessionLengthBucket(length), audio, source, paused};
}

OV_DEFINE_STORED_ENUM(CaptureKind)
OV_DEFINE_STORED_ENUM(AnnotationTool)
OV_DEFINE_STORED_ENUM(CaptureAction)
OV_DEFINE_STORED_ENUM(TextRecognitionOutcome)
OV_DEFINE_STORED_ENUM(ScreenRecordingAudio)
OV_DEFINE_STORED_ENUM(RecordingSource)
OV_DEFINE_STORED_ENUM(ScreenshotsScreen)
OV_DEFINE_STORED_ENUM(WorkspaceOutcome)

} // namespace ov
