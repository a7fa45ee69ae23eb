#include "platform/commands/SystemCommandRunner.h"

#include <asio/associated_cancellation_slot.hpp>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

#include "core/concurrency/ContextThreads.h"

#include <exception>
#include <memory>
#include <stop_token>

namespace ov {
namespace command_runner {
namespace {

using Completion = void(std::exception_ptr, SystemCommandOutput);

template <class Token>
auto asyncExecute(CommandInvocation invocation, ProcessRun::LineCallback onLine, bool stopWhenCancelled, Token&& token) {
    return asio::async_initiate<Token, Completion>(
        [stopWhenCancelled](auto handler, CommandInvocation invocation, ProcessRun::LineCallback onLine) {
            auto cancel = std::make_shared<ProcessCancel>();
            auto slot = asio::get_associated_cancellation_slot(handler);
            if (stopWhenCancelled && slot.is_connected()) {
                slot.assign([cancel](asio::cancellation_type) { cancel->fire(); });
            }
            auto work = asio::make_work_guard(asio::get_associated_executor(handler));
            const auto executor = work.get_executor();
            // A thread of the handler's context: the context's end stops the program and joins the
            // thread before the context goes, so nothing posts into a context that is gone.
            ContextThreads::start(executor, "ov-command",
                                  [handler = std::make_shared<decltype(handler)>(std::move(handler)),
                                   work = std::make_shared<decltype(work)>(std::move(work)),
                                   invocation = std::move(invocation), onLine = std::move(onLine),
                                   cancel](std::stop_token stop) mutable {
                                      std::exception_ptr failure;
                                      SystemCommandOutput output;
                                      {
                                          const std::stop_callback stopping(stop, [&cancel] { cancel->fire(); });
                                          try {
                                              output = ProcessRun::execute(invocation, onLine, cancel.get());
                                          } catch (...) {
                                              failure = std::current_exception();
                                          }
                                      }
                                      // The guard stays with this thread until the post has returned: the
                                      // context cannot run out of work, and so end, while this thread still
                                      // signals it.
                                      asio::post(work->get_executor(), [handler = std::move(handler), failure,
                                                                        output = std::move(output)]() mutable {
                                          asio::get_associated_cancellation_slot(*handler).clear();
                                          std::move (*handler)(failure, std::move(output));
                                      });
                                      work->reset();
                                  });
        },
        token, std::move(invocation), std::move(onLine));
}

} // namespace
} // namespace command_runner

asio::awaitable<SystemCommandOutput> SystemCommandRunner::execute(CommandInvocation invocation,
                                                                  ProcessRun::LineCallback onLine,
                                                                  bool stopWhenCancelled) {
    co_return co_await command_runner::asyncExecute(std::move(invocation), std::move(onLine), stopWhenCancelled,
                                                    asio::use_awaitable);
}

asio::awaitable<SystemCommandOutput> SystemCommandRunner::run(SystemCommand command) {
    if (!command.hasToolHere()) {
        throw SystemCommandError(SystemCommandFailure::couldNotStart);
    }
    // Named first: GCC 12 destroys a temporary argument of a coroutine inside co_await twice.
    auto invocation = command.invocation();
    auto output = co_await execute(std::move(invocation));
    co_return output;
}

asio::awaitable<SystemCommandOutput> SystemCommandRunner::stream(SystemCommand command,
                                                                 std::function<void(std::string)> onLine) {
    if (!command.hasToolHere()) {
        throw SystemCommandError(SystemCommandFailure::couldNotStart);
    }
    auto invocation = command.invocation();
    auto output = co_await execute(std::move(invocation), std::move(onLine));
    co_return output;
}

void SystemCommandRunner::launchDetached(SystemCommand command) {
    if (!command.hasToolHere()) {
        throw SystemCommandError(SystemCommandFailure::couldNotStart);
    }
    ProcessRun::launchDetached(command.invocation());
}

} // namespace ov
