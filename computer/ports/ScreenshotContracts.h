#pragma once

// The computer role's screenshot and recording contracts: recording an area, exporting and keeping
// recordings, freezing the screen for a capture, the tool's hot keys, text recognition, writing
// pictures, capture folders, the shutter sound and the review prompt's store.

#include "computer/core/arrangement/SystemDisplayID.h"
#include "computer/core/capture/RecordingPlan.h"
#include "computer/core/placement/PointRect.h"
#include "computer/core/review/ReviewPrompt.h"
#include "core/common/EnumTokens.h"
#include "core/settings/DisplaySettingValues.h"
#include "ports/common/PortError.h"
#include "ports/frame/PixelBuffer.h"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ov {

/// One screen recording to start. The area is in points of the display; two requests whose
/// excluded windows differ only in order are different requests.
struct RecordingRequest {
    computer::SystemDisplayID display;
    computer::PointRect area;
    /// The window number when a single window is recorded.
    std::optional<std::uint32_t> window;
    ScreenRecordingFormat format = ScreenRecordingFormat::video;
    computer::ScreenRecordingAudio audio = computer::ScreenRecordingAudio::none;
    /// The microphone to record, when one is chosen.
    std::optional<std::string> microphoneID;
    bool showsPointer = false;
    std::vector<std::uint32_t> excludedWindowIDs;
    /// The file the recording is written to, as an absolute URL.
    std::string fileURL;

    friend bool operator==(const RecordingRequest&, const RecordingRequest&) = default;
};

/// Why the screen was not frozen.
enum class ScreenFreezeFailureCase { notPermitted, failed };
template <>
struct EnumTokens<ScreenFreezeFailureCase> {
    static constexpr std::array<std::string_view, 2> tokens{"notPermitted", "failed"};
};

using ScreenFreezeFailure = PortError<ScreenFreezeFailureCase>;

/// A picture was not written, with a text that explains why when there is one. No reason and an
/// empty reason are different failures.
struct PictureWriteError : std::exception {
    std::optional<std::string> reason;

    explicit PictureWriteError(std::optional<std::string> why = std::nullopt) : reason(std::move(why)) {}
    const char* what() const noexcept override { return reason ? reason->c_str() : "PictureWriteError"; }
    friend bool operator==(const PictureWriteError& a, const PictureWriteError& b) noexcept {
        return a.reason == b.reason;
    }
};

/// Records an area of a display as a video or GIF file.
class AreaRecording {
public:
    virtual ~AreaRecording() = default;
    virtual asio::awaitable<void> start(RecordingRequest request) = 0;
    virtual asio::awaitable<void> pause() = 0;
    virtual asio::awaitable<void> resume() = 0;
    /// Ends the recording; the URL of the finished file.
    virtual asio::awaitable<std::string> finish() = 0;
};

/// Exports finished recordings.
class RecordingExporting {
public:
    virtual ~RecordingExporting() = default;
    virtual asio::awaitable<std::string> exportVideo(std::string from, std::string to) = 0;
    virtual asio::awaitable<std::string> exportGIF(std::string from, std::string to) = 0;
    virtual asio::awaitable<void> cancel() = 0;
};

/// Manages the recording files.
class RecordingFiles {
public:
    virtual ~RecordingFiles() = default;
    virtual std::string newRecordingURL(ScreenRecordingFormat format) = 0;
    virtual bool exists(const std::string& url) const = 0;
    virtual void remove(const std::string& url) = 0;
    virtual std::optional<std::int64_t> size(const std::string& url) const = 0;
    virtual void removeLeftovers() = 0;
};

/// Freezes the screen's picture for a capture. Fails with `ScreenFreezeFailure`.
class ScreenFreezing {
public:
    virtual ~ScreenFreezing() = default;
    virtual asio::awaitable<std::shared_ptr<const PixelBuffer>> freeze(computer::SystemDisplayID display) = 0;
    virtual asio::awaitable<void> thaw() = 0;
};

/// The system-wide keyboard shortcuts of the capture tool.
class CaptureHotKeys {
public:
    virtual ~CaptureHotKeys() = default;
    virtual asio::awaitable<bool> registerShortcuts() = 0;
    /// The index of the next shortcut pressed.
    virtual asio::awaitable<std::size_t> nextPress() = 0;
    virtual void unregisterShortcuts() = 0;
};

/// Recognises text in a captured picture.
class TextRecognizing {
public:
    virtual ~TextRecognizing() = default;
    virtual asio::awaitable<std::string> recognize(std::shared_ptr<const PixelBuffer> picture) = 0;
    virtual bool isAvailable() const = 0;
};

/// Writes a captured picture to a file. Fails with `PictureWriteError`.
class PictureWriting {
public:
    virtual ~PictureWriting() = default;
    virtual void write(const PixelBuffer& picture, const std::string& url) = 0;
};

/// The folders that captures are saved to.
class CaptureFolders {
public:
    virtual ~CaptureFolders() = default;
    virtual std::string screenshots() const = 0;
    virtual std::string recordings() const = 0;
    virtual void reveal(const std::string& url) = 0;
    virtual void choose(std::string folder) = 0;
};

/// Plays the shutter sound of a capture.
class ShutterSound {
public:
    virtual ~ShutterSound() = default;
    virtual void play() = 0;
};

} // namespace ov

template <>
struct std::hash<ov::ScreenFreezeFailureCase> : ov::TokenHash<ov::ScreenFreezeFailureCase> {};
