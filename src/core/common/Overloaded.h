#pragma once

namespace ov {

/// Builds one visitor for std::visit from several lambdas, one per alternative.
template <class... Visitors>
struct Overloaded : Visitors... {
    using Visitors::operator()...;
};
// Clang before 17 does not deduce an aggregate's template arguments without a guide.
template <class... Visitors>
Overloaded(Visitors...) -> Overloaded<Visitors...>;

} // namespace ov
