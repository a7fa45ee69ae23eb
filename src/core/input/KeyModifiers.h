/*
 * Holds a set of modifiers as bits in one 64-bit integer, with set operations done by plain
 * bitwise arithmetic. The combining methods return a new value and leave both operands as they
 * were; of the methods, insert and remove alone change the set in place. Each named constant owns
 * a single bit, so constants can be joined with | without disturbing one another.
 */
#pragma once

#include <cstdint>
#include <functional>

namespace ov {

/// The modifiers in force at a key or pointer event. `capsLock` tells that Caps Lock is on; it is
/// a state, not a key held down.
struct KeyModifiers {
    // Bits outside the five named ones are kept as given, and they count in isEmpty, equality and
    // the hash.
    std::int64_t rawValue = 0;

    constexpr KeyModifiers() noexcept = default;
    constexpr explicit KeyModifiers(std::int64_t raw) noexcept : rawValue(raw) {}

    // Declared without a value because the struct is still incomplete inside its own body; the
    // constexpr definitions follow it.
    static const KeyModifiers shift;
    static const KeyModifiers control;
    static const KeyModifiers option;
    static const KeyModifiers command;
    static const KeyModifiers capsLock;

    constexpr bool isEmpty() const noexcept { return rawValue == 0; }
    // Needs every bit of the argument: 3 (shift and control) contains 1 but not 5 (shift and
    // option). An empty argument is contained in any set.
    constexpr bool contains(KeyModifiers member) const noexcept { return (rawValue & member.rawValue) == member.rawValue; }
    constexpr bool isSubset(KeyModifiers of) const noexcept { return (rawValue & ~of.rawValue) == 0; }
    constexpr bool isSuperset(KeyModifiers of) const noexcept { return of.isSubset(*this); }
    constexpr bool isDisjoint(KeyModifiers with) const noexcept { return (rawValue & with.rawValue) == 0; }

    constexpr KeyModifiers unionWith(KeyModifiers other) const noexcept { return KeyModifiers(rawValue | other.rawValue); }
    constexpr KeyModifiers intersection(KeyModifiers other) const noexcept {
        return KeyModifiers(rawValue & other.rawValue);
    }
    constexpr KeyModifiers symmetricDifference(KeyModifiers other) const noexcept {
        return KeyModifiers(rawValue ^ other.rawValue);
    }
    constexpr KeyModifiers subtracting(KeyModifiers other) const noexcept {
        return KeyModifiers(rawValue & ~other.rawValue);
    }
    constexpr void insert(KeyModifiers member) noexcept { rawValue |= member.rawValue; }
    constexpr void remove(KeyModifiers member) noexcept { rawValue &= ~member.rawValue; }

    constexpr KeyModifiers operator|(KeyModifiers other) const noexcept { return unionWith(other); }
    constexpr KeyModifiers operator&(KeyModifiers other) const noexcept { return intersection(other); }

    constexpr bool operator==(const KeyModifiers&) const noexcept = default;
};

inline constexpr KeyModifiers KeyModifiers::shift{1};
inline constexpr KeyModifiers KeyModifiers::control{2};
inline constexpr KeyModifiers KeyModifiers::option{4};
inline constexpr KeyModifiers KeyModifiers::command{8};
inline constexpr KeyModifiers KeyModifiers::capsLock{16};

} // namespace ov

template <>
struct std::hash<ov::KeyModifiers> {
    std::size_t operator()(ov::KeyModifiers m) const noexcept { return std::hash<std::int64_t>{}(m.rawValue); }
};
