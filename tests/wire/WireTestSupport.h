/*
 * Helpers that turn a thrown wire error into a value a test can compare and print.
 * EXPECT_WIRE_ERROR wraps an expression in a lambda, thrownBy runs it and hands back the caught
 * error, and EXPECT_EQ compares that with the expected one, calling PrintTo on both when they
 * differ.
 */
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "wire/text/WireError.h"

namespace ov::wire {

/// A readable rendering of a wire error for failure messages.
inline void PrintTo(const WireError& error, std::ostream* os) {
    *os << error.what();
    std::visit(
        [os](const auto& c) {
            using T = std::decay_t<decltype(c)>;
            // The first matching branch wins, so order matters: MessageTooLarge also has a kind,
            // and would lose its length and limit if the plain kind branch came earlier. The unary
            // plus promotes a byte-sized value so that it prints as a number, not a character.
            if constexpr (requires { c.needed; }) {
                *os << "(needed " << c.needed << ", available " << c.available << ")";
            } else if constexpr (requires { c.declared; }) {
                *os << "(declared " << c.declared << ", expected " << c.expected << ")";
            } else if constexpr (std::is_same_v<T, WireError::MessageTooLarge>) {
                *os << "(kind " << c.kind << ", length " << c.length << ", limit " << c.limit << ")";
            } else if constexpr (std::is_same_v<T, WireError::MalformedText>) {
                *os << "(fault " << static_cast<int>(c.fault) << ", offset " << c.offset << ")";
            } else if constexpr (requires { c.field; }) {
                *os << "(kind " << static_cast<int>(c.kind) << ", field \"" << c.field << "\")";
            } else if constexpr (requires { c.fault.which; c.fault.value; }) {
                *os << "(fault " << static_cast<int>(c.fault.which) << ", value " << +c.fault.value << ")";
            } else if constexpr (requires { c.code; }) {
                *os << "(" << c.code << ")";
            } else if constexpr (requires { c.kind; }) {
                *os << "(kind " << c.kind << ")";
            } else if constexpr (requires { c.length; c.limit; }) {
                *os << "(length " << c.length << ", limit " << c.limit << ")";
            }
        },
        error.value());
}

inline std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

/// Runs `f` and returns the WireError it throws; fails the test when it throws none.
template <class F>
WireError thrownBy(F&& f) {
    try {
        f();
    } catch (const WireError& error) {
        return error;
    }
    // A non-fatal failure, so a value must still be returned. The test fails even if the caller
    // expected readerStopped. Exceptions of other types are not caught here.
    ADD_FAILURE() << "expected a WireError";
    return WireError::readerStopped();
}

}  // namespace ov::wire

#define EXPECT_WIRE_ERROR(expr, expected) EXPECT_EQ(::ov::wire::thrownBy([&] { (void)(expr); }), (expected))
