#pragma once

#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "wire/text/TextEncoding.h"
#include "wire/text/WireToken.h"

namespace ov {
class Uuid;
}

namespace ov::wire {

/// The largest values a field of 32 and 64 bits carries.
inline constexpr auto u32Max = std::numeric_limits<std::uint32_t>::max();
inline constexpr auto u64Max = std::numeric_limits<std::uint64_t>::max();

/// The writer of one JSON object's members into a shared byte buffer. Whoever opens the
/// object writes its "{" and "}"; this writes "key":value pairs, a "," before every member
/// but the first, with no blank anywhere. Absent optional members leave no trace (never null).
class ObjectFields {
public:
    explicit ObjectFields(std::vector<std::uint8_t>& out) noexcept : out_(&out) {}

    std::vector<std::uint8_t>& bytes() noexcept { return *out_; }

    /// Starts a member: "," unless first, the key as a string literal, ":".
    void key(std::string_view name);

    template <std::integral T>
        requires(!std::same_as<T, bool>)
    void integer(std::string_view name, T value) {
        key(name);
        TextEncoding::appendInteger(value, *out_);
    }
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    void integerIfPresent(std::string_view name, const std::optional<T>& value) {
        if (value) {
            integer(name, *value);
        }
    }
    void string(std::string_view name, std::string_view value);
    void stringIfPresent(std::string_view name, const std::optional<std::string>& value);
    void boolean(std::string_view name, bool value);
    void booleanIfPresent(std::string_view name, const std::optional<bool>& value);
    /// The UUID's canonical text in lower case.
    void uuid(std::string_view name, const Uuid& value);

    template <WireToken E>
    void token(std::string_view name, E value) {
        key(name);
        TextEncoding::appendString(toToken(value), *out_);
    }
    template <WireToken E>
    void tokenIfPresent(std::string_view name, const std::optional<E>& value) {
        if (value) {
            token(name, *value);
        }
    }

    /// A nested object: `write` receives a fresh writer on the same buffer.
    template <class Write>
    void object(std::string_view name, Write&& write) {
        key(name);
        out_->push_back('{');
        ObjectFields inner(*out_);
        write(inner);
        out_->push_back('}');
    }

    /// An array of objects, one per element, each written by `write(fields, element)`.
    template <class Range, class Write>
    void objects(std::string_view name, const Range& elements, Write&& write) {
        key(name);
        out_->push_back('[');
        bool firstElement = true;
        for (const auto& element : elements) {
            if (!firstElement) {
                out_->push_back(',');
            }
            firstElement = false;
            out_->push_back('{');
            ObjectFields inner(*out_);
            write(inner, element);
            out_->push_back('}');
        }
        out_->push_back(']');
    }

    /// The "samples" member of the input messages.
    template <class Range, class Write>
    void samples(const Range& elements, Write&& write) {
        objects("samples", elements, std::forward<Write>(write));
    }

    /// An array of strings.
    template <class Range>
    void strings(std::string_view name, const Range& values) {
        key(name);
        out_->push_back('[');
        bool firstElement = true;
        for (const auto& value : values) {
            if (!firstElement) {
                out_->push_back(',');
            }
            firstElement = false;
            TextEncoding::appendString(value, *out_);
        }
        out_->push_back(']');
    }

private:
    std::vector<std::uint8_t>* out_;
    bool first_ = true;
};

}  // namespace ov::wire
