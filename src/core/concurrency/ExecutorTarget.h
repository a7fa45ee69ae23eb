#pragma once

#include <typeinfo>

namespace ov {

/// The executor of type `T` that the type-erased `executor` holds, or null when it holds one of
/// another type. Asio 1.22's own `target` does not check: it casts whatever it holds to `T`.
template <class T, class Executor>
const T* executorTarget(const Executor& executor) noexcept {
    return executor.target_type() == typeid(T) ? executor.template target<T>() : nullptr;
}

} // namespace ov
