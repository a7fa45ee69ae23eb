#pragma once

#include "ports/connection/ConnectionClosureCause.h"

namespace ov {

/// Every connection a session's peer connection holds: ends it with a cause. Only the first close of
/// a connection has an effect.
class ClosableConnection {
public:
    virtual ~ClosableConnection() = default;
    virtual void close(const ConnectionClosureCause& cause) = 0;
};

} // namespace ov
