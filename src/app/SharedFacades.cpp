/*
 * Runs the start and the diagnostics logging of the settings facades as coroutine lambdas handed
 * to settingsfacade::runToEnd with their shared executor.
 */
#include "app/SharedFacades.h"

#include "app/SettingsFacadesLine.h"
#include "application/settings/SettingsFacadeTasks.h"
#include "core/logging/LogSink.h"

namespace ov::app {

asio::awaitable<void> SharedFacades::start() {
    // The pointers are captured by copy, so the facades stay alive until the work ends even if
    // this struct goes first.
    auto work = [linkLocal = linkLocal, general = general, permissions = permissions,
                 advanced = advanced]() -> asio::awaitable<void> {
        if (linkLocal) {
            linkLocal->start();
        }
        co_await general->start();
        co_await permissions->start();
        co_await advanced->start();
    };
    return settingsfacade::runToEnd(executor, std::move(work));
}

asio::awaitable<void> SharedFacades::logDiagnostics(LogSink& log) const {
    // Unlike in start, this and the log are captured by reference and must outlive the returned
    // awaitable.
    auto work = [this, &log]() -> asio::awaitable<void> {
        log.info(LogCategory::app, diagnosticsLine());
        co_return;
    };
    return settingsfacade::runToEnd(executor, std::move(work));
}

std::string SharedFacades::diagnosticsLine() const {
    return settingsFacadesLine(general->snapshot(), permissions->snapshot(), advanced->snapshot());
}

} // namespace ov::app
