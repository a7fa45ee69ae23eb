#include "app/AppAnalytics.h"

namespace ov::app {

namespace {

/// Without a state folder there is nowhere private to keep events: the program records nothing,
/// as it does without a configuration.
std::optional<AnalyticsPackageConfiguration> usable(const AppAnalytics::Setup& setup) {
    return setup.folder ? setup.configuration : std::nullopt;
}

} // namespace

AppAnalytics::AppAnalytics(Setup setup, LogSink& log, const asio::any_io_executor& executor,
                           std::shared_ptr<SystemInformationProvider> systemInformation, AnalyticsPackageLaunch& launch)
    : package_(std::make_shared<LocalFileAnalyticsPackage>(setup.folder.value_or(std::filesystem::path()))),
      systemInformation_(std::move(systemInformation)),
      recorder_(usable(setup), log, AnalyticsPackageHostFacts::ofThisProgram(setup.bundleIdentifier), package_, executor,
                launch),
      front_(recorder_, *systemInformation_, setup.version, DeviceKind::computer) {}

std::optional<AnalyticsPackageConfiguration> AppAnalytics::configurationBeside(const std::filesystem::path& manifest) {
    return AnalyticsPackageConfiguration::bundledIn(manifest.parent_path());
}

DeviceAnalytics AppAnalytics::deviceAnalytics() {
    return [front = &front_](const AnalyticsEvent& event) { front->record(event); };
}

} // namespace ov::app
