#pragma once

#include "core/analytics/AnalyticsBuckets.h"
#include "core/common/EnumTokens.h"
#include "core/common/HashCombine.h"
#include "core/settings/DisplaySettingValues.h"
#include "core/time/TimeSpan.h"

#include <array>
#include <string_view>

// What analytics reports about the screenshot tool and saved workspaces, which the computer role
// runs. The case names are the tokens sent.
namespace ov {

/// What a capture took: an area, a window, a screen, the last area again, or text read off it.
enum class CaptureKind { area, window, screen, repeatArea, text };
template <> struct EnumTokens<CaptureKind> {
    static constexpr std::array<std::string_view, 5> tokens{"area", "window", "screen", "repeatArea", "text"};
};

enum class AnnotationTool { arrow, text, rectangle, oval, line, pencil, highlighter, pixelate, steps };
template <> struct EnumTokens<AnnotationTool> {
    static constexpr std::array<std::string_view, 9> tokens{"arrow",  "text",        "rectangle", "oval", "line",
                                                            "pencil", "highlighter", "pixelate",  "steps"};
};

enum class CaptureAction { copy, save, copyText, pin, share, drag, close, restore, saveGif };
template <> struct EnumTokens<CaptureAction> {
    static constexpr std::array<std::string_view, 9> tokens{"copy", "save",  "copyText", "pin",    "share",
                                                            "drag", "close", "restore",  "saveGif"};
};

enum class TextRecognitionOutcome { found, notFound };
template <> struct EnumTokens<TextRecognitionOutcome> {
    static constexpr std::array<std::string_view, 2> tokens{"found", "notFound"};
};

/// The sound a screen recording kept.
enum class ScreenRecordingAudio { none, microphone, computerSound, both };
template <> struct EnumTokens<ScreenRecordingAudio> {
    static constexpr std::array<std::string_view, 4> tokens{"none", "microphone", "computerSound", "both"};
};
ScreenRecordingAudio screenRecordingAudio(bool microphone, bool computerSound) noexcept;

/// What a screen recording recorded.
enum class RecordingSource { area, window, screen };
template <> struct EnumTokens<RecordingSource> {
    static constexpr std::array<std::string_view, 3> tokens{"area", "window", "screen"};
};

/// One finished screen recording, its duration kept only as its bucket.
struct RecordingFinish {
    ScreenRecordingFormat format = ScreenRecordingFormat::video;
    SessionLengthBucket length = SessionLengthBucket::underOneMinute;
    ScreenRecordingAudio audio = ScreenRecordingAudio::none;
    RecordingSource source = RecordingSource::screen;
    bool paused = false;

    static RecordingFinish make(ScreenRecordingFormat format, TimeSpan length, ScreenRecordingAudio audio,
                                RecordingSource source, bool paused) noexcept;
    friend bool operator==(const RecordingFinish&, const RecordingFinish&) = default;
};

/// Which of the screenshot tool's two screens was shown.
enum class ScreenshotsScreen { editor, recording };
template <> struct EnumTokens<ScreenshotsScreen> {
    static constexpr std::array<std::string_view, 2> tokens{"editor", "recording"};
};

/// How completely a saved workspace was restored.
enum class WorkspaceOutcome { complete, partial, empty };
template <> struct EnumTokens<WorkspaceOutcome> {
    static constexpr std::array<std::string_view, 3> tokens{"complete", "partial", "empty"};
};

OV_DECLARE_STORED_ENUM(CaptureKind);
OV_DECLARE_STORED_ENUM(AnnotationTool);
OV_DECLARE_STORED_ENUM(CaptureAction);
OV_DECLARE_STORED_ENUM(TextRecognitionOutcome);
OV_DECLARE_STORED_ENUM(ScreenRecordingAudio);
OV_DECLARE_STORED_ENUM(RecordingSource);
OV_DECLARE_STORED_ENUM(ScreenshotsScreen);
OV_DECLARE_STORED_ENUM(WorkspaceOutcome);

} // namespace ov

template <> struct std::hash<ov::CaptureKind> : ov::TokenHash<ov::CaptureKind> {};
template <> struct std::hash<ov::ScreenRecordingAudio> : ov::TokenHash<ov::ScreenRecordingAudio> {};
template <> struct std::hash<ov::RecordingSource> : ov::TokenHash<ov::RecordingSource> {};
template <> struct std::hash<ov::RecordingFinish> {
    std::size_t operator()(const ov::RecordingFinish& f) const noexcept {
        return ov::hashValues(f.format, f.length, f.audio, f.source, f.paused);
    }
};
