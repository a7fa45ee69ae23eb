#pragma once

#include "core/common/HashCombine.h"
#include "core/link/LinkKind.h"
#include "core/quality/QualityLevel.h"
#include "core/time/WallClockDate.h"

#include <nlohmann/json_fwd.hpp>

#include <variant>

namespace ov {

/// On what a recommended level rests: assumed from the kind of link, or measured by a speed test.
class RecommendationBasis {
public:
    struct LinkClass {
        LinkKind link;
        friend bool operator==(const LinkClass&, const LinkClass&) = default;
    };
    struct SpeedTest {
        WallClockDate measuredAt;
        friend bool operator==(const SpeedTest&, const SpeedTest&) = default;
    };
    using Case = std::variant<LinkClass, SpeedTest>;

    RecommendationBasis() = default;
    RecommendationBasis(Case value) : value_(value) {}

    static RecommendationBasis linkClass(LinkKind link) { return Case(LinkClass{link}); }
    static RecommendationBasis speedTest(WallClockDate measuredAt) { return Case(SpeedTest{measuredAt}); }

    const Case& value() const noexcept { return value_; }
    template <class Alternative>
    const Alternative* as() const noexcept {
        return std::get_if<Alternative>(&value_);
    }

    friend bool operator==(const RecommendationBasis&, const RecommendationBasis&) = default;

private:
    Case value_{LinkClass{LinkKind::unknown}};
};

/// A recommended level and what it rests on.
struct QualityRecommendation {
    QualityLevel level = QualityLevel::low;
    RecommendationBasis basis;

    /// Assumed from the kind of link rather than measured.
    bool isProvisional() const noexcept { return basis.as<RecommendationBasis::LinkClass>() != nullptr; }

    friend bool operator==(const QualityRecommendation&, const QualityRecommendation&) = default;
};

/// One key naming the case: {"linkClass": {"_0": kind}} or {"speedTest": {"measuredAt": date}}.
/// Other keys are ignored; both case keys or neither is a reading error.
void to_json(nlohmann::json& json, const RecommendationBasis& value);
void from_json(const nlohmann::json& json, RecommendationBasis& value);

/// Keys "level" and "basis".
void to_json(nlohmann::json& json, const QualityRecommendation& value);
void from_json(const nlohmann::json& json, QualityRecommendation& value);

} // namespace ov

template <>
struct std::hash<ov::RecommendationBasis> {
    std::size_t operator()(const ov::RecommendationBasis& basis) const noexcept {
        if (const auto* linkClass = basis.as<ov::RecommendationBasis::LinkClass>()) {
            return ov::hashValues(0, linkClass->link);
        }
        return ov::hashValues(1, basis.as<ov::RecommendationBasis::SpeedTest>()->measuredAt);
    }
};

template <>
struct std::hash<ov::QualityRecommendation> {
    std::size_t operator()(const ov::QualityRecommendation& r) const noexcept { return ov::hashValues(r.level, r.basis); }
};
