/*
 * Keeps the wake targets as one JSON value in the suite's defaults document, reading and replacing
 * it whole. Neither coroutine awaits anything, so each runs to its end on the thread that resumes
 * it.
 */
#include "platform/store/JsonDocumentWakeTargetStore.h"

#include "core/common/StoredFormError.h"
#include "core/logging/LogSink.h"
#include "platform/store/JsonDocumentFile.h"

#include <nlohmann/json.hpp>

namespace ov {

JsonDocumentWakeTargetStore::JsonDocumentWakeTargetStore(const PreferencesSuite& suite, LogSink& log,
                                                         const std::filesystem::path& folder)
    : domain_(suite, folder), log_(log) {}

asio::awaitable<WakeTargets> JsonDocumentWakeTargetStore::load() {
    // Null stands for a missing key or an unreadable document; both give an empty list.
    const auto stored = domain_.defaults->object(key);
    if (!stored) {
        co_return WakeTargets{};
    }
    try {
        co_return WakeTargets::fromJson(*stored);
    } catch (const StoredFormError& error) {
        log_.warning(LogCategory::storage,
                     std::string("the computers to wake cannot be read (") + error.what() + "): none are kept");
    } catch (const nlohmann::json::exception& error) {
        log_.warning(LogCategory::storage,
                     std::string("the computers to wake cannot be read (") + error.what() + "): none are kept");
    }
    co_return WakeTargets{};
}

asio::awaitable<void> JsonDocumentWakeTargetStore::save(WakeTargets targets) {
    // The write's result goes to the log, not to the awaiting caller.
    domain_.defaults->setObject(std::string(key), targets.toJson()).log(log_);
    co_return;
}

} // namespace ov
