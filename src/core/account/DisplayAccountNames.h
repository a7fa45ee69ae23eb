#pragma once

#include "core/common/EnumTokens.h"
#include "core/common/HashCombine.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ov {

/// The fixed names and paths of the Display account, the dedicated automatic-login account in
/// which the application runs as an unattended display.
struct DisplayAccountNames {
    static constexpr std::string_view shortName = "orvane";
    static constexpr std::string_view fullName = "Orvane";
    static constexpr std::string_view applicationsFolderName = "Orvane";
    static constexpr std::string_view applicationsFolder = "/Applications/Orvane";
    static constexpr std::string_view recordDirectory = "/Library/Application Support/Orvane";
    static constexpr std::string_view recordFileName = "Display Account.plist";
    static constexpr std::string_view previousKCPasswordFileName = "kcpassword.previous";
    static constexpr std::string_view supportFolderName = "Orvane";
    static constexpr std::string_view keyFileName = "Display Account Key";
    static constexpr std::string_view agentLabelSuffix = ".display-account";
    static constexpr std::string_view launchArgument = "--display-account-agent";
    static constexpr std::string_view recordPath = "/Library/Application Support/Orvane/Display Account.plist";
    static constexpr std::string_view previousKCPasswordPath = "/Library/Application Support/Orvane/kcpassword.previous";
    static constexpr std::string_view keyFileInHome = "Library/Application Support/Orvane/Display Account Key";
};

/// The launch agent that starts the application inside the Display account.
struct DisplayAccountAgent {
    static constexpr std::string_view launchArgument = DisplayAccountNames::launchArgument;
    static constexpr std::string_view labelSuffix = DisplayAccountNames::agentLabelSuffix;

    static std::string label(std::string_view bundleIdentifier) {
        return std::string(bundleIdentifier) + std::string(labelSuffix);
    }
    static std::string plistName(std::string_view bundleIdentifier) { return label(bundleIdentifier) + ".plist"; }
};

/// One validated file or folder name: 1 to 255 UTF-8 bytes, not "." or "..", no "/" and no NUL.
/// Nothing else is checked, trimmed or normalised.
class FileItemName {
public:
    static constexpr std::size_t maximumBytes = 255;

    static std::optional<FileItemName> make(std::string_view rawValue) {
        if (!isValid(rawValue)) {
            return std::nullopt;
        }
        return FileItemName(std::string(rawValue));
    }
    static constexpr bool isValid(std::string_view rawValue) noexcept {
        return !rawValue.empty() && rawValue.size() <= maximumBytes && rawValue != "." && rawValue != ".." &&
               rawValue.find('/') == std::string_view::npos && rawValue.find('\0') == std::string_view::npos;
    }

    const std::string& rawValue() const noexcept { return rawValue_; }
    bool operator==(const FileItemName&) const = default;

private:
    explicit FileItemName(std::string rawValue) : rawValue_(std::move(rawValue)) {}
    std::string rawValue_;
};

enum class ScreenLockFailure { noKey, refused };
template <>
struct EnumTokens<ScreenLockFailure> {
    static constexpr std::array<std::string_view, 2> tokens{"noKey", "refused"};
};

enum class KioskPreferenceFailure { notWritten };
template <>
struct EnumTokens<KioskPreferenceFailure> {
    static constexpr std::array<std::string_view, 1> tokens{"notWritten"};
};

/// Thrown by the screen-lock and kiosk-preference adapters.
template <class Failure>
class AccountAdapterError : public std::exception {
public:
    explicit AccountAdapterError(Failure failure) : failure_(failure) {}
    Failure failure() const noexcept { return failure_; }
    const char* what() const noexcept override { return toToken(failure_).data(); }

private:
    Failure failure_;
};

struct LocalAccount {
    std::string shortName;
    std::int64_t uid = 0;
    bool isAdministrator = false;
    bool operator==(const LocalAccount&) const = default;
};

} // namespace ov

template <>
struct std::hash<ov::FileItemName> {
    std::size_t operator()(const ov::FileItemName& name) const noexcept { return std::hash<std::string>{}(name.rawValue()); }
};
template <>
struct std::hash<ov::LocalAccount> {
    std::size_t operator()(const ov::LocalAccount& a) const noexcept {
        return ov::hashValues(a.shortName, a.uid, a.isAdministrator);
    }
};
