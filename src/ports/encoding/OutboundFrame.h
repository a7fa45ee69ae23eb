#pragma once

#include "ports/frame/FrameLease.h"
#include "wire/media/FrameHeader.h"

#include <memory>

namespace ov {

/// One encoded frame on its way out: its header and the encoded bytes in the lease's sections.
struct OutboundFrame {
    wire::FrameHeader header;
    std::shared_ptr<FrameLease> lease;
};

} // namespace ov
