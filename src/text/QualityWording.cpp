/*
 * Turns quality levels, restrictions, notes and suggestions into the text the user reads. A lookup
 * goes through the catalog that TextCatalog::own() returns, with a key from the list below, and
 * nothing is stored between calls. The texts build on each other: name supplies the level's word
 * for the filled-in sentences, and optionDescription picks one line for an option from
 * unavailableReason, the encoder limit and levelDescription.
 */
#include "text/QualityWording.h"

#include "text/AttentionWording.h"
#include "text/CommonWording.h"
#include "text/TextCatalog.h"

namespace ov {

// Pairs an enumerator with the catalog key it stands for. The code refers to the enumerator, the
// catalog to the string, so a key renamed in the catalog needs its string changed here and nowhere
// else in these functions.
#define OV_QUALITY_WORDING_KEYS(X)                                                                           \
    X(title, "quality.title")                                                                                \
    X(low, "quality.low")                                                                                    \
    X(medium, "quality.medium")                                                                              \
    X(high, "quality.high")                                                                                  \
    X(highest, "quality.highest")                                                                            \
    X(lowDescription, "quality.lowDescription")                                                              \
    X(mediumDescription, "quality.mediumDescription")                                                        \
    X(highDescription, "quality.highDescription")                                                            \
    X(highestDescription, "quality.highestDescription")                                                      \
    X(named, "quality.named")                                                                                \
    X(linkTooSlow, "quality.linkTooSlow")                                                                    \
    X(measuredSlower, "quality.measuredSlower")                                                              \
    X(failedInSession, "quality.failedInSession")                                                            \
    X(failedWithDisplay, "quality.failedWithDisplay")                                                        \
    X(canHandle, "quality.canHandle")                                                                        \
    X(recommendedFor, "quality.recommendedFor")                                                              \
    X(useRecommended, "quality.useRecommended")                                                              \
    X(testConnection, "quality.testConnection")                                                              \
    X(switchTo, "quality.switchTo")                                                                          \
    X(encoderLimit, "quality.encoderLimit")
OV_TEXT_KEYS(QualityWordingKey, OV_QUALITY_WORDING_KEYS)
#undef OV_QUALITY_WORDING_KEYS

namespace QualityWording {

namespace {
using Key = QualityWordingKey;
const TextCatalog& catalog() { return TextCatalog::own(); }
std::string text(Key key) { return catalog().string(key); }
// Levels are compared by their integer values, so recommendation depends on the enumerators of
// QualityLevel rising from low to highest.
int rank(QualityLevel level) { return static_cast<int>(level); }
} // namespace

std::string title() { return text(Key::title); }

std::string name(QualityLevel level) {
    switch (level) {
    case QualityLevel::low: return text(Key::low);
    case QualityLevel::medium: return text(Key::medium);
    case QualityLevel::high: return text(Key::high);
    case QualityLevel::highest: return text(Key::highest);
    }
    // The switch has no default, which lets a compiler warn when a level is added without a name.
    // This return gives a defined result for a value outside the enumerators.
    return text(Key::low);
}

std::string named(QualityLevel level) { return catalog().format(Key::named, name(level)); }
std::string recommendedTag() { return CommonWording::recommendedTitle(); }
std::string testConnectionTitle() { return text(Key::testConnection); }
std::string useRecommendedTitle() { return text(Key::useRecommended); }

// The computer matters for the high level alone, whose text has a place for the computer's noun.
std::string levelDescription(QualityLevel level, std::optional<ComputerPlatform> computer) {
    switch (level) {
    case QualityLevel::low: return text(Key::lowDescription);
    case QualityLevel::medium: return text(Key::mediumDescription);
    case QualityLevel::high: return catalog().format(Key::highDescription, CommonWording::computerNoun(computer));
    case QualityLevel::highest: return text(Key::highestDescription);
    }
    return text(Key::lowDescription);
}

// The display name is used for the two restrictions that concern the display, rawFailedWithDisplay
// and displayCannotDecode. The others name the level.
std::string unavailableReason(QualityRestriction restriction, QualityLevel level, const std::string& displayName) {
    switch (restriction) {
    case QualityRestriction::linkTooSlowForLossless: return catalog().format(Key::linkTooSlow, name(level));
    case QualityRestriction::rawFailedInSession: return catalog().format(Key::failedInSession, name(level));
    case QualityRestriction::rawFailedWithDisplay:
        return catalog().format(Key::failedWithDisplay, name(level), displayName);
    case QualityRestriction::displayCannotDecode: return NoticeWording::networkModeUnavailable(displayName);
    }
    return catalog().format(Key::linkTooSlow, name(level));
}

// Gives one line, the first that applies: why the level is unavailable, then the encoder's limit,
// then the measured link speed, then the plain description. A restricted level that also has a
// limit therefore shows the restriction.
std::string optionDescription(QualityLevel level, const QualityAvailability& availability,
                              std::optional<QualityNote> note, std::optional<QualityLevel> limitedTo,
                              const std::string& displayName, std::optional<ComputerPlatform> computer) {
    if (const auto restriction = availability.restriction()) {
        return unavailableReason(*restriction, level, displayName);
    }
    if (limitedTo) {
        // Names the level the encoder is limited to, not the level of this option.
        return catalog().format(Key::encoderLimit, name(*limitedTo));
    }
    // An empty note compares unequal to any value, so it needs no check of its own and falls
    // through to the plain description.
    if (note == QualityNote::linkMeasuredSlower) {
        return catalog().format(Key::measuredSlower, levelDescription(level, computer), name(level));
    }
    return levelDescription(level, computer);
}

std::optional<std::string> recommendation(QualityLevel chosen, QualityLevel recommended) {
    if (chosen == recommended) {
        return std::nullopt;
    }
    // Chosen low with high recommended gives canHandle, and chosen highest with high recommended
    // gives recommendedFor. In both cases the level named is the recommended one.
    return catalog().format(rank(chosen) < rank(recommended) ? Key::canHandle : Key::recommendedFor,
                            name(recommended));
}

std::string suggestionTitle(const QualitySuggestion& suggestion) {
    return catalog().format(Key::switchTo, name(suggestion.suggestedLevel()));
}

std::vector<std::string_view> keys() { return TextCatalog::keys<Key>(); }

} // namespace QualityWording

} // namespace ov
