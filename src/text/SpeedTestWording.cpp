/*
 * Turns the state of a link speed test into display text, looking up words by key in the catalog
 * that TextCatalog::own() returns. title() and detail() both visit the same state variant, one for
 * the headline and one for the line that goes with it, so a new alternative needs an arm in both.
 * Finished tests flow from detail() through historyLine(), which joins the output of tested() and
 * resultParts() with the recommended quality. Failures go through failureTitle() and
 * failureMessage(). Nothing is stored here: the current time, time zone and locale come from the
 * caller on each call.
 */
#include "text/SpeedTestWording.h"

#include "core/common/Overloaded.h"

#include "text/IcuText.h"
#include "text/LinkWording.h"
#include "text/QualityWording.h"
#include "text/TextCatalog.h"

namespace ov {

// One list feeds both the names used as Key::... below and their catalog strings, so a text is
// added or renamed in a single row. The list macro is undefined again right after its use, which
// keeps it out of the code that follows.
#define OV_SPEED_TEST_WORDING_KEYS(X)                                                                        \
    X(title, "speedTest.title")                                                                              \
    X(running, "speedTest.running")                                                                          \
    X(duration, "speedTest.duration")                                                                        \
    X(excellent, "speedTest.excellent")                                                                      \
    X(good, "speedTest.good")                                                                                \
    X(slow, "speedTest.slow")                                                                                \
    X(failed, "speedTest.failed")                                                                            \
    X(awake, "speedTest.awake")                                                                              \
    X(touchNotTestedMessage, "speedTest.touchNotTestedMessage")                                              \
    X(touchAwake, "speedTest.touchAwake")                                                                    \
    X(interrupted, "speedTest.interrupted")                                                                  \
    X(interruptedMessage, "speedTest.interruptedMessage")                                                    \
    X(stopped, "speedTest.stopped")                                                                          \
    X(notTested, "speedTest.notTested")                                                                      \
    X(notTestedMessage, "speedTest.notTestedMessage")                                                        \
    X(testedToday, "speedTest.testedToday")                                                                  \
    X(testedYesterday, "speedTest.testedYesterday")                                                          \
    X(testedDaysAgo, "speedTest.testedDaysAgo")                                                              \
    X(recommended, "speedTest.recommended")                                                                  \
    X(airDrop, "speedTest.airDrop")                                                                          \
    X(notConnected, "speedTest.notConnected")                                                                \
    X(testAgainLink, "speedTest.testAgainLink")
OV_TEXT_KEYS(SpeedTestWordingKey, OV_SPEED_TEST_WORDING_KEYS)
#undef OV_SPEED_TEST_WORDING_KEYS

namespace SpeedTestWording {

namespace {
using Key = SpeedTestWordingKey;
const TextCatalog& catalog() { return TextCatalog::own(); }
std::string text(Key key) { return catalog().string(key); }
} // namespace

std::string runningTitle() { return text(Key::running); }
std::string durationCaption() { return text(Key::duration); }
std::string testAgainLinkTitle() { return text(Key::testAgainLink); }
std::string airDropLine() { return text(Key::airDrop); }
std::optional<std::string> airDropHint(const SpeedTestResult& result) {
    // The hint depends on the link the test was measured over, which is stored in the result, not
    // on the link in use at the time of the call.
    if (result.measurement.link == LinkKind::wifi) {
        return airDropLine();
    }
    return std::nullopt;
}
std::string notConnected(const std::string& name) { return catalog().format(Key::notConnected, name); }

// Also supplies the failure arm of title(), so a failed state and a bare failure are worded alike.
std::string failureTitle(SpeedTestFailure failure) {
    switch (failure) {
    case SpeedTestFailure::unreachable: return text(Key::failed);
    case SpeedTestFailure::interrupted: return text(Key::interrupted);
    case SpeedTestFailure::cancelled: return text(Key::stopped);
    }
    // Reached only if the value matches no enumerator, which C++ allows for an enum made by a
    // cast. The plain failure title then stands in, so the function returns a string on every
    // path.
    return text(Key::failed);
}

std::optional<std::string> failureMessage(SpeedTestFailure failure, const std::optional<std::string>& touchDisplayName) {
    switch (failure) {
    case SpeedTestFailure::unreachable:
        // With a touch display the advice names it; without one the general text is used, which
        // takes no argument. Dereferencing the optional is sound only inside this branch.
        return touchDisplayName ? catalog().format(Key::touchAwake, *touchDisplayName) : text(Key::awake);
    case SpeedTestFailure::interrupted: return text(Key::interruptedMessage);
    // A cancelled test has a title but no message, so callers must be ready for an empty optional
    // here.
    case SpeedTestFailure::cancelled: return std::nullopt;
    }
    return std::nullopt;
}

std::string title(const SpeedTestState& state) {
    // Each alternative of the state needs a matching lambda, or std::visit does not compile.
    return std::visit(Overloaded{
                          [](const SpeedTestProgress&) { return text(Key::running); },
                          [](const SpeedTestResult& result) {
                              // Four levels fold into three titles: low and medium both read as
                              // slow. A result recommending medium is therefore titled with the
                              // slow text, while historyLine() still names the medium level
                              // itself.
                              switch (result.recommendation) {
                              case QualityLevel::low:
                              case QualityLevel::medium: return text(Key::slow);
                              case QualityLevel::high: return text(Key::good);
                              case QualityLevel::highest: return text(Key::excellent);
                              }
                              return text(Key::slow);
                          },
                          [](SpeedTestFailure failure) { return failureTitle(failure); },
                          [](const SpeedTestState::NotTested&) { return text(Key::notTested); },
                      },
                      state.value());
}

// Gives the formatted speed as separate parts, a value and a unit, for callers that lay them out
// themselves; detail() joins the same two parts into one string.
ValueFormat::Readout readout(BitRate rate, std::string_view locale) { return ValueFormat::speedReadout(rate, locale); }

std::array<std::string, 3> resultParts(const SpeedTestResult& result, std::string_view locale) {
    const auto& measurement = result.measurement;
    // The order of the three parts matters, since historyLine() appends them as they come. The
    // burst rate is used only when no sustained rate was measured; a sustained rate that is
    // present wins even if it is lower.
    return {LinkWording::name(measurement.link),
            ValueFormat::speed(measurement.sustainedRate.value_or(measurement.burstRate), locale),
            ValueFormat::delay(measurement.delay.median, locale)};
}

std::string tested(WallClockDate at, WallClockDate now, std::string_view timeZone) {
    // Counts calendar days in the given zone, not spans of 24 hours. A test at 23:50 seen at 00:10
    // the next day is one day old and reads as yesterday, though only 20 minutes have passed.
    const std::int64_t days = icutext::calendarDaysBetween(at.unixSeconds(), now.unixSeconds(), timeZone);
    // Below one rather than equal to zero, so a measurement dated after now, for example once the
    // clock was set back, also reads as today and no negative count reaches the plural text.
    if (days < 1) {
        return text(Key::testedToday);
    }
    if (days == 1) {
        return text(Key::testedYesterday);
    }
    // Only counts of two or more get here, so the catalog text needs no form for zero or one day.
    return catalog().count(Key::testedDaysAgo, days);
}

std::string historyLine(const SpeedTestResult& result, WallClockDate now, std::string_view timeZone,
                        std::string_view locale) {
    const auto parts = resultParts(result, locale);
    std::string line = tested(result.measurement.measuredAt, now, timeZone);
    // Builds the line from left to right: when it was tested, then link, speed and delay. Each
    // step pairs the whole line so far with the next part, so all the joins look the same,
    // including the last one before the recommendation.
    for (const auto& part : parts) {
        line = ValueFormat::pair(line, part);
    }
    return ValueFormat::pair(line, catalog().format(Key::recommended, QualityWording::name(result.recommendation)));
}

std::optional<std::string> detail(const SpeedTestState& state, WallClockDate now,
                                  const std::optional<std::string>& touchDisplayName, std::string_view timeZone,
                                  std::string_view locale) {
    using Result = std::optional<std::string>;
    // std::visit needs the same return type from every arm, hence the explicit Result on each
    // lambda: some return a string and others an empty optional. The arms that capture by
    // reference are fine because they run before this call returns.
    return std::visit(Overloaded{
                          [locale](const SpeedTestProgress& progress) -> Result {
                              // A running test may not have a rate yet. It then has the running
                              // title and no detail, rather than a speed of zero.
                              if (!progress.liveRate) {
                                  return std::nullopt;
                              }
                              const auto parts = ValueFormat::speedReadout(*progress.liveRate, locale);
                              return ValueFormat::spaced(parts.value, parts.unit);
                          },
                          [&](const SpeedTestResult& result) -> Result {
                              return historyLine(result, now, timeZone, locale);
                          },
                          [&](SpeedTestFailure failure) -> Result { return failureMessage(failure, touchDisplayName); },
                          [&](const SpeedTestState::NotTested&) -> Result {
                              // Follows the same rule as failureMessage(): the text names the
                              // touch display if there is one and is general otherwise.
                              return touchDisplayName ? catalog().format(Key::touchNotTestedMessage, *touchDisplayName)
                                                      : text(Key::notTestedMessage);
                          },
                      },
                      state.value());
}

// Lists the catalog keys of this section's own key type, taken from the list at the top, so a row
// added there needs no second entry here.
std::vector<std::string_view> keys() { return TextCatalog::keys<Key>(); }

} // namespace SpeedTestWording

} // namespace ov
