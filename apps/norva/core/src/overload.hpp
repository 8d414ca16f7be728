#pragma once
// A visitor made of lambdas, for std::visit over the core's variants.

namespace norva::core {

template <typename... F>
struct Overload : F... {
  using F::operator()...;
};
template <typename... F>
Overload(F...) -> Overload<F...>;

}  // namespace norva::core
