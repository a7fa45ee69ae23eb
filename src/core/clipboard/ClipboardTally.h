#pragma once

#include "core/common/EnumTokens.h"
#include "core/common/HashCombine.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ov {

/// Whether an incoming item may replace the local clipboard.
struct ClipboardRecency {
    ClipboardRecency() = delete;

    /// True when no person changed the local clipboard, or their last change lies strictly before
    /// the item was made (its arrival less its age, saturating at instant 0).
    static constexpr bool applies(TimeSpan age, MonotonicInstant arrival,
                                  std::optional<MonotonicInstant> lastPersonChange) noexcept {
        return !lastPersonChange || *lastPersonChange < arrival - age;
    }
};

/// Why an item was not shared.
enum class ClipboardSkip { tooLarge, privateItem, relay, newerHere, locked, unsupported };

/// Where clipboard sharing was switched on or off.
enum class ClipboardSwitchPlace { controls, settings };
template <>
struct EnumTokens<ClipboardSwitchPlace> {
    static constexpr std::array<std::string_view, 2> tokens{"controls", "settings"};
};
OV_DECLARE_STORED_ENUM(ClipboardSwitchPlace);

/// Counts items shared each way and items skipped, by reason.
struct ClipboardTally {
    std::int64_t toDevice = 0;
    std::int64_t toComputer = 0;
    std::int64_t tooLarge = 0;
    std::int64_t privateItems = 0;
    std::int64_t relay = 0;
    std::int64_t newerHere = 0;
    std::int64_t locked = 0;
    std::int64_t unsupported = 0;

    void count(ClipboardSkip skip) noexcept;

    std::int64_t skipped() const noexcept {
        return tooLarge + privateItems + relay + newerHere + locked + unsupported;
    }
    bool isEmpty() const noexcept { return toDevice == 0 && toComputer == 0 && skipped() == 0; }
    /// "Clipboard: <n> to the device, <n> to the computer, <n> skipped".
    std::string logLine() const;

    friend bool operator==(const ClipboardTally&, const ClipboardTally&) = default;
};

void to_json(nlohmann::json& json, const ClipboardTally& value);
void from_json(const nlohmann::json& json, ClipboardTally& value);

} // namespace ov

template <>
struct std::hash<ov::ClipboardTally> {
    std::size_t operator()(const ov::ClipboardTally& t) const noexcept {
        return ov::hashValues(t.toDevice, t.toComputer, t.tooLarge, t.privateItems, t.relay, t.newerHere, t.locked,
                              t.unsupported);
    }
};
