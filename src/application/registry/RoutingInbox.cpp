/*
 * Works in two phases under one mutex: inputs collect in a vector until `deliver` sets `routed_`,
 * and later ones go straight to the session, whose `post` runs with the mutex held.
 */
#include "application/registry/RoutingInbox.h"

#include <variant>

namespace ov {

bool RoutingInbox::submit(RoutedSessionInput input) {
    const std::lock_guard lock(mutex_);
    if (!routed_) {
        // The end of a connection passes even at the limit, so the buffer can exceed 1024 entries.
        if (buffered_.size() >= maximumBuffered && !std::holds_alternative<RoutedSessionInput::Closed>(input.value)) {
            return false;
        }
        buffered_.push_back(std::move(input));
    } else if (session_) {
        session_->post(std::move(input));
    }
    // Also true for an input dropped because routing ended without a session.
    return true;
}

void RoutingInbox::deliver(std::shared_ptr<RoutedSession> session) {
    const std::lock_guard lock(mutex_);
    if (routed_) {
        return;
    }
    if (session) {
        for (auto& input : buffered_) {
            session->post(std::move(input));
        }
    }
    buffered_.clear();
    buffered_.shrink_to_fit();
    session_ = std::move(session);
    routed_ = true;
}

bool RoutingInbox::isRouted() const {
    const std::lock_guard lock(mutex_);
    return routed_;
}

std::size_t RoutingInbox::bufferedCount() const {
    const std::lock_guard lock(mutex_);
    return buffered_.size();
}

} // namespace ov
