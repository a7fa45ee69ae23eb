#pragma once

#include "core/common/EnumTokens.h"

#include <array>
#include <string_view>

// What analytics reports about the screenshot tool and saved workspaces, which the computer role
// runs. The case names are the tokens sent.
namespace ov {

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

OV_DECLARE_STORED_ENUM(AnnotationTool);
OV_DECLARE_STORED_ENUM(CaptureAction);
OV_DECLARE_STORED_ENUM(TextRecognitionOutcome);
OV_DECLARE_STORED_ENUM(ScreenshotsScreen);
OV_DECLARE_STORED_ENUM(WorkspaceOutcome);

} // namespace ov
