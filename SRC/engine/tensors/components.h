// How the components of scalars, vectors and symmetric tensors are numbered and named.
//
// In library code a component is an int. A scalar has 0; a vector has x 0, y 1, z 2; a symmetric
// tensor has the Voigt order xx 0, yy 1, zz 2, yz 3, xz 4, xy 5.
#pragma once

#include <array>
#include <string_view>

namespace zem {

/// The Voigt number of the tensor entry (i, j). Not checked.
constexpr int voigt(int i, int j) { return i == j ? i : 6 - i - j; }
/// The row and the column of each Voigt number, in the upper triangle.
inline constexpr std::array rowset{0, 1, 2, 1, 0, 0};
inline constexpr std::array colset{0, 1, 2, 2, 2, 1};

/// A choice among components: those without a z part, those with one, or all.
enum Planarity : int { IN_PLANE, OUT_OF_PLANE, ALL_INDICES };

/// The components that a quantity has, numbered 0 to size - 1.
struct Components {
  enum class Kind { scalar, vector, symTensor };

  static constexpr Components scalar() { return {Kind::scalar, 1}; }
  static constexpr Components vector(int size = 3) { return {Kind::vector, size}; }
  static constexpr Components symTensor() { return {Kind::symTensor, 6}; }

  /// The component that the first letter names, or for a tensor the first two, in either order. A
  /// scalar answers to any name. Throws ErrProgrammingError if the letters are not x, y or z.
  int numberOf(std::string_view name) const;
  /// Empty for a scalar. Throws ErrBadIndex for a number that has no name.
  std::string_view nameOf(int component) const;

  Kind kind;
  int size;
};

}  // namespace zem
