#pragma once

#include "core/common/EnumTokens.h"
#include "core/common/HashCombine.h"
#include "core/common/StoredForm.h"

#include <asio/awaitable.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

namespace ov {

/// The name of one secret in a secure store.
struct SecretKey {
    std::string rawValue;

    /// This machine's connection identity seed.
    static SecretKey connectionIdentity() { return {"connection.identity"}; }

    friend bool operator==(const SecretKey&, const SecretKey&) = default;
};

enum class SecureStoreFailureCase { unavailable, accessDenied, unexpected };

template <>
struct EnumTokens<SecureStoreFailureCase> {
    static constexpr std::array<std::string_view, 3> tokens{"unavailable", "accessDenied", "unexpected"};
};

/// The only failure of the secure-store operations. `unavailable`: the storage cannot be reached,
/// or a record has no encoding; `accessDenied`: the owner or the system refused; `unexpected`: any
/// other status of the platform store.
class SecureStoreFailure : public std::exception {
public:
    using Case = SecureStoreFailureCase;

    static SecureStoreFailure unavailable() noexcept { return SecureStoreFailure(Case::unavailable, 0); }
    static SecureStoreFailure accessDenied() noexcept { return SecureStoreFailure(Case::accessDenied, 0); }
    static SecureStoreFailure unexpected(std::int32_t status) noexcept {
        return SecureStoreFailure(Case::unexpected, status);
    }

    Case which() const noexcept { return which_; }
    /// The platform status of `unexpected`; none for the other cases.
    std::optional<std::int32_t> status() const noexcept {
        return which_ == Case::unexpected ? std::optional<std::int32_t>(status_) : std::nullopt;
    }

    /// The form log lines use: the case name, and for `unexpected` the labelled status, as in
    /// "unexpected(status: -25299)".
    std::string description() const;
    const char* what() const noexcept override { return toToken(which_).data(); }

    friend bool operator==(const SecureStoreFailure& a, const SecureStoreFailure& b) noexcept {
        return a.which_ == b.which_ && a.status() == b.status();
    }
    friend std::ostream& operator<<(std::ostream& out, const SecureStoreFailure& failure) {
        return out << failure.description();
    }

private:
    SecureStoreFailure(Case which, std::int32_t status) noexcept : which_(which), status_(status) {}
    Case which_;
    std::int32_t status_;
};

/// A typed record read from a secure store.
template <class Value>
struct StoredRecord {
    enum class Kind { found, absent, damaged };

    Kind kind = Kind::absent;
    /// The value of `found`.
    std::optional<Value> value;

    static StoredRecord found(Value value) { return {Kind::found, std::move(value)}; }
    static StoredRecord absent() { return {Kind::absent, std::nullopt}; }
    /// Bytes are stored but do not decode as `Value`.
    static StoredRecord damaged() { return {Kind::damaged, std::nullopt}; }

    friend bool operator==(const StoredRecord&, const StoredRecord&) = default;
};

/// Small secrets by key. Shared by its users; every operation may suspend (for example while the
/// owner answers a prompt) and fails only with `SecureStoreFailure`.
class SecureStore {
public:
    virtual ~SecureStore() = default;

    /// The bytes stored under the key; none when it holds nothing (not a failure).
    virtual asio::awaitable<std::optional<std::vector<std::uint8_t>>> secret(SecretKey key) = 0;
    /// Replaces whatever the key held.
    virtual asio::awaitable<void> setSecret(std::vector<std::uint8_t> bytes, SecretKey key) = 0;
    /// Removing a key that holds nothing succeeds.
    virtual asio::awaitable<void> removeSecret(SecretKey key) = 0;

    /// The key's bytes read as `Value`'s JSON coding (single numbers, flags and texts through the
    /// core's strict readers): `absent` when nothing is stored, `damaged` when the bytes do not decode
    /// or nest deeper than the stored forms' limit. Failures of `secret` pass through unchanged.
    template <class Value>
    asio::awaitable<StoredRecord<Value>> record(SecretKey key) {
        const auto bytes = co_await secret(std::move(key));
        if (!bytes) {
            co_return StoredRecord<Value>::absent();
        }
        // Nesting deeper than any record is damage: the JSON values would recurse once per level.
        if (stored::nestsDeeperThan(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()))) {
            co_return StoredRecord<Value>::damaged();
        }
        try {
            const auto json = nlohmann::json::parse(bytes->begin(), bytes->end());
            co_return StoredRecord<Value>::found(decodeRecord<Value>(json));
        } catch (const std::exception&) {
            co_return StoredRecord<Value>::damaged();
        }
    }

    /// Stores `Value`'s JSON coding under the key. A value without an encoding (a non-finite
    /// number, text that is not UTF-8) fails with `unavailable` and leaves the key as it was.
    template <class Value>
    asio::awaitable<void> setRecord(const Value& value, SecretKey key) {
        std::optional<std::string> encoded = encodeRecord(value);
        if (!encoded) {
            throw SecureStoreFailure::unavailable();
        }
        co_await setSecret(std::vector<std::uint8_t>(encoded->begin(), encoded->end()), std::move(key));
    }

private:
    // The core's readers refuse what does not fit (a fraction, a flag or a number beyond range
    // read as an integer), where JSON's own conversion would truncate or overflow.
    template <class Value>
    static Value decodeRecord(const nlohmann::json& json) {
        if constexpr (std::is_same_v<Value, std::int64_t> || std::is_same_v<Value, double> ||
                      std::is_same_v<Value, bool> || std::is_same_v<Value, std::string>) {
            return stored::read<Value>(json);
        } else {
            return json.template get<Value>();
        }
    }
    template <class Value>
    static std::optional<std::string> encodeRecord(const Value& value) {
        try {
            const nlohmann::json json = value;
            if (!isEncodable(json)) {
                return std::nullopt;
            }
            return json.dump();
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    // The JSON writer would turn a non-finite number into null without a word.
    static bool isEncodable(const nlohmann::json& json);
};

/// A secure store that can forget everything it holds.
class ErasableSecureStore : public SecureStore {
public:
    /// Removes every secret of this store, known keys or not.
    virtual asio::awaitable<void> removeAllSecrets() = 0;
};

} // namespace ov

template <>
struct std::hash<ov::SecretKey> {
    std::size_t operator()(const ov::SecretKey& key) const noexcept { return std::hash<std::string>{}(key.rawValue); }
};
template <>
struct std::hash<ov::SecureStoreFailureCase> : ov::TokenHash<ov::SecureStoreFailureCase> {};
template <>
struct std::hash<ov::SecureStoreFailure> {
    std::size_t operator()(const ov::SecureStoreFailure& failure) const noexcept {
        return ov::hashValues(failure.which(), failure.status());
    }
};
template <>
struct fmt::formatter<ov::SecureStoreFailure> : fmt::formatter<std::string_view> {
    auto format(const ov::SecureStoreFailure& failure, fmt::format_context& context) const {
        return fmt::formatter<std::string_view>::format(failure.description(), context);
    }
};
