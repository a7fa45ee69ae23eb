#pragma once

#include "core/concurrency/AsyncQueue.h"

#include <memory>

namespace ov {

class DisplayPeerConnection;
class IncomingChannels;

/// Admits the sessions a carrier's channels start.
class ChannelAdmitting {
public:
    virtual ~ChannelAdmitting() = default;
    /// Each admitted session, in order; the stream ends when the carrier's channels do. Dropping the
    /// returned stream stops the admission.
    virtual AsyncQueue<std::shared_ptr<DisplayPeerConnection>> admit(std::shared_ptr<IncomingChannels> carrier) = 0;
};

} // namespace ov
