#pragma once

#include <string>

namespace ov {

/// The words an administrator prompt shows to say why this program asks for the right.
struct PrivilegedPrompt {
    std::string text;

    friend bool operator==(const PrivilegedPrompt&, const PrivilegedPrompt&) = default;
};

} // namespace ov
