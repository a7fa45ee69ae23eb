#pragma once

#include <asio/awaitable.hpp>

namespace ov {

/// The desktop-control hub, as the stage facade reaches it: the user's answer to a computer's
/// request to control this machine's desktop.
class DesktopControlAnswers {
public:
    virtual ~DesktopControlAnswers() = default;
    virtual asio::awaitable<void> answerPermission(bool allows) = 0;
};

} // namespace ov
