#pragma once

#include "core/identity/Uuid.h"

#include <functional>

namespace ov {

/// The handle of one power hold: made by the power port for each hold it grants and handed back to
/// end that hold.
class PowerActivityToken {
public:
    constexpr PowerActivityToken() noexcept = default;
    constexpr explicit PowerActivityToken(const Uuid& id) noexcept : id_(id) {}

    constexpr const Uuid& id() const noexcept { return id_; }

    constexpr bool operator==(const PowerActivityToken&) const noexcept = default;

private:
    Uuid id_;
};

} // namespace ov

template <>
struct std::hash<ov::PowerActivityToken> {
    std::size_t operator()(const ov::PowerActivityToken& token) const noexcept {
        return std::hash<ov::Uuid>{}(token.id());
    }
};
