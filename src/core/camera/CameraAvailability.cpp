/*
 * Stores an extension version as two JSON strings and turns a system-extension request's error
 * code into its effect on the extension's state.
 */
#include "core/camera/CameraAvailability.h"

#include "core/common/StoredForm.h"

namespace ov {

void to_json(nlohmann::json& json, const CameraExtensionVersion& value) {
    json = nlohmann::json{{"marketing", value.marketing}, {"build", value.build}};
}

void from_json(const nlohmann::json& json, CameraExtensionVersion& value) {
    value.marketing = stored::readKey<std::string>(json, "marketing");
    value.build = stored::readKey<std::string>(json, "build");
}

CameraExtensionFailure CameraExtensionFailure::fromCode(std::int64_t code) {
    switch (code) {
    case unsupportedParentBundleLocation:
        return {Kind::changesState, CameraExtensionState::of(CameraExtensionState::Kind::needsInstalledPlace)};
    case requestCanceled:
    case requestSuperseded:
        // No state goes with this, so stateAfter keeps the current one.
        return {Kind::noFailure, std::nullopt};
    case authorizationRequired:
        return {Kind::administratorApprovalNotGiven, std::nullopt};
    default:
        // Code 10 lands here too; the failed state keeps the number, which isBlocked tests.
        return {Kind::changesState, CameraExtensionState::failed(code)};
    }
}

} // namespace ov
