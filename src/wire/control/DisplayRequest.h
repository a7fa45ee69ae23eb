#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <variant>

#include "wire/control/WireQualityLevel.h"
#include "wire/framing/MessageKind.h"

namespace ov::wire {

class ObjectFields;
class FieldReader;

/// What the display asks of the computer: switch to a quality level, or test the connection.
struct WireDisplayRequestAction {
    struct Quality {
        WireQualityLevel level = WireQualityLevel::low;
        friend constexpr bool operator==(const Quality&, const Quality&) = default;
    };
    struct TestConnection {
        friend constexpr bool operator==(const TestConnection&, const TestConnection&) = default;
    };

    std::variant<Quality, TestConnection> action;

    static WireDisplayRequestAction quality(WireQualityLevel level) { return {Quality{level}}; }
    static WireDisplayRequestAction testConnection() { return {TestConnection{}}; }
    friend bool operator==(const WireDisplayRequestAction&, const WireDisplayRequestAction&) = default;
};

/// The display's request. A request read with an action token this build does not know
/// has no action; such a request is never written, since no reader would take it back.
struct DisplayRequest {
    static constexpr MessageKind kind = MessageKind::displayRequest;
    std::optional<WireDisplayRequestAction> action;

    /// Throws `WireError::missingField` for "action" when there is no action.
    void write(ObjectFields& fields) const;
    static DisplayRequest read(FieldReader& reader);
    friend bool operator==(const DisplayRequest&, const DisplayRequest&) = default;
};

}  // namespace ov::wire

template <>
struct std::hash<ov::wire::WireDisplayRequestAction> {
    std::size_t operator()(const ov::wire::WireDisplayRequestAction& a) const noexcept {
        if (const auto* q = std::get_if<ov::wire::WireDisplayRequestAction::Quality>(&a.action)) {
            return static_cast<std::size_t>(q->level) + 1;
        }
        return 0;
    }
};
