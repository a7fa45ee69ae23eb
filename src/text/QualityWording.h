#pragma once

#include "core/peer/ComputerPlatform.h"
#include "core/quality/QualityChoice.h"
#include "core/quality/QualityLevel.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov {

/// Names and descriptions of the quality levels, why a level is unavailable, and the
/// recommendation and suggestion lines of the quality choice.
namespace QualityWording {

std::string title();
std::string name(QualityLevel level);
std::string named(QualityLevel level);
std::string recommendedTag();
std::string testConnectionTitle();
std::string useRecommendedTitle();
std::string levelDescription(QualityLevel level, std::optional<ComputerPlatform> computer);
std::string unavailableReason(QualityRestriction restriction, QualityLevel level, const std::string& displayName);
std::string optionDescription(QualityLevel level, const QualityAvailability& availability,
                              std::optional<QualityNote> note, std::optional<QualityLevel> limitedTo,
                              const std::string& displayName, std::optional<ComputerPlatform> computer);
/// Absent when the chosen level is the recommended one.
std::optional<std::string> recommendation(QualityLevel chosen, QualityLevel recommended);
std::string suggestionTitle(const QualitySuggestion& suggestion);

std::vector<std::string_view> keys();

} // namespace QualityWording

} // namespace ov
