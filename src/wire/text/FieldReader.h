#pragma once

#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "wire/framing/MessageKind.h"
#include "wire/text/StructuredValue.h"
#include "wire/text/WireToken.h"

namespace ov {
class Uuid;
}

namespace ov::wire {

/// What a field reader is reading: a message body of a kind, or a rendezvous relay
/// message, whose every field fault becomes `invalidRendezvousMessage`.
struct FieldSubject {
    enum class Case : std::uint8_t { message, rendezvous };
    Case which = Case::message;
    MessageKind kind{};

    static constexpr FieldSubject message(MessageKind kind) noexcept { return {Case::message, kind}; }
    static constexpr FieldSubject rendezvous() noexcept { return {Case::rendezvous, MessageKind{}}; }
    friend constexpr bool operator==(const FieldSubject&, const FieldSubject&) = default;
};

/// Which field fault to raise; the subject decides the `WireError` case.
enum class FieldFault : std::uint8_t { missing, wrongType, outOfRange, unsupported };

/// Typed, tolerant reading of one parsed object. Strict on types and ranges, except in the
/// three ways it records: unrequested members are reported as ignored, unknown tokens in
/// members that allow it read as absent or as a fallback (reported as ignored), and numbers
/// in clamping members are moved into range (reported as clamped). Every fault names the
/// member's full path from the top of the body.
class FieldReader {
public:
    FieldReader(FieldSubject subject, const StructuredObject& object, std::string path = {});

    const FieldSubject& subject() const noexcept { return subject_; }
    const std::string& path() const noexcept { return path_; }

    /// The member's value, or none when it is absent or null. Marks the name as asked for.
    const StructuredValue* take(std::string_view name);

    [[noreturn]] void fail(FieldFault fault, std::string_view name) const;
    [[noreturn]] void failAtPath(FieldFault fault, std::string fullPath) const;
    std::string pathOf(std::string_view name) const;

    // Integers: no clamping, out-of-range values fail.
    template <std::integral T>
    T integer(std::string_view name, T lower, T upper) {
        const StructuredValue* value = take(name);
        if (value == nullptr) {
            fail(FieldFault::missing, name);
        }
        return integer(*value, name, lower, upper);
    }
    template <std::integral T>
    T integer(const StructuredValue& value, std::string_view name, T lower, T upper) const {
        const auto* number = value.as<StructuredInteger>();
        if (number == nullptr) {
            fail(FieldFault::wrongType, name);
        }
        const auto held = holdable<T>(*number);
        if (!held || *held < lower || *held > upper) {
            fail(FieldFault::outOfRange, name);
        }
        return *held;
    }
    template <std::integral T>
    std::optional<T> optionalInteger(std::string_view name, T lower, T upper) {
        const StructuredValue* value = take(name);
        if (value == nullptr) {
            return std::nullopt;
        }
        return integer(*value, name, lower, upper);
    }

    /// Optional and clamped: a value outside the range (or beyond the type) moves to the
    /// nearest bound and the member is recorded as clamped.
    template <std::integral T>
    std::optional<T> optionalClampedInteger(std::string_view name, T lower, T upper) {
        const StructuredValue* value = take(name);
        if (value == nullptr) {
            return std::nullopt;
        }
        const auto* number = value->as<StructuredInteger>();
        if (number == nullptr) {
            fail(FieldFault::wrongType, name);
        }
        const auto held = holdable<T>(*number);
        T result{};
        bool changed = false;
        if (!held) {
            result = (number->isNegative && number->magnitude != 0) ? lower : upper;
            changed = true;
        } else {
            result = *held < lower ? lower : (*held > upper ? upper : *held);
            changed = result != *held;
        }
        if (changed) {
            clamped_.push_back(pathOf(name));
        }
        return result;
    }

    /// An optional count, which never fails for its value: a negative one reads as 0 and one
    /// beyond 64 bits as the largest, both recorded as clamped.
    std::optional<std::uint64_t> optionalCount(std::string_view name) {
        return optionalClampedInteger<std::uint64_t>(name, 0, std::numeric_limits<std::uint64_t>::max());
    }

    /// Required, clamped and even: an odd result is lowered by one (recorded once).
    std::uint32_t clampedEvenInteger(std::string_view name, std::uint32_t lower, std::uint32_t upper);

    bool boolean(std::string_view name);
    std::optional<bool> optionalBool(std::string_view name);

    /// Optional text of at most `maximumBytes` UTF-8 bytes.
    std::optional<std::string> optionalString(std::string_view name, std::size_t maximumBytes);
    std::string string(std::string_view name, std::size_t maximumBytes);
    Uuid uuid(std::string_view name);

    // Tokens: every form reads the member as a string of at most 64 bytes first.
    static constexpr std::size_t maximumTokenBytes = 64;

    template <WireToken E>
    E token(std::string_view name) {
        const auto text = optionalString(name, maximumTokenBytes);
        if (!text) {
            fail(FieldFault::missing, name);
        }
        const auto value = fromToken<E>(*text);
        if (!value) {
            fail(FieldFault::unsupported, name);
        }
        return *value;
    }
    template <WireToken E>
    std::optional<E> knownToken(std::string_view name) {
        const auto text = optionalString(name, maximumTokenBytes);
        if (!text) {
            fail(FieldFault::missing, name);
        }
        return lookUpOrIgnore<E>(*text, name);
    }
    template <WireToken E>
    std::optional<E> optionalToken(std::string_view name) {
        const auto text = optionalString(name, maximumTokenBytes);
        if (!text) {
            return std::nullopt;
        }
        return lookUpOrIgnore<E>(*text, name);
    }
    template <WireToken E>
    std::optional<E> optionalToken(std::string_view name, E unrecognised) {
        const auto text = optionalString(name, maximumTokenBytes);
        if (!text) {
            return std::nullopt;
        }
        return lookUpOrIgnore<E>(*text, name).value_or(unrecognised);
    }
    template <WireToken E>
    std::optional<E> optionalTokenRefusingUnknown(std::string_view name) {
        const auto text = optionalString(name, maximumTokenBytes);
        if (!text) {
            return std::nullopt;
        }
        const auto value = fromToken<E>(*text);
        if (!value) {
            fail(FieldFault::unsupported, name);
        }
        return value;
    }

    // Arrays.
    const StructuredValue::Array* optionalArray(std::string_view name, std::size_t maximumCount);
    std::optional<std::vector<std::string>> optionalStrings(std::string_view name, std::size_t maximumCount,
                                                            std::size_t maximumBytes);
    template <WireToken E>
    std::optional<std::vector<E>> optionalTokens(std::string_view name, std::size_t maximumCount) {
        const auto texts = optionalStrings(name, maximumCount, maximumTokenBytes);
        if (!texts) {
            return std::nullopt;
        }
        std::vector<E> result;
        for (std::size_t i = 0; i < texts->size(); ++i) {
            if (const auto value = fromToken<E>((*texts)[i])) {
                result.push_back(*value);
            } else {
                nestedIgnored_.push_back(elementPath(name, i));
            }
        }
        return result;
    }

    /// Reads every element of an array member as an object with `read(FieldReader&)`, which
    /// returns the element or none to skip it (a skipped element is reported once, as a whole).
    template <class T, class Read>
    std::vector<T> objects(const StructuredValue::Array& elements, std::string_view name, Read&& read) {
        std::vector<T> result;
        result.reserve(elements.size());
        for (std::size_t i = 0; i < elements.size(); ++i) {
            std::string elementName = elementPath(name, i);
            const auto* object = elements[i].as<StructuredObject>();
            if (object == nullptr) {
                failAtPath(FieldFault::wrongType, std::move(elementName));
            }
            FieldReader nested(subject_, *object, elementName + ".");
            std::optional<T> element = read(nested);
            if (!element) {
                nestedIgnored_.push_back(std::move(elementName));
                continue;
            }
            result.push_back(std::move(*element));
            adopt(nested);
        }
        return result;
    }

    /// The "samples" member of the input messages: required, 1 to 64 element objects.
    static constexpr std::size_t maximumSamples = 64;
    template <class T, class Read>
    std::vector<T> samples(Read&& read) {
        const auto* elements = optionalArray("samples", maximumSamples);
        if (elements == nullptr) {
            fail(FieldFault::missing, "samples");
        }
        if (elements->empty()) {
            fail(FieldFault::outOfRange, "samples");
        }
        return objects<T>(*elements, "samples", std::forward<Read>(read));
    }

    /// A nested object member (not an array): required; read with a reader under "name.".
    template <class Read>
    auto nested(std::string_view name, Read&& read) {
        const StructuredValue* value = take(name);
        if (value == nullptr) {
            fail(FieldFault::missing, name);
        }
        return readNested(*value, name, std::forward<Read>(read));
    }
    /// The same for an optional nested object: none when absent.
    template <class Read>
    auto optionalNested(std::string_view name, Read&& read) -> std::optional<decltype(read(std::declval<FieldReader&>()))> {
        const StructuredValue* value = take(name);
        if (value == nullptr) {
            return std::nullopt;
        }
        return readNested(*value, name, std::forward<Read>(read));
    }

    /// Appends a nested reader's ignored and clamped paths to this reader's lists.
    void adopt(const FieldReader& nested);
    /// Records a full path as ignored (an unknown token read by message code, a skipped element).
    void recordIgnored(std::string fullPath) { nestedIgnored_.push_back(std::move(fullPath)); }

    /// Unrequested members (sorted, with this reader's path) followed by the recorded entries.
    std::vector<std::string> ignoredFields() const;
    const std::vector<std::string>& clamped() const noexcept { return clamped_; }

    std::string elementPath(std::string_view name, std::size_t index) const;

private:
    template <std::integral T>
    static std::optional<T> holdable(const StructuredInteger& n) {
        if (n.magnitude == 0) {
            return T{0};
        }
        if (n.isNegative) {
            if constexpr (std::is_unsigned_v<T>) {
                return std::nullopt;
            } else {
                using U = std::make_unsigned_t<T>;
                const auto limit = static_cast<std::uint64_t>(static_cast<U>(std::numeric_limits<T>::max())) + 1;
                if (n.magnitude > limit) {
                    return std::nullopt;
                }
                return static_cast<T>(static_cast<U>(U{0} - static_cast<U>(n.magnitude)));
            }
        }
        if (n.magnitude > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
            return std::nullopt;
        }
        return static_cast<T>(n.magnitude);
    }

    template <WireToken E>
    std::optional<E> lookUpOrIgnore(std::string_view text, std::string_view name) {
        const auto value = fromToken<E>(text);
        if (!value) {
            nestedIgnored_.push_back(pathOf(name));
        }
        return value;
    }

    template <class Read>
    auto readNested(const StructuredValue& value, std::string_view name, Read&& read) {
        const auto* object = value.as<StructuredObject>();
        if (object == nullptr) {
            fail(FieldFault::wrongType, name);
        }
        FieldReader inner(subject_, *object, pathOf(name) + ".");
        auto result = read(inner);
        adopt(inner);
        return result;
    }

    FieldSubject subject_;
    const StructuredObject* object_;
    std::string path_;
    std::set<std::string, std::less<>> used_;
    std::vector<std::string> nestedIgnored_;
    std::vector<std::string> clamped_;
};

}  // namespace ov::wire
