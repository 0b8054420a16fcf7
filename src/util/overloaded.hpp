#pragma once
// One visitor made of several lambdas, for std::visit over a variant.

namespace brx {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
// Spelled out for clang before 17, which deduces no template arguments for an aggregate.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace brx
