#pragma once

#include "ports/connection/ConnectionClosureCause.h"

namespace ov {

/// A data connection of a session that the session's peer connection can end: the sound,
/// microphone, camera, files and clipboard connections. The first close wins; later ones do nothing.
class ClosableConnection {
public:
    virtual ~ClosableConnection() = default;
    virtual void close(const ConnectionClosureCause& cause) = 0;
};

} // namespace ov
