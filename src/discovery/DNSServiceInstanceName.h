#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ov {

/// The two ways this system picks a service instance name.
struct DNSServiceInstanceName {
    /// The longest leading part of `name` that fits one DNS label (63 UTF-8 bytes), cut only between
    /// user-perceived characters (grapheme clusters). Invalid UTF-8 is cut before its first bad byte.
    static std::string registrable(std::string_view name);
    /// `length` random lower-case hexadecimal digits.
    static std::string random(std::size_t length);
};

} // namespace ov
