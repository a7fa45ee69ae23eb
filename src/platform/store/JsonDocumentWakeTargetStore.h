#pragma once

#include "platform/store/PreferencesDomain.h"
#include "ports/power/WakePorts.h"

#include <filesystem>
#include <string_view>

namespace ov {

class LogSink;

/// The computers this display calls awake, kept whole in the suite's defaults under
/// "power.computerWakeTargets" (a record with the key "targets").
///
/// Promises: `load` never fails: nothing stored, or a value that cannot be read (said once per
/// load in the log), gives an empty list; `save` replaces the whole value at once.
class JsonDocumentWakeTargetStore final : public WakeTargetStore {
public:
    static constexpr std::string_view key = "power.computerWakeTargets";

    JsonDocumentWakeTargetStore(const PreferencesSuite& suite, LogSink& log,
                                const std::filesystem::path& folder = PreferencesSuite::defaultFolder());

    asio::awaitable<WakeTargets> load() override;
    asio::awaitable<void> save(WakeTargets targets) override;

private:
    PreferencesDomain domain_;
    LogSink& log_;
};

} // namespace ov
