#include "app/assembly/UpdatesAssembly.h"

#include "app/CopyPlace.h"
#include "platform/commands/BundleHandOff.h"
#include "platform/commands/DelayedReopen.h"
#include "platform/commands/RunningInstanceWatcher.h"
#include "platform/store/JsonDocumentFile.h"
#include "platform/store/PreferencesSuite.h"
#include "platform/workspace/XdgAutostartLoginItem.h"
#include "ports/system/PermissionPorts.h"
#include "ports/system/SystemPorts.h"
#include "ui/kit/AppIcon.h"
#include "ui/settings/ConnectSettingsWindowController.h"
#include "updates/FrameworkUpdateService.h"
#include "updates/InstallTreeMover.h"
#include "updates/engine/HttpsUpdateEngine.h"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace ov::app::assembly {

namespace {

/// This user's install tree, placing the program's icon (named as its executable) with the desktop
/// file: the drawing, and its pictures at the icon theme's sizes.
updates::InstallTree installTreeWithIcon(const std::string& executable) {
    auto tree = updates::InstallTree::ofThisUser();
    tree.setIcon({executable, ui::AppIcon::drawing(), ui::AppIcon::themeSizes(), &ui::AppIcon::picture});
    return tree;
}

} // namespace

std::shared_ptr<UpdateService> updateService(const ConnectEnvironment& environment, std::shared_ptr<LogSink> log,
                                             MainQueue& main, std::function<void()> quitForUpdate) {
    // The program lies in a folder of its own: beside its manifest (the build tree), or two levels
    // above it when the manifest is in share/orvane (an installed version).
    auto bundle = environment.manifestFile.parent_path();
    if (bundle.filename() == "orvane" && bundle.parent_path().filename() == "share") {
        bundle = bundle.parent_path().parent_path();
    }
    std::error_code unresolved;
    if (auto resolved = std::filesystem::canonical(bundle, unresolved); !unresolved) {
        bundle = std::move(resolved);
    }
    updates::HttpsUpdateEngine::Options options;
    options.running = environment.version;
    options.identifier = environment.identifier;
    // The engine reads its key from the manifest's own entry; the configured key is only compared with it.
    options.publicKey = updates::UpdateHostFacts::ofManifest(environment.manifestFile).bundlePublicKey.value_or("");
    options.tree = installTreeWithIcon(environment.executable);
    options.relaunch = [log, quit = std::move(quitForUpdate)](const std::filesystem::path& program) {
        auto reopening = DelayedReopen::Environment::live();
        reopening.executable = [program]() -> std::optional<std::filesystem::path> { return program; };
        if (!DelayedReopen(*log, std::move(reopening)).reopenAfterExit(TimeSpan::seconds(1))) {
            return false;
        }
        quit();
        return true;
    };
    return std::make_shared<updates::FrameworkUpdateService>(
        updates::UpdateFeedConfiguration::make(environment.updateFeed, environment.updatePublicKey), log,
        updates::FrameworkUpdateService::Host{bundle, environment.manifestFile}, main,
        [options, main = &main, log](updates::UpdateUserDriver& driver, updates::UpdateEngineDelegate& delegate) {
            return std::make_unique<updates::HttpsUpdateEngine>(options, *main, driver, delegate, log);
        });
}

std::shared_ptr<ApplicationMover> applicationMover(const ConnectEnvironment& environment, std::shared_ptr<LogSink> log,
                                                   std::function<void()> quitWithoutAsking) {
    std::error_code error;
    const auto executable = DelayedReopen::programFile(std::filesystem::read_symlink("/proc/self/exe", error).string());
    if (error || environment.manifestFile.empty()) {
        return nullptr;
    }
    updates::InstallTreeMover::Environment mover;
    mover.program = executable;
    mover.manifest = environment.manifestFile;
    mover.identifier = environment.identifier;
    mover.tree = installTreeWithIcon(environment.executable);
    mover.version = environment.version;
    mover.otherCopies = [environment] {
        std::vector<std::int32_t> others;
        const auto sameProgram = [&environment](const std::filesystem::path& program) {
            return environment.isProgram(program);
        };
        for (const auto& copy : RunningInstanceWatcher::liveOthers(sameProgram)) {
            others.push_back(copy.process);
        }
        return others;
    };
    mover.dataFiles = CopyPlace::dataFileNames();
    mover.openAfterExit = [](const std::filesystem::path& program) {
        // Installed from the settings, the copy opens them again, where the person left off.
        std::vector<std::string> arguments;
        if (ui::ConnectSettingsWindowController::isAnyShown()) {
            arguments.emplace_back("--settings");
        }
        BundleHandOff::open(program, static_cast<std::int32_t>(::getpid()), arguments);
    };
    mover.quit = [quit = std::move(quitWithoutAsking)]() -> asio::awaitable<void> {
        quit();
        co_return;
    };
    return std::make_shared<updates::InstallTreeMover>(std::move(mover), std::move(log));
}

std::shared_ptr<LoginItemService> loginItem(const ConnectEnvironment& environment, std::shared_ptr<LogSink> log) {
    const CopyPlace place = CopyPlace::ofThisProcess();
    // A version of the install tree opens at login through the tree's current link, so an update
    // installed meanwhile is the one that opens. Its icon is the one the install tree places, named
    // as the executable.
    const auto executable = place.isInInstallTree ? updates::InstallTree::ofThisUser().program() : place.executable;
    return std::make_shared<XdgAutostartLoginItem>(
        XdgAutostartLoginItem::Setup{environment.identifier, environment.name, executable, place.isInstalled(),
                                     std::nullopt, environment.executable},
        *log);
}

ui::ConnectMoveOffer::Memory moveOfferMemory(const std::string& identifier) {
    auto defaults = PreferencesSuite::named(identifier).userDefaults();
    constexpr const char* key = "moveToApplicationsDeclined";
    return {.isDeclinedForGood =
                [defaults] {
                    const auto stored = defaults->object(key);
                    return stored && stored->is_boolean() && stored->get<bool>();
                },
            .declineForGood = [defaults] { defaults->setObject(key, true); }};
}

} // namespace ov::app::assembly
