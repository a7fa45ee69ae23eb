/*
 * Keeps the state of one camera capture shared by several listeners: who receives frames, whether
 * capture should run and which frames must stand alone. It neither captures nor sends; its methods
 * change the state and hand back senders, frames or a start request for the caller to act on. A
 * captured frame passes `encodeRequest`, its encoded form is given to `offer` for one listener at
 * a time, and `completed` hands over a frame held back during a send. Nothing here takes a lock,
 * so calls must not overlap.
 */
#include "pipeline/camera/DisplayCameraFlowState.h"

#include <algorithm>

namespace ov {

std::shared_ptr<CameraSender> DisplayCameraFlowState::add(std::shared_ptr<CameraSender> sender, InstallationID computer,
                                                          PixelSize capturing) {
    // A computer has at most one listener. Adding it again moves it to the end: with A, B and C
    // present, adding B gives A, C, B, so indexes held from before no longer fit. The old sender
    // goes back to the caller to deal with.
    std::shared_ptr<CameraSender> replaced;
    const auto same = std::find_if(listeners.begin(), listeners.end(),
                                   [&](const Listener& listener) { return listener.computer == computer; });
    if (same != listeners.end()) {
        replaced = std::move(same->sender);
        listeners.erase(same);
    }
    Listener listener{computer, std::move(sender), {}, std::nullopt};
    // A new listener has no earlier picture to build on, so it waits for a frame that can be
    // decoded alone.
    listener.admission.awaitsStandAlone = true;
    listeners.push_back(std::move(listener));
    raster = capturing;
    return replaced;
}

std::optional<DisplayCameraFlowState::CaptureStart> DisplayCameraFlowState::startIfNeeded(bool retryingFailure) {
    if (!isOpen || listeners.empty() || !raster) {
        return std::nullopt;
    }
    // A running capture is left alone only while its size still matches: one running at 1280x720
    // is restarted when `raster` becomes 1920x1080. A failed one stays down unless the caller asks
    // for a retry, so ordinary calls do not repeat the failure.
    if ((capture.kind == CaptureKind::running && capture.request.raster == *raster) ||
        (capture.kind == CaptureKind::failed && !retryingFailure)) {
        return std::nullopt;
    }
    // Read before `capture` is overwritten below, which would make it true every time.
    const bool replaces = capture.kind == CaptureKind::running;
    generation = generation.next();
    capture = Capture{CaptureKind::running, CameraCaptureRequest{*raster, generation}};
    session = CameraProfile::sending(*raster);
    // The counts and the pending frame belong to the previous session and must not carry over into
    // the new generation.
    encodes = 0;
    pending.reset();
    sessionOpensAlone = true;
    isStandAloneInFlight = false;
    return CaptureStart{capture.request, replaces};
}

EncodeRequest DisplayCameraFlowState::encodeRequest(const CapturedFrame& frame, MonotonicInstant now) {
    // The limit is asked only when some listener is waiting, and it holds back only such requests:
    // the opening of a session gets its stand-alone frame regardless.
    const bool wanted = std::any_of(listeners.begin(), listeners.end(),
                                    [](const Listener& listener) { return listener.admission.awaitsStandAlone; }) &&
                        limit.allows(now);
    bool standsAlone = false;
    if (!isStandAloneInFlight) {
        // One stand-alone frame is asked of the encoder at a time.
        standsAlone = wanted || sessionOpensAlone;
        isStandAloneInFlight = standsAlone;
    }
    EncodeRequest request;
    request.standsAlone = standsAlone;
    request.isReplay = false;
    request.connectionGeneration = ConnectionGeneration(0);
    request.stamps.captured = frame.captured;
    request.stamps.admitted = now;
    return request;
}

// Null means that this listener gets nothing now, whether the index is past the end or the frame
// was held or skipped, so it must not be taken as the end of the list.
std::shared_ptr<CameraSender> DisplayCameraFlowState::offer(const OutboundFrame& frame, std::size_t index) {
    if (index >= listeners.size()) {
        return nullptr;
    }
    Listener& listener = listeners[index];
    using Decision = CameraListenerAdmission::Decision;
    switch (listener.admission.admit(frame.header.standsAlone())) {
    case Decision::send: window.record(DisplayCameraWindow::Event::sent); return listener.sender;
    case Decision::hold: listener.waiting = frame; return nullptr;
    // The frame that was waiting is the one counted as skipped; the new one takes its place.
    case Decision::replaceWaiting:
        listener.waiting = frame;
        window.record(DisplayCameraWindow::Event::skipped);
        return nullptr;
    // Two frames are lost here, the waiting one and the one just offered, hence two records.
    case Decision::skipWaiting:
        listener.waiting.reset();
        window.record(DisplayCameraWindow::Event::skipped);
        window.record(DisplayCameraWindow::Event::skipped);
        return nullptr;
    case Decision::ignore: window.record(DisplayCameraWindow::Event::skipped); return nullptr;
    }
    return nullptr;
}

std::optional<std::pair<std::shared_ptr<CameraSender>, OutboundFrame>>
DisplayCameraFlowState::completed(const CameraSender& sender, bool delivered) {
    // Matching is by sender and not by computer, so a late completion from a replaced sender finds
    // nothing and cannot disturb the listener that took its place.
    const auto found = std::find_if(listeners.begin(), listeners.end(),
                                    [&](const Listener& listener) { return listener.sender.get() == &sender; });
    if (found == listeners.end()) {
        return std::nullopt;
    }
    using Completion = CameraListenerAdmission::Completion;
    switch (found->admission.completed(delivered)) {
    case Completion::idle: return std::nullopt;
    case Completion::sendWaiting: {
        window.record(DisplayCameraWindow::Event::sent);
        // The exchange empties the slot, so the same frame cannot be handed out twice.
        auto waiting = std::exchange(found->waiting, std::nullopt);
        if (!waiting) {
            return std::nullopt;
        }
        return std::pair{found->sender, std::move(*waiting)};
    }
    case Completion::skipWaiting:
        found->waiting.reset();
        window.record(DisplayCameraWindow::Event::skipped);
        return std::nullopt;
    }
    return std::nullopt;
}

void DisplayCameraFlowState::requirePicture(InstallationID computer) {
    for (Listener& listener : listeners) {
        if (listener.computer == computer) {
            listener.admission.awaitsStandAlone = true;
        }
    }
}

std::optional<DisplayCameraFlowState::Removal> DisplayCameraFlowState::remove(const CameraSender& sender) {
    const auto found = std::find_if(listeners.begin(), listeners.end(),
                                    [&](const Listener& listener) { return listener.sender.get() == &sender; });
    if (found == listeners.end()) {
        return std::nullopt;
    }
    // Copied first, because erasing invalidates `found`. The second field of the result is true
    // when the last listener has gone, so the caller can tell that nobody needs the capture.
    const InstallationID computer = found->computer;
    listeners.erase(found);
    return Removal{computer, listeners.empty()};
}

DisplayCameraFlowState::Closing DisplayCameraFlowState::close() {
    Closing closing;
    for (Listener& listener : listeners) {
        closing.senders.push_back(std::move(listener.sender));
    }
    listeners.clear();
    // Once this is false, `startIfNeeded` refuses every start, even if a listener is added
    // afterwards.
    isOpen = false;
    closing.wasCapturing = stopCapture();
    return closing;
}

bool DisplayCameraFlowState::stopCapture() {
    if (capture.kind != CaptureKind::running) {
        return false;
    }
    capture.kind = CaptureKind::stopped;
    encodes = 0;
    pending.reset();
    isStandAloneInFlight = false;
    return true;
}

bool DisplayCameraFlowState::failCapture() {
    // Only a running capture can fail. A failure reported after a stop changes nothing, so it does
    // not block the next start as the failed kind would.
    if (!stopCapture()) {
        return false;
    }
    capture.kind = CaptureKind::failed;
    return true;
}

} // namespace ov
