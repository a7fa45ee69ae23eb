#include "app/CopyPlace.h"

#include "analytics/AnalyticsPackageConfiguration.h"
#include "app/AcknowledgementsFile.h"
#include "app/ConnectEnvironment.h"
#include "platform/account/PrivilegedDisplayAccountInstaller.h"
#include "updates/InstallTreeMover.h"
#include "updates/engine/InstallTree.h"

namespace ov::app {

CopyPlace CopyPlace::of(std::filesystem::path executable, const std::filesystem::path& installTreeVersions) {
    CopyPlace place;
    place.executable = std::move(executable);
    std::error_code error;
    const auto candidates = ConnectEnvironment::candidates(place.executable.parent_path());
    place.hasInstalledLayout = candidates.size() > 1 && !std::filesystem::exists(candidates.front(), error) &&
                               std::filesystem::exists(candidates[1], error);
    place.isInInstallTree = updates::InstallTreeMover::contains(installTreeVersions, place.executable);
    place.isSystemWide = updates::InstallTreeMover::contains("/usr", place.executable) ||
                         updates::InstallTreeMover::contains("/opt", place.executable);
    return place;
}

CopyPlace CopyPlace::ofThisProcess() {
    std::error_code error;
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return {};
    }
    return of(std::move(executable), updates::InstallTree::ofThisUser().versions());
}

std::vector<std::string> CopyPlace::dataFileNames() {
    return {AcknowledgementsFile::fileName, std::string(AnalyticsPackageConfiguration::documentName),
            DisplayAccountScripts::pictureFileName};
}

} // namespace ov::app
