/*
 * Plays the transport of a display's control connection, handing arriving channels to the session
 * through one stream per kind. Each arrival passes any admission check and then attach, which
 * stores the way to end it in current_ or videoByIndex_, ends the one it replaces and pushes the
 * port. didClose records the cause, ends what is attached and closes the streams. channelsMutex_
 * guards the slots, the admissions and the closure, and Enders are called after it is released.
 */
#include "ports/testing/FakeDisplayPeerConnection.h"

#include "ports/files/FilesConnection.h"
#include "ports/frame/FramePath.h"

#include <vector>

namespace ov::testing {

namespace {

// The causes for a channel replaced by a newer one and for one that is not, or no longer,
// admitted.
const ConnectionClosureCause superseded = ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::superseded);
const ConnectionClosureCause sessionEnded = ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::sessionEnded);

} // namespace

FakeDisplayPeerConnection::FakeDisplayPeerConnection(asio::any_io_executor queue, Facts facts, DisplayFacts displayFacts)
    : FakePeerConnection(std::move(queue), std::move(facts)), displayFacts_(std::move(displayFacts)) {}

FakeDisplayPeerConnection::FakeDisplayPeerConnection(asio::any_io_executor queue, Facts facts)
    : FakeDisplayPeerConnection(std::move(queue), std::move(facts), DisplayFacts{}) {}

// Exactly one of kind and videoIndex is expected: without a kind the index is dereferenced
// unchecked. The closure is read under the same lock that fills the slot, so an arrival either
// lands where didClose will collect it or sees the closure here.
template <class Port>
bool FakeDisplayPeerConnection::attach(std::optional<Kind> kind, std::optional<std::uint8_t> videoIndex,
                                       AsyncQueue<std::shared_ptr<Port>>& stream, std::shared_ptr<Port> port, Ender end) {
    Ender older;
    std::optional<ConnectionClosureCause> closed;
    {
        const std::lock_guard lock(channelsMutex_);
        if (controlClosure_) {
            closed = controlClosure_;
        } else if (kind) {
            older = std::exchange(current_[*kind], end);
        } else {
            // Indexing the map creates an empty Ender for a new slot, so a first arrival has no
            // older one to end. A second stream with index 0 gets the first one's Ender back and
            // supersedes it; index 1 is untouched.
            older = std::exchange(videoByIndex_[*videoIndex], end);
        }
    }
    // Channels are ended outside the lock: a fake's end may run anything.
    if (closed) {
        end(*closed);
        return false;
    }
    if (older) {
        older(superseded);
    }
    stream.push(std::move(port));
    return true;
}

bool FakeDisplayPeerConnection::arriveVideoStream(std::shared_ptr<FrameReceiver> receiver, Ender end) {
    // Read into a local first, because the receiver is moved in the call below and the order in
    // which arguments are evaluated is not fixed.
    const std::uint8_t index = receiver->streamIndex();
    return attach(std::nullopt, index, videoStreams_, std::move(receiver), std::move(end));
}

bool FakeDisplayPeerConnection::arriveSoundConnection(std::shared_ptr<SoundReceiver> receiver, Ender end) {
    return attach(Kind::sound, std::nullopt, soundConnections_, std::move(receiver), std::move(end));
}

bool FakeDisplayPeerConnection::arriveMicrophoneConnection(std::shared_ptr<MicrophoneSender> sender, Ender end) {
    return attach(Kind::microphone, std::nullopt, microphoneConnections_, std::move(sender), std::move(end));
}

bool FakeDisplayPeerConnection::arriveCameraConnection(std::shared_ptr<CameraSender> sender, Ender end) {
    bool admitted = false;
    {
        const std::lock_guard lock(channelsMutex_);
        // A closed control connection passes this check on purpose, so that attach ends the sender
        // with the control connection's own cause instead of sessionEnded.
        admitted = admitsCamera_ || controlClosure_.has_value();
    }
    if (!admitted) {
        end(sessionEnded);
        return false;
    }
    return attach(Kind::camera, std::nullopt, cameraConnections_, std::move(sender), std::move(end));
}

bool FakeDisplayPeerConnection::arriveFilesConnection(std::shared_ptr<FilesConnection> connection, Ender end) {
    bool admitted = false;
    {
        const std::lock_guard lock(channelsMutex_);
        // As for the camera, a closed control connection goes on to attach and its cause. While
        // open, the connection's key has to equal the admitted one.
        admitted = admittedFilesKey_ == connection->computerKey() || controlClosure_.has_value();
    }
    if (!admitted) {
        end(sessionEnded);
        return false;
    }
    return attach(Kind::files, std::nullopt, filesConnections_, std::move(connection), std::move(end));
}

bool FakeDisplayPeerConnection::arriveClipboardChannel(std::shared_ptr<ClipboardChannel> channel, Ender end) {
    return attach(Kind::clipboard, std::nullopt, clipboardChannels_, std::move(channel), std::move(end));
}

// Withdrawing admission also ends the current camera connection. Its Ender is removed from the
// slot, so a later arrival or didClose does not end it again.
void FakeDisplayPeerConnection::admitCameraConnections(bool admitted) {
    Ender current;
    {
        const std::lock_guard lock(channelsMutex_);
        admitsCamera_ = admitted;
        if (!admitted) {
            if (const auto found = current_.find(Kind::camera); found != current_.end()) {
                current = std::move(found->second);
                current_.erase(found);
            }
        }
    }
    if (current) {
        current(sessionEnded);
    }
}

// Just an empty key ends the current files connection. Changing from one key to another leaves it
// attached and applies to the next arrival.
void FakeDisplayPeerConnection::admitFilesConnections(const std::optional<PeerIdentityKey>& from) {
    Ender current;
    {
        const std::lock_guard lock(channelsMutex_);
        admittedFilesKey_ = from;
        if (!from) {
            if (const auto found = current_.find(Kind::files); found != current_.end()) {
                current = std::move(found->second);
                current_.erase(found);
            }
        }
    }
    if (current) {
        current(sessionEnded);
    }
}

void FakeDisplayPeerConnection::didClose(const ConnectionClosureCause& cause) {
    std::vector<Ender> attached;
    {
        const std::lock_guard lock(channelsMutex_);
        // Set in the same locked section that empties the slots; an arrival between the two steps
        // would otherwise be attached and never ended.
        controlClosure_ = cause;
        for (auto& [kind, end] : current_) {
            attached.push_back(std::move(end));
        }
        for (auto& [index, end] : videoByIndex_) {
            attached.push_back(std::move(end));
        }
        current_.clear();
        videoByIndex_.clear();
    }
    for (const auto& end : attached) {
        end(cause);
    }
    // The streams close after the attached channels have been told the cause.
    videoStreams_.close();
    soundConnections_.close();
    microphoneConnections_.close();
    cameraConnections_.close();
    filesConnections_.close();
    clipboardChannels_.close();
}

} // namespace ov::testing
