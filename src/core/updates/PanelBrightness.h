#pragma once

#include "core/common/HashCombine.h"

#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace ov {

/// The brightness of this machine's built-in panel in millionths of full brightness, never above
/// `unit`.
class PanelBrightness {
public:
    static constexpr std::uint32_t unit = 1'000'000;
    /// Half a percent: smaller differences are not worth a change.
    static constexpr std::uint32_t noticeableChange = 5'000;

    constexpr PanelBrightness() noexcept = default;
    /// A raw number of millionths; more than `unit` (a computer asking for more) is full brightness.
    constexpr explicit PanelBrightness(std::uint32_t millionths) noexcept
        : millionths_(millionths < unit ? millionths : unit) {}
    /// Clamped to 0...1 (not-a-number gives 0) and rounded to the nearest millionth, halves away.
    static PanelBrightness fromFraction(double fraction) noexcept;

    constexpr std::uint32_t millionths() const noexcept { return millionths_; }
    constexpr double fraction() const noexcept { return static_cast<double>(millionths_) / unit; }
    constexpr bool differsNoticeably(PanelBrightness other) const noexcept {
        const std::uint32_t difference =
            millionths_ > other.millionths_ ? millionths_ - other.millionths_ : other.millionths_ - millionths_;
        return difference >= noticeableChange;
    }

    /// Whole percent rounded down, then " %": "37 %".
    std::string description() const;

    constexpr auto operator<=>(const PanelBrightness&) const noexcept = default;

private:
    std::uint32_t millionths_ = 0;
};

/// One open-source notice of the About page's acknowledgements.
struct Acknowledgement {
    std::string component;
    std::string licence;
    std::string notice;
    std::optional<std::string> homepage;

    /// Copies any notice source that offers the same four members (an adapter's `LicenceNotice`).
    template <class Source>
        requires requires(const Source& s) {
            s.component;
            s.licence;
            s.notice;
            s.homepage;
        }
    static Acknowledgement from(const Source& source) {
        return Acknowledgement{source.component, source.licence, source.notice, source.homepage};
    }

    bool operator==(const Acknowledgement&) const = default;
};

} // namespace ov

template <>
struct std::hash<ov::PanelBrightness> {
    std::size_t operator()(ov::PanelBrightness brightness) const noexcept {
        return std::hash<std::uint32_t>{}(brightness.millionths());
    }
};
template <>
struct std::hash<ov::Acknowledgement> {
    std::size_t operator()(const ov::Acknowledgement& a) const noexcept {
        return ov::hashValues(a.component, a.licence, a.notice, a.homepage);
    }
};
