#pragma once

#include "core/identity/FrameSequenceNumber.h"
#include "ports/connection/ConnectionClosureCause.h"
#include "ports/frame/DisplaySample.h"
#include "wire/control/PictureControl.h"

#include <variant>

namespace ov {

/// What a picture pipeline reports to its display session. The session reads it as its own
/// `session::PictureReport`, through the picture port it alone knows; see there why both exist.
struct DisplayPipelineEvent {
    /// The first frame of a capture configuration reached the screen.
    struct FirstFrameShown {
        CaptureGeneration generation;
        FrameSequenceNumber sequence;
        friend bool operator==(const FirstFrameShown&, const FirstFrameShown&) = default;
    };
    /// Ask the computer for a fresh picture, for this reason.
    struct PictureNeeded {
        wire::WirePictureRequestReason reason;
        friend bool operator==(const PictureNeeded&, const PictureNeeded&) = default;
    };
    /// The frame assembler cannot take the announced stream.
    struct AssemblerRejected {
        FrameAssemblyFailure failure;
        friend bool operator==(const AssemblerRejected&, const AssemblerRejected&) = default;
    };
    /// A tile update that asked for a receipt has been received.
    struct TilesReceived {
        CaptureGeneration generation;
        FrameSequenceNumber sequence;
        friend bool operator==(const TilesReceived&, const TilesReceived&) = default;
    };
    /// The video connection closed while the pipeline was live.
    struct StreamClosed {
        ConnectionClosureCause cause;
        friend bool operator==(const StreamClosed&, const StreamClosed&) = default;
    };
    /// The presenter gave up retrying to show pictures.
    struct PictureFailed {
        friend bool operator==(PictureFailed, PictureFailed) = default;
    };

    std::variant<FirstFrameShown, PictureNeeded, AssemblerRejected, TilesReceived, StreamClosed, PictureFailed> value;

    static DisplayPipelineEvent firstFrameShown(CaptureGeneration generation, FrameSequenceNumber sequence) {
        return {FirstFrameShown{generation, sequence}};
    }
    static DisplayPipelineEvent pictureNeeded(wire::WirePictureRequestReason reason) { return {PictureNeeded{reason}}; }
    static DisplayPipelineEvent assemblerRejected(FrameAssemblyFailure failure) { return {AssemblerRejected{failure}}; }
    static DisplayPipelineEvent tilesReceived(CaptureGeneration generation, FrameSequenceNumber sequence) {
        return {TilesReceived{generation, sequence}};
    }
    static DisplayPipelineEvent streamClosed(ConnectionClosureCause cause) { return {StreamClosed{std::move(cause)}}; }
    static DisplayPipelineEvent pictureFailed() { return {PictureFailed{}}; }

    friend bool operator==(const DisplayPipelineEvent&, const DisplayPipelineEvent&) = default;
};

/// Receives a picture pipeline's events, on the pipeline's queue. It must not block or call back
/// into the pipeline.
class DisplayPipelineOutput {
public:
    virtual ~DisplayPipelineOutput() = default;
    virtual void displayPipelineDidReport(const DisplayPipelineEvent& event) = 0;
};

} // namespace ov
