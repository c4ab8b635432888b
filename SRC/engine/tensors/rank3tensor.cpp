#include "engine/tensors/rank3tensor.h"

#include <ostream>

#include "common/runtime/zemerror.h"

namespace zem {

double& Rank3Tensor::at(int i, int j, int k) {
  return (*this)(checkedIndex(i, 3), checkedIndex(j, 3), checkedIndex(k, 3));
}

// Each block is turned in its own two indices, and the blocks are then mixed by the first.
Rank3Tensor Rank3Tensor::transform(const Matrix3& r) const {
  std::array<SymTensor, 3> turned;
  for (int l = 0; l < 3; ++l) turned[l] = blocks_[l].transform(r);
  Rank3Tensor result;
  for (int a = 0; a < 3; ++a) {
    for (int l = 0; l < 3; ++l) result.blocks_[a] += r(a, l) * turned[l];
  }
  return result;
}

Rank3Tensor operator*(const Cijkl& c, const Coord3D& v) {
  Rank3Tensor r;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      for (int k = 0; k <= j; ++k) {
        for (int l = 0; l < 3; ++l) r(i, j, k) += c(l, i, j, k) * v[l];
      }
    }
  }
  return r;
}

// Σ over nine (l, m) is the contraction of each block with a row of c.
Rank3Tensor operator*(const Cijkl& c, const Rank3Tensor& d) {
  Rank3Tensor e;
  for (int i = 0; i < 3; ++i) {
    for (int jk = 0; jk < 6; ++jk) e(i, rowset[jk], colset[jk]) = d.block(i).contract(c.row(jk));
  }
  return e;
}

std::ostream& operator<<(std::ostream& os, const Rank3Tensor& d) {
  os << std::scientific << "[ ";
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      for (int k = 0; k < 3; ++k) os << d(i, j, k) << ' ';
      os << '\n';
    }
    os << '\n';
  }
  return os << ']';
}

}  // namespace zem
