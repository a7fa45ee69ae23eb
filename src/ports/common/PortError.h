#pragma once

#include "core/common/EnumTokens.h"

#include <exception>

namespace ov {

/// How a port throws one of its failure enumerations: the exception carries the case, and its
/// text is the case name.
template <class Case>
class PortError : public std::exception {
public:
    explicit PortError(Case which) noexcept : which_(which) {}
    Case which() const noexcept { return which_; }
    const char* what() const noexcept override {
        if constexpr (TokenEnum<Case>) {
            return toToken(which_).data();
        } else {
            return "port failure";
        }
    }
    friend bool operator==(const PortError& a, const PortError& b) noexcept { return a.which_ == b.which_; }

private:
    Case which_;
};

} // namespace ov
