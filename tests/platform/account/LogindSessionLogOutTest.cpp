/*
 * Checks how LogindSessionLogOut turns the status of a log-out request into an answer and a log
 * line. The first test replaces the request with a function returning a chosen status, where zero
 * is success and a negative errno value is a failure. The second builds the real request against a
 * bus address where nothing listens.
 */
#include "core/logging/testing/RecordingLogSink.h"
#include "platform/account/LogindSessionLogOut.h"

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <gtest/gtest.h>

#include <cerrno>

namespace ov::logind_session_log_out_test {
namespace {

// Runs the coroutine to its end on a context of its own; run() returns once no work is left. If
// the coroutine had not completed, value() would throw instead of giving a made-up answer.
bool logOutWith(int status, std::shared_ptr<RecordingLogSink> log) {
    asio::io_context context;
    LogindSessionLogOut logOut(context.get_executor(), *log, [status] { return status; });
    std::optional<bool> answer;
    asio::co_spawn(context, logOut.logOut(), [&](std::exception_ptr, bool delivered) { answer = delivered; });
    context.run();
    return answer.value();
}

TEST(LogindSessionLogOut, ARefusedLogOutIsLoggedWithItsReasonAndAnsweredFalse) {
    struct Case {
        int status;
        std::string reason;
    };
    // Two different numbers share the reason "not allowed". A number without wording of its own is
    // printed as it is, sign included: on Linux -EIO gives "error -5".
    const std::vector<Case> cases = {
        {-EACCES, "not allowed"},
        {-EPERM, "not allowed"},
        {-ETIMEDOUT, "no reply in time"},
        {-ENXIO, "this process has no session"},
        {-ECONNREFUSED, "logind not found"},
        {-EIO, "error " + std::to_string(-EIO)},
    };
    for (const auto& c : cases) {
        auto log = std::make_shared<RecordingLogSink>();
        EXPECT_FALSE(logOutWith(c.status, log)) << c.reason;
        EXPECT_TRUE(log->contains("logind did not log out the Display account: " + c.reason)) << c.reason;
    }
    auto log = std::make_shared<RecordingLogSink>();
    EXPECT_TRUE(logOutWith(0, log));
    EXPECT_TRUE(log->entries().empty());
}

TEST(LogindSessionLogOut, WithoutABusTheRequestFailsInsteadOfHanging) {
    // A bus address where nothing listens: the request ends with an error number, never success.
    const auto request = LogindSessionLogOut::logindRequest("unix:path=/nonexistent/orvane-no-bus");
    EXPECT_LT(request(), 0);
}

} // namespace
} // namespace ov::logind_session_log_out_test
