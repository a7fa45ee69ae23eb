// The preferences document as it may sit on disk after a crash, an older or newer build, or an edit
// by hand: read as the store reads it (the JSON text, each setting's stored value, the schema
// version), migrated to the current schema, and every stored value decoded by the typed coding of
// the setting its key names. Inputs up to 64 KiB. Nothing may crash or run away; a stored value
// written back must read as the same value, and a typed value decoded and stored again must decode
// to the same typed value.
//
// The platform library is not linked into fuzz targets (clang 14 cannot compile its std::expected
// with libstdc++ 12); the stored-value coding is plain C++ over nlohmann-json and is compiled in here.
#include "platform/store/StoredValueCoding.cpp"

#include "core/settings/SettingsCatalog.h"
#include "core/settings/SettingsMigration.h"
#include "platform/store/SettingAddressKey.h"
#include "ports/store/SettingValueCoding.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

using namespace ov;

#define ORVANE_EVERY_SETTING(X) \
    X(opensAtLogin) X(showsMenuBarItem) X(returnsWindows) X(fullScreenWindows) X(returningWindows) \
    X(movesWindowsWithKeys) X(moveWindowModifiers) X(snapsWindowsWithKeys) X(snapWindowModifiers) \
    X(showsPictureInPictureWithKeys) X(pictureInPictureModifiers) X(controlsDisplayWithKeys) \
    X(controlDisplayModifiers) X(switchesWindowsWithKeys) X(switchWindowsModifiers) X(brightnessKeysControlDisplay) \
    X(sleepsAndWakesDisplays) X(keepsRunningWithLidClosed) X(wakesForDisplays) X(keepsScreensAwake) X(scaleOption) \
    X(screenUse) X(mirrorScreen) X(mirrorMaster) X(playsSound) X(usesMicrophone) X(usesCamera) \
    X(displayKeyboardMouse) X(prefersThunderbolt) X(allowsNetworkMode) X(pausesUniversalControl) X(quality) \
    X(encoder) X(colour) X(frameRateCap) X(bitRateLimit) X(lowLatencyMode) X(preferredLink) X(listeningPort) \
    X(keepsDisplayWhenDisconnected) X(keepsMotionSmooth) X(remembersArrangement) X(showsStatisticsOverlay) \
    X(stageLayout) X(showsMenuStatistics) X(logVerbosity) X(encryptsConnections) X(showsDisplayFiles) \
    X(sharesFilesWithComputers) X(sharesExternalDisks) X(remoteAccess) X(remoteKeepsAwake) X(remoteLocksAtEnd) \
    X(remotePrivateMode) X(remoteOwnScreen) X(screenshotsEnabled) X(captureAreaKeys) X(captureScreenKeys) \
    X(captureTextKeys) X(recordScreenKeys) X(repeatAreaKeys) X(screenshotFolder) X(afterCapture) \
    X(capturesWindowShadow) X(recordingShowsPointer) X(showsCaptureLoupe) X(recordsMicrophone) \
    X(recordsComputerSound) X(recordingFormat) X(recordingMicrophone) X(markColour) X(markSize) X(shapeTool) \
    X(textLook) X(timerSeconds) X(workspaces) X(opensWorkspacesWithKeys) X(workspaceModifiers) X(remoteDevice)

template <class Definition>
void decodeAs(const Definition& definition, const StoredSettingValues& values) {
    using Value = typename Definition::ValueType;
    for (const auto& [address, stored] : values) {
        if (!(address.key == definition.key)) {
            continue;
        }
        const auto decoded = settingValueCoding::decode<Value>(stored);
        if (!decoded) {
            continue;
        }
        (void)isValidSettingValue(*decoded);
        (void)definition.resolve(decoded);
        const auto again = settingValueCoding::storedValue(*decoded);
        if (!again) {
            continue; // a value without a stored form is never written
        }
        const auto reread = settingValueCoding::decode<Value>(*again);
        if (!reread || !(*reread == *decoded)) {
            __builtin_trap();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 64 * 1024) {
        return 0;
    }
    const nlohmann::json document = nlohmann::json::parse(data, data + size, nullptr, false);
    if (!document.is_object()) {
        return 0;
    }
    StoredSettings settings;
    for (const auto& [key, object] : document.items()) {
        if (!key.starts_with(settingUserDefaultsPrefix)) {
            continue;
        }
        const auto address = SettingAddressKey::address(key);
        auto value = StoredValueCoding::storedValueFromPropertyList(object);
        if (!value) {
            continue;
        }
        const auto written = StoredValueCoding::propertyList(*value);
        const auto reread = StoredValueCoding::storedValueFromPropertyList(written);
        if (!reread || !(*reread == *value)) {
            __builtin_trap();
        }
        if (address) {
            settings.values.insert_or_assign(*address, std::move(*value));
        }
    }
    if (const auto version = document.find("settingsSchemaVersion"); version != document.end() && version->is_number_integer()) {
        // As the store reads it: an unsigned number past the signed range saturates.
        const bool beyond = version->is_number_unsigned() && version->get<std::uint64_t>() > INT64_MAX;
        settings.schemaVersion = SettingsSchemaVersion{beyond ? INT64_MAX : version->get<std::int64_t>()};
    }
    const auto migrated = SettingsMigrator::standard().migrate(settings);
    const StoredSettingValues* lists[] = {&settings.values, &migrated.settings.values};
    for (const auto* values : lists) {
#define X(name) decodeAs(SettingsCatalog::name(), *values);
        ORVANE_EVERY_SETTING(X)
#undef X
    }
    return 0;
}
