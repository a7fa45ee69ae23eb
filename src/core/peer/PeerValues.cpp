// Parsing, ordering, descriptions and stored forms of the peer and version values.
#include "core/common/StoredForm.h"
#include "core/peer/AppVersion.h"
#include "core/peer/BuildFlavour.h"
#include "core/peer/ComputerPlatform.h"
#include "core/peer/ComputerModelFamily.h"
#include "core/peer/MarketingVersion.h"
#include "core/peer/PeerNameCleaning.h"
#include "core/peer/ProcessorArchitecture.h"
#include "core/peer/ProtocolVersionRange.h"
#include "core/peer/RememberedPeer.h"
#include "core/peer/Role.h"
#include "core/peer/SystemVersion.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

namespace ov {

OV_DEFINE_STORED_ENUM(Role)
OV_DEFINE_STORED_ENUM(ComputerPlatform)
OV_DEFINE_STORED_ENUM(ProcessorArchitecture)
OV_DEFINE_STORED_ENUM(ComputerModelFamily)
OV_DEFINE_STORED_ENUM(BuildFlavour)

namespace {

// Plain range comparison, so the answer does not depend on the locale, and the bytes of multi-byte
// UTF-8 characters simply count as no digit.
bool isDecimalDigit(char c) noexcept { return c >= '0' && c <= '9'; }

/// Appends the decimal value of `digits` to `value`; false when it leaves the signed 64-bit range.
bool accumulate(std::string_view digits, std::int64_t& value) noexcept {
    // Whatever the caller had in `value` is discarded, and empty `digits` leave 0 and succeed.
    // Callers pass digits only; nothing here checks that.
    value = 0;
    for (const char c : digits) {
        // Both builtins return true on overflow and still write the wrapped result, so `value` is
        // meaningless after a false return. 9223372036854775807 passes; with a final 8 instead,
        // the multiplication still fits and the addition overflows.
        if (__builtin_mul_overflow(value, std::int64_t{10}, &value) ||
            __builtin_add_overflow(value, std::int64_t{c - '0'}, &value)) {
            return false;
        }
    }
    return true;
}

// The result is a view into `text`, valid only as long as the caller's characters are.
std::string_view trim(std::string_view text, std::string_view whitespace) {
    const auto first = text.find_first_not_of(whitespace);
    // Text made only of whitespace has to leave here: with `first` at npos, the substr below would
    // throw std::out_of_range.
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(whitespace);
    return text.substr(first, last - first + 1);
}

// White space and line breaks as the system's trimming knows them in ASCII; other Unicode
// spaces never occur in version texts we read.
constexpr std::string_view whitespaceAndNewlines = " \t\n\r\v\f";
constexpr std::string_view blanks = " \t";

/// Compares component by component, a missing component counting as 0.
std::strong_ordering compareComponents(const std::vector<std::int64_t>& a, const std::vector<std::int64_t>& b) {
    const std::size_t count = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < count; ++i) {
        // Numbers are compared, not text, so 1.10 is above 1.9. The shorter list is filled up with
        // zeros, which makes 1.2 and 1.2.0 equal and 1.2.1 greater than both.
        const std::int64_t left = i < a.size() ? a[i] : 0;
        const std::int64_t right = i < b.size() ? b[i] : 0;
        if (left != right) {
            return left <=> right;
        }
    }
    return std::strong_ordering::equal;
}

} // namespace

// MARK: MarketingVersion

std::optional<MarketingVersion> MarketingVersion::parse(std::string_view text) {
    std::string_view rest = trim(text, whitespaceAndNewlines);
    std::vector<std::int64_t> components;
    // Reads one component a turn and keeps what was read before the first thing that does not fit:
    // "1.2b3.4" gives 1.2, "1..2" and "1." give 1, and "v1" gives none.
    while (true) {
        const auto dot = rest.find('.');
        const std::string_view piece = rest.substr(0, dot);
        std::size_t digitCount = 0;
        while (digitCount < piece.size() && isDecimalDigit(piece[digitCount])) {
            ++digitCount;
        }
        std::int64_t value = 0;
        // A component beyond the 64-bit range ends the reading just as a missing digit does; the
        // components before it stay.
        if (digitCount == 0 || !accumulate(piece.substr(0, digitCount), value)) {
            break;
        }
        components.push_back(value);
        // Characters after the digits end the number even when another dot follows. Without a dot
        // `piece` was the whole rest, so there is nothing left to read; leaving here also keeps
        // npos out of the `dot + 1` below.
        if (digitCount < piece.size() || dot == std::string_view::npos) {
            break;
        }
        rest = rest.substr(dot + 1);
    }
    if (components.empty()) {
        return std::nullopt;
    }
    return MarketingVersion(std::move(components));
}

std::vector<std::int64_t> MarketingVersion::significantComponents() const {
    std::vector<std::int64_t> significant = components_;
    while (!significant.empty() && significant.back() == 0) {
        significant.pop_back();
    }
    return significant;
}

// Holds for 0, 0.0 and so on, and also for an empty list, since std::all_of is true there.
bool MarketingVersion::isDevelopment() const noexcept {
    return std::all_of(components_.begin(), components_.end(), [](std::int64_t c) { return c == 0; });
}

std::string MarketingVersion::description() const { return fmt::format("{}", fmt::join(components_, ".")); }

bool operator==(const MarketingVersion& a, const MarketingVersion& b) noexcept {
    return compareComponents(a.components_, b.components_) == std::strong_ordering::equal;
}

std::strong_ordering operator<=>(const MarketingVersion& a, const MarketingVersion& b) noexcept {
    return compareComponents(a.components_, b.components_);
}

void to_json(nlohmann::json& json, const MarketingVersion& value) { json = value.description(); }

// As lenient as parse: "1.2-beta" reads as 1.2, and only text that does not begin with a usable
// number is refused. `value` is assigned after the check, so a refusal leaves it unchanged.
void from_json(const nlohmann::json& json, MarketingVersion& value) {
    auto parsed = MarketingVersion::parse(stored::readString(json));
    if (!parsed) {
        throw StoredFormError(StoredFormError::Kind::dataCorrupted, "Not a dotted version number");
    }
    value = std::move(*parsed);
}

// MARK: AppVersion

std::optional<AppVersion> AppVersion::parse(std::string_view marketing, std::string_view build) {
    auto version = MarketingVersion::parse(marketing);
    if (!version) {
        return std::nullopt;
    }
    // Only blanks and tabs are trimmed here, unlike the marketing text: a build of "7" followed by
    // a line break is refused by the digit check below.
    std::string_view text = trim(build, blanks);
    if (text.empty()) {
        return std::nullopt;
    }
    bool negative = false;
    if (text.front() == '+' || text.front() == '-') {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // The emptiness test catches a lone "+" or "-", which std::all_of would accept and accumulate
    // would read as 0. Unlike a marketing component, a build must be digits to its end: "+7" gives
    // 7, "7a" gives none.
    if (text.empty() || !std::all_of(text.begin(), text.end(), isDecimalDigit)) {
        return std::nullopt;
    }
    // Read as a magnitude: "-0" is 0 and accepted; any other negative build is refused anyway,
    // so the magnitude's range is the one that matters.
    std::int64_t magnitude = 0;
    if (!accumulate(text, magnitude)) {
        return std::nullopt;
    }
    if (negative && magnitude != 0) {
        return std::nullopt;
    }
    return AppVersion{std::move(*version), magnitude};
}

std::string AppVersion::description() const { return fmt::format("{} ({})", marketing.description(), build); }

std::strong_ordering operator<=>(const AppVersion& a, const AppVersion& b) noexcept {
    // The build only decides between equal marketing versions: 1.2 (9) is below 1.3 (1), while 1.2
    // (5) and 1.2.0 (6) are ordered by 5 and 6.
    if (const auto byMarketing = a.marketing <=> b.marketing; byMarketing != 0) {
        return byMarketing;
    }
    return a.build <=> b.build;
}

void to_json(nlohmann::json& json, const AppVersion& value) {
    json = {{"marketing", value.marketing}, {"build", value.build}};
}

void from_json(const nlohmann::json& json, AppVersion& value) {
    value.marketing = stored::readKey<MarketingVersion>(json, "marketing");
    value.build = stored::readKey<std::int64_t>(json, "build");
}

// MARK: SystemVersion

std::string SystemVersion::description() const { return fmt::format("{}.{}.{}", major, minor, patch); }

void to_json(nlohmann::json& json, const SystemVersion& value) {
    json = {{"major", value.major}, {"minor", value.minor}, {"patch", value.patch}};
}

void from_json(const nlohmann::json& json, SystemVersion& value) {
    value.major = stored::readKey<std::int64_t>(json, "major");
    value.minor = stored::readKey<std::int64_t>(json, "minor");
    value.patch = stored::readKey<std::int64_t>(json, "patch");
}

// MARK: Protocol versions

void to_json(nlohmann::json& json, const ProtocolVersion& value) { json = value.number; }

void from_json(const nlohmann::json& json, ProtocolVersion& value) { value.number = stored::readInt64(json); }

void to_json(nlohmann::json& json, const ProtocolVersionRange& value) {
    json = {{"current", value.current()}, {"oldestUnderstood", value.oldestUnderstood()}};
}

void from_json(const nlohmann::json& json, ProtocolVersionRange& value) {
    const auto current = stored::readKey<ProtocolVersion>(json, "current");
    const auto oldest = stored::readKey<ProtocolVersion>(json, "oldestUnderstood");
    // The constructor taking two versions is private, so a stored pair has to pass the same check
    // as any other: current 3 with oldest 5 is refused, 3 with 3 is accepted.
    const auto range = ProtocolVersionRange::make(current, oldest);
    if (!range) {
        throw StoredFormError(StoredFormError::Kind::dataCorrupted, "Oldest version is newer than the current one",
                              "oldestUnderstood");
    }
    value = *range;
}

// MARK: RememberedPeer

void to_json(nlohmann::json& json, const RememberedPeer& value) {
    json = {{"installationID", value.installationID},
            {"name", value.name},
            {"modelFamily", value.modelFamily},
            {"platform", value.platform}};
}

void from_json(const nlohmann::json& json, RememberedPeer& value) {
    value.installationID = stored::readKey<InstallationID>(json, "installationID");
    // Read as a name from the wire is: the file may have been edited by hand or written by an older
    // version, and the name is shown on the waiting screen.
    value.name = PeerNameCleaning::accepted(stored::readKey<std::string>(json, "name")).value_or(std::string());
    value.modelFamily = stored::readKey<ComputerModelFamily>(json, "modelFamily");
    // Set first because `value` may hold another platform from before; only the exact text
    // "windows" changes it afterwards.
    value.platform = ComputerPlatform::mac;
    // The is_string test must come before get, which throws for a value of another type; a number
    // stored here thus reads as a Mac.
    if (const auto* platform = stored::optionalKey(json, "platform");
        platform != nullptr && platform->is_string() && platform->get<std::string>() == "windows") {
        value.platform = ComputerPlatform::windows;
    }
}

} // namespace ov

// Equal keys must hash alike, so trailing zeros are left out: 1.2 and 1.2.0 both hash the count 2
// and then 1 and 2.
std::size_t std::hash<ov::MarketingVersion>::operator()(const ov::MarketingVersion& version) const noexcept {
    const auto significant = version.significantComponents();
    std::size_t seed = std::hash<std::size_t>{}(significant.size());
    for (const auto component : significant) {
        ov::hashCombine(seed, std::hash<std::int64_t>{}(component));
    }
    return seed;
}

std::size_t std::hash<ov::AppVersion>::operator()(const ov::AppVersion& version) const noexcept {
    // Starting from the marketing hash carries over its disregard of trailing zeros, so 1.2 (5)
    // and 1.2.0 (5), which the ordering ties, get one hash.
    std::size_t seed = std::hash<ov::MarketingVersion>{}(version.marketing);
    ov::hashCombine(seed, std::hash<std::int64_t>{}(version.build));
    return seed;
}
