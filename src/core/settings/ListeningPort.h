#pragma once

#include "core/common/HashCombine.h"
#include "core/time/MonotonicInstant.h"

#include <compare>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

namespace ov {

/// A TCP port the display listens on: 1024 to 65535.
class ListeningPort {
public:
    static constexpr std::int64_t allowedMinimum = 1024;
    static constexpr std::int64_t allowedMaximum = 65535;

    /// The lowest allowed port; real ports come from `fromNumber`.
    constexpr ListeningPort() noexcept = default;

    static constexpr std::optional<ListeningPort> fromNumber(std::int64_t number) noexcept {
        if (number < allowedMinimum || number > allowedMaximum) {
            return std::nullopt;
        }
        return ListeningPort(number);
    }

    constexpr std::int64_t number() const noexcept { return number_; }
    std::string description() const { return std::to_string(number_); }

    constexpr auto operator<=>(const ListeningPort&) const noexcept = default;

private:
    constexpr explicit ListeningPort(std::int64_t number) noexcept : number_(number) {}
    std::int64_t number_ = allowedMinimum;
};

/// A fixed port, or the one the system assigns.
class ListeningPortChoice {
public:
    constexpr ListeningPortChoice() noexcept = default; // automatic
    static constexpr ListeningPortChoice automatic() noexcept { return ListeningPortChoice(); }
    static constexpr ListeningPortChoice fixed(ListeningPort port) noexcept {
        return ListeningPortChoice(port);
    }

    constexpr bool isAutomatic() const noexcept { return !port_.has_value(); }
    constexpr std::optional<ListeningPort> fixedPort() const noexcept { return port_; }

    friend constexpr bool operator==(const ListeningPortChoice&,
                                     const ListeningPortChoice&) = default;

private:
    constexpr explicit ListeningPortChoice(ListeningPort port) noexcept : port_(port) {}
    std::optional<ListeningPort> port_;
};

/// The verdict on one incoming connection attempt: refused until an instant, or admitted.
class ConnectionAdmission {
public:
    static constexpr ConnectionAdmission admit() noexcept { return ConnectionAdmission(); }
    static constexpr ConnectionAdmission refuse(MonotonicInstant until) noexcept {
        return ConnectionAdmission(until);
    }

    constexpr bool isAdmitted() const noexcept { return !until_.has_value(); }
    constexpr bool admits() const noexcept { return isAdmitted(); }
    /// The instant before which the source is refused; none when admitted.
    constexpr std::optional<MonotonicInstant> refusedUntil() const noexcept { return until_; }

    friend constexpr bool operator==(const ConnectionAdmission&,
                                     const ConnectionAdmission&) = default;

private:
    constexpr ConnectionAdmission() noexcept = default;
    constexpr explicit ConnectionAdmission(MonotonicInstant until) noexcept : until_(until) {}
    std::optional<MonotonicInstant> until_;
};

/// A bare integer; a number outside 1024 to 65535 does not read.
void to_json(nlohmann::json& json, const ListeningPort& value);
void from_json(const nlohmann::json& json, ListeningPort& value);
/// {"kind": "automatic"} or {"kind": "fixed", "port": n}.
void to_json(nlohmann::json& json, const ListeningPortChoice& value);
void from_json(const nlohmann::json& json, ListeningPortChoice& value);

} // namespace ov

template <> struct std::hash<ov::ListeningPort> {
    std::size_t operator()(const ov::ListeningPort& v) const noexcept {
        return std::hash<std::int64_t>{}(v.number());
    }
};
template <> struct std::hash<ov::ListeningPortChoice> {
    std::size_t operator()(const ov::ListeningPortChoice& v) const noexcept {
        return ov::hashValues(v.fixedPort());
    }
};
template <> struct std::hash<ov::ConnectionAdmission> {
    std::size_t operator()(const ov::ConnectionAdmission& v) const noexcept {
        return v.refusedUntil() ? ov::hashValues(1, *v.refusedUntil()) : 0;
    }
};
