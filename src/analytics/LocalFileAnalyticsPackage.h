#pragma once

#include "analytics/AnalyticsPackage.h"
#include "core/time/ByteCount.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace ov {

/// The analytics package on Linux: nothing leaves the machine. Each event and user-property
/// update becomes one JSON line appended to "events.jsonl" in a folder of the user's ("0700",
/// the file "0600"); nothing is written before the package is configured with analytics storage
/// granted. When the file passes its capacity it becomes "events.1.jsonl" (replacing the older
/// one) and a new file starts, so at most twice the capacity is kept. The API key is held only in
/// memory. Write failures are dropped: analytics never disturbs the program.
class LocalFileAnalyticsPackage final : public AnalyticsPackage {
public:
    static constexpr ByteCount defaultCapacity{4 * 1024 * 1024};

    explicit LocalFileAnalyticsPackage(std::filesystem::path folder, ByteCount capacity = defaultCapacity);

    /// "$XDG_STATE_HOME/<app>/Analytics", with "~/.local/state" when XDG_STATE_HOME is unset or not
    /// absolute; none without a home either.
    static std::optional<std::filesystem::path> defaultFolder(const std::string& appName);

    void configure(const AnalyticsPackageOptions& options) override;
    void setConsent(const AnalyticsConsent& consent) override;
    void logEvent(const std::string& name, const std::unordered_map<std::string, std::string>& parameters) override;
    void setUserProperty(const std::optional<std::string>& value, const std::string& name) override;

    const std::filesystem::path& folder() const noexcept { return folder_; }

private:
    void append(const std::string& line);

    const std::filesystem::path folder_;
    const ByteCount capacity_;
    std::mutex mutex_;
    std::optional<AnalyticsPackageOptions> options_;
    AnalyticsConsent consent_;
};

} // namespace ov
