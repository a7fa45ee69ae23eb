#pragma once

#include "core/peer/AppVersion.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov::updates {

/// Why updates are unavailable for this run; each case has a fixed message for the log.
enum class UpdateFeedProblem {
    missingFeedAddress,
    insecureFeedAddress,
    missingPublicKey,
    malformedPublicKey,
    publicKeyNotInBundle,
    publicKeyDiffersFromBundle,
};

/// Every problem in declaration order.
inline constexpr UpdateFeedProblem allUpdateFeedProblems[] = {
    UpdateFeedProblem::missingFeedAddress,   UpdateFeedProblem::insecureFeedAddress,
    UpdateFeedProblem::missingPublicKey,     UpdateFeedProblem::malformedPublicKey,
    UpdateFeedProblem::publicKeyNotInBundle, UpdateFeedProblem::publicKeyDiffersFromBundle,
};

std::string_view message(UpdateFeedProblem problem) noexcept;

/// The manifest entry the update engine reads its public key from.
inline constexpr std::string_view engineKeyEntry = "updatePublicKey";

/// What the installed program's own manifest declares to the update engine.
struct UpdateHostFacts {
    /// The engine's public-key entry, trimmed; none when missing, not text or empty.
    std::optional<std::string> bundlePublicKey;

    /// Reads the entry from the manifest file `manifest`; an unreadable or malformed file counts as
    /// one without the entry.
    static UpdateHostFacts ofManifest(const std::filesystem::path& manifest);
};

/// The update feed's address and public key as the build configures them, trimmed. Pure.
struct UpdateFeedConfiguration {
    std::string feedAddress;
    std::string publicEDKey;

    /// None only when both texts are empty once trimmed of blanks and line breaks.
    static std::optional<UpdateFeedConfiguration> make(std::optional<std::string_view> feedAddress,
                                                       std::optional<std::string_view> publicEDKey);

    /// The feed address when it is an https address with a host (the scheme in any case), else none.
    std::optional<std::string> feedURL() const;
    /// At most one feed problem and then at most one key problem; empty: the engine may start.
    std::vector<UpdateFeedProblem> problems(const UpdateHostFacts& host) const;

    bool operator==(const UpdateFeedConfiguration&) const = default;
};

/// A feed item's machine-readable version (its build number) and display version as an
/// `AppVersion`; none when neither text gives a marketing version. A build text that is not a
/// plain decimal integer of at least 1 gives build 0.
std::optional<AppVersion> feedItemVersion(std::string_view appcastVersion, std::string_view displayVersion);

/// `text` without blanks, tabs and line breaks at either end.
std::string_view trimmed(std::string_view text) noexcept;

} // namespace ov::updates
