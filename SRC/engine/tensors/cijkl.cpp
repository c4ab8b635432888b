/*
 * Builds, rotates and prints the moduli as a 6 x 6 Voigt matrix. Rotation goes through a second 6
 * x 6 matrix made from r, and relies on (a, b) and (b, a) being one stored entry.
 */
#include "engine/tensors/cijkl.h"

#include "common/runtime/zemerror.h"
#include "engine/tensors/symmmatrix.h"

namespace zem {
namespace {

using Matrix6 = std::array<std::array<double, 6>, 6>;

/// The matrix that takes the Voigt components of a symmetric tensor S to those of r S rᵀ.
Matrix6 bondMatrix(const Matrix3& r) {
  Matrix6 m;
  for (int a = 0; a < 6; ++a) {
    for (int b = 0; b < 6; ++b) {
      const int i = rowset[a], j = colset[a], k = rowset[b], l = colset[b];
      // An off-diagonal component stands for two equal entries, S_kl and S_lk, so both products
      // count; a diagonal one counts once. For a = b = 5 this gives r00 r11 + r01 r10.
      m[a][b] = r(i, k) * r(j, l) + (k == l ? 0 : r(i, l) * r(j, k));
    }
  }
  return m;
}

int checkedVoigt(int i, int j) { return voigt(checkedIndex(i, 3), checkedIndex(j, 3)); }

}  // namespace

Cijkl Cijkl::cubic(double c11, double c12, double c44) {
  Cijkl c;
  for (int i = 0; i < 3; ++i) {
    c(i, i) = c11;
    // Visits (0, 1), (1, 2) and (2, 0); shared storage supplies the mirrored entries.
    c(i, (i + 1) % 3) = c12;
    c(i + 3, i + 3) = c44;
  }
  return c;
}

double& Cijkl::at(int a, int b) { return (*this)(checkedIndex(a, 6), checkedIndex(b, 6)); }

double& Cijkl::at(int i, int j, int k, int l) {
  return (*this)(checkedVoigt(i, j), checkedVoigt(k, l));
}

// M C Mᵀ, row by row.
Cijkl Cijkl::transform(const Matrix3& r) const {
  const Matrix6 m = bondMatrix(r);
  Cijkl turned;
  for (int a = 0; a < 6; ++a) {
    SymTensor mc;
    for (int p = 0; p < 6; ++p) mc += m[a][p] * row(p);
    // Stops at the diagonal because going on would add to each shared off-diagonal entry twice.
    for (int b = 0; b <= a; ++b) {
      for (int q = 0; q < 6; ++q) turned(a, b) += mc[q] * m[b][q];
    }
  }
  return turned;
}

std::ostream& operator<<(std::ostream& os, const Cijkl& c) {
  SymmMatrix m(6);
  for (int a = 0; a < 6; ++a) {
    for (int b = 0; b <= a; ++b) m(a, b) = c(a, b);
  }
  return os << m;
}

}  // namespace zem
