#pragma once

#include <optional>

namespace ov {

/// The figures a passed block-decode probe measured; filled in with the block video subsystem.
struct BC7ProbeFigures {
    friend bool operator==(const BC7ProbeFigures&, const BC7ProbeFigures&) = default;
};

/// What the block-decode probe found: passed with its figures, failed, or a transient fault.
struct BC7ProbeAnswer {
    enum class Kind { passed, failed, transient };
    Kind kind = Kind::failed;
    std::optional<BC7ProbeFigures> figures; // present when passed

    friend bool operator==(const BC7ProbeAnswer&, const BC7ProbeAnswer&) = default;
};

} // namespace ov
