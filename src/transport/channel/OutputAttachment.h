#pragma once

#include "ports/connection/ConnectionClosureCause.h"

#include <memory>
#include <optional>

namespace ov {

/// What a data connection does, after its lock, about an output just attached to it.
enum class AttachStep { announceClosure, startReceiving, nothing };

/// Decides under a data connection's lock what attaching `output` means, for a state with the
/// fields `output`, `isReceiving`, `closure` and `isClosureAnnounced`:
/// - before any closure, the output is kept, and the first one starts the receiving;
/// - after a closure not yet announced, the output is kept for the announcement still to come;
/// - after the announcement, the output is to be told the cause (copied to `cause`) and is kept
///   nowhere: an output that holds its connection would otherwise never be freed.
template <class State, class Output>
AttachStep attachOutput(State& state, const std::shared_ptr<Output>& output,
                        std::optional<ConnectionClosureCause>& cause) {
    if (state.closure) {
        if (state.isClosureAnnounced) {
            cause = state.closure;
            return AttachStep::announceClosure;
        }
        state.output = output;
        return AttachStep::nothing;
    }
    state.output = output;
    if (!state.isReceiving) {
        state.isReceiving = true;
        return AttachStep::startReceiving;
    }
    return AttachStep::nothing;
}

/// Records under a data connection's lock the cause of its closure, for a state with the field
/// `closure`. Only the first cause is kept; answers whether this call was the first, so that
/// exactly one caller goes on to cancel, log and announce the closure.
template <class State>
bool recordClosure(State& state, const ConnectionClosureCause& cause) {
    if (state.closure) {
        return false;
    }
    state.closure = cause;
    return true;
}

} // namespace ov
