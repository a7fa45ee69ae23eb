#pragma once

#include "core/common/HashCombine.h"
#include "core/workspace/ShortcutModifiers.h"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ov {

/// A key the screenshot tool's capture shortcuts may use, by its name: the capital letters, the
/// digits, F1 to F24 and "PrintScreen". Names match exactly and case-sensitively.
class CaptureKey {
public:
    static std::optional<CaptureKey> fromName(std::string_view name);
    /// The 61 valid names in their fixed order.
    static std::span<const std::string> names();

    const std::string& name() const noexcept { return name_; }
    /// For a name "F" followed by a decimal number, that number (F7 gives 7).
    std::optional<int> functionNumber() const;

    bool operator==(const CaptureKey&) const = default;

private:
    explicit CaptureKey(std::string name) : name_(std::move(name)) {}
    std::string name_;
};

/// A capture shortcut of the screenshot tool, stored as the modifier token, a colon and the key
/// name ("control_option_command:S").
struct CaptureShortcut {
    ShortcutModifiers modifiers;
    CaptureKey key;

    /// Splits at the last colon; only a canonical modifier token and a valid key name parse.
    static std::optional<CaptureShortcut> fromStored(std::string_view stored);
    std::string stored() const;

    bool operator==(const CaptureShortcut&) const = default;
};

} // namespace ov

template <> struct std::hash<ov::CaptureShortcut> {
    std::size_t operator()(const ov::CaptureShortcut& v) const noexcept {
        return ov::hashValues(v.modifiers.rawValue(), v.key.name());
    }
};
