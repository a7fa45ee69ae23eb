#pragma once

#include "ports/account/DisplayAccountPorts.h"

#include <asio/any_io_executor.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ov {

class LogSink;

/// Logs the Display account's session out through systemd-logind: `TerminateSession` for the
/// session this process belongs to, on the system bus, with an answer awaited at most 15 s.
/// A refusal is logged with its reason (category `app`) and answered false; nothing throws.
class LogindSessionLogOut final : public SessionLogOut {
public:
    /// Asks for the log-out; 0 when logind accepted it, otherwise a negative error number.
    using Request = std::function<int()>;

    static constexpr std::uint64_t replyTimeoutMicroseconds = 15'000'000;

    /// The request over the system bus (or the bus at `busAddress`, for tests).
    static Request logindRequest(std::optional<std::string> busAddress);

    /// `executor` runs the blocking request, away from the caller; `log` outlives this.
    LogindSessionLogOut(asio::any_io_executor executor, LogSink& log, Request request = logindRequest(std::nullopt));

    asio::awaitable<bool> logOut() override;

    /// The reason a failed request gives in the log.
    static std::string reason(int status);

private:
    asio::any_io_executor executor_;
    LogSink& log_;
    Request request_;
};

} // namespace ov
