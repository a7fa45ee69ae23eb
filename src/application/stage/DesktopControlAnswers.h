#pragma once

#include <asio/awaitable.hpp>

#include <cstdint>

namespace ov {

/// The desktop-control hub, as the stage facade reaches it: the user's answer to a computer's
/// request to control this machine's desktop, naming the claim its question showed
/// (`DesktopControlAsk::claim`). An answer to a claim that has ended or been replaced does nothing.
class DesktopControlAnswers {
public:
    virtual ~DesktopControlAnswers() = default;
    virtual asio::awaitable<void> answerPermission(std::int64_t claim, bool allows) = 0;
};

} // namespace ov
