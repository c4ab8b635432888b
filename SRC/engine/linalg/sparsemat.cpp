// Making sparse matrices from others, and their arithmetic.
#include "engine/linalg/sparsemat.h"

#include <algorithm>

#include "common/runtime/parallel.h"
#include "common/runtime/zemerror.h"

namespace zem {
namespace {

SparseMat scaledIdentity(int n, double value) {
  return SparseMat(SparseMatCore::gather(n, n, [&](const auto& put) {
    for (int i = 0; i < n; ++i) put(i, i, value);
  }));
}

// Leaves the result unconsolidated: clone() consolidates it, and tile() needs only a source that
// its inserts cannot change.
SparseMat copyAsStored(const SparseMat& A) {
  return SparseMat(
      SparseMatCore::gather(A.nrows(), A.ncols(), [&](const auto& put) { A.forEachEntry(put); }));
}

/// rowProduct() of row i, read where it is.
double rowProductOf(const SparseMat& A, int i, const double* x) {
  // For rows that are not packed, row() would make a copy of them, so those are visited in the
  // storage instead.
  if (A.packedRows()) return rowProduct(A.row(i), x);
  double sum = 0;
  A.forEachInRow(i, [&](int j, double value) { sum += value * x[j]; });
  return sum;
}

// A transposed product passes the two sizes swapped, so the message shows the shape of the
// transpose.
void checkSizes(std::string_view operation, int nrows, int ncols, const DoubleVec& x,
                const DoubleVec& y) {
  if (std::ssize(x) == ncols && std::ssize(y) == nrows) return;
  throw ErrProgrammingError(concat("Incompatible sizes in SparseMatCore::", operation, "! [", nrows,
                                   'x', ncols, "] * [", x.size(), "] + [", y.size(), ']'));
}

}  // namespace

SparseMat::SparseMat(const SparseMat& A, const DoFMap& rowmap, const DoFMap& colmap) {
  if (rowmap.domain() < A.nrows() || colmap.domain() < A.ncols()) {
    throw ErrProgrammingError(concat("Maps over ", rowmap.domain(), 'x', colmap.domain(),
                                     " indices do not cover a ", A.nrows(), 'x', A.ncols(),
                                     " SparseMat"));
  }
  *this = SparseMat(SparseMatCore::gather(rowmap.range(), colmap.range(), [&](const auto& put) {
    A.forEachEntry([&](int i, int j, double value) {
      // A negative mapped index means that the row or column is left out.
      if (rowmap[i] >= 0 && colmap[j] >= 0) put(rowmap[i], colmap[j], value);
    });
  }));
  // Entries that the maps send to one position are still stored apart here, and this sums them.
  consolidate();
}

SparseMat SparseMat::view(const SparseMat& A, const DoFMap& rowmap, const DoFMap& colmap) {
  // Whatever cannot be viewed goes to the copying constructor, which is also what throws if a
  // domain is too small.
  if (A.viewed() || !A.consolidated() || !SparseMatCore::isView(rowmap) ||
      !SparseMatCore::isView(colmap) || rowmap.domain() < A.nrows() ||
      colmap.domain() < A.ncols()) {
    return {A, rowmap, colmap};
  }
  return SparseMat(SparseMatCore::view(A.core_, rowmap, colmap));
}

SparseMat SparseMat::clone() const {
  SparseMat copy = copyAsStored(*this);
  copy.consolidate();
  return copy;
}

SparseMat identityMatrix(int n) { return scaledIdentity(n, 1); }

SparseMat mistakenIdentityMatrix(int n) { return scaledIdentity(n, -1); }

void SparseMat::tile(int i0, int j0, const SparseMat& B) {
  if (i0 < 0 || j0 < 0) throw ErrBadIndex(std::min(i0, j0));
  // The cores are compared, not the handles, since two handles may share one. Inserting into the
  // rows that are being visited would change them during the loop.
  const SparseMat source = B.core_ == core_ ? copyAsStored(B) : B;
  source.forEachEntry([&](int i, int j, double value) { insert(i0 + i, j0 + j, value); });
}

SparseMat& SparseMat::operator*=(double factor) {
  core_->ownStorage();  // before the threads, since a view or a matrix of triples is copied
  parallelFor(nrows(), rowGrain(), [&](int i) {
    for (SparseEntry& entry : writableRow(i)) entry.value *= factor;
  });
  return *this;
}

SparseMat operator*(double factor, const SparseMat& A) { return A.clone() *= factor; }

// The new core is gathered in full before it replaces the old one, so B may be this matrix: add(1,
// *this) doubles it. Assigning to the core, not to the handle, shows the sum to every handle that
// shares it.
SparseMat& SparseMat::add(double factor, const SparseMat& B) {
  *core_ = SparseMatCore::gather(nrows(), ncols(), [&](const auto& put) {
    forEachEntry(put);
    B.forEachEntry([&](int i, int j, double value) { put(i, j, factor * value); });
  });
  consolidate();
  return *this;
}

SparseMat SparseMat::transpose() const {
  SparseMat result(SparseMatCore::gather(ncols(), nrows(), [&](const auto& put) {
    forEachEntry([&](int i, int j, double value) { put(j, i, value); });
  }));
  if (consolidated()) result.consolidate();
  return result;
}

SparseMat SparseMat::operator*(const SparseMat& B) const {
  if (!consolidated() || !B.consolidated()) {
    throw ErrProgrammingError("Attempt to multiply unconsolidated SparseMats!");
  }
  SparseMat product(nrows(), B.ncols());
  // Row i of the product is a combination of rows of B. sums[j] belongs to row owners[j].
  std::vector<double> sums(B.ncols());
  std::vector<int> owners(B.ncols(), -1), columns;
  for (int i = 0; i < nrows(); ++i) {
    columns.clear();
    for (const auto [k, a] : row(i)) {
      // Consolidated rows are sorted by column, so the entries after this one lie beyond B's rows
      // too.
      if (k >= B.nrows()) break;
      for (const auto [j, b] : B.row(k)) {
        // The exchange returns the last row that used column j. If that was i, the term is added;
        // otherwise the old sum is stale and is overwritten, so sums is never cleared between
        // rows. If row i holds 2 and 3, and the matching rows of B hold 5 and 1 in column j,
        // sums[j] becomes 10 and then 13.
        if (std::exchange(owners[j], i) == i) {
          sums[j] += a * b;
        } else {
          sums[j] = a * b;
          columns.push_back(j);
        }
      }
    }
    for (const int j : columns) product.insert(i, j, sums[j]);
  }
  // The columns went in as they were first met, not in order, so the rows still need sorting.
  product.consolidate();
  return product;
}

std::size_t SparseMat::rowGrain() const {
  constexpr std::size_t entries = 16384;
  // Counts each row as one unit of work beside its entries: 1000 rows with 80919 entries give 1 +
  // 16384000 / 81920 = 201 rows. The first 1 keeps the grain above zero, and the one in the
  // divisor allows for an empty matrix.
  return 1 + entries * nrows() / (1 + nrows() + nnonzeros());
}

DoubleVec SparseMat::operator*(const DoubleVec& x) const {
  // axpy adds to y, so this relies on a new vector starting at zero.
  DoubleVec y(nrows());
  axpy(1, x, y);
  return y;
}

DoubleVec SparseMat::trans_mult(const DoubleVec& x) const {
  DoubleVec y(ncols());
  axpy_trans(1, x, y);
  return y;
}

void SparseMat::axpy(double factor, const DoubleVec& x, DoubleVec& y) const {
  checkSizes("axpy", nrows(), ncols(), x, y);
  // With x and y the same, later rows would read components already updated, so the product reads
  // a copy of x.
  if (&x == &y) return axpy(factor, DoubleVec(x), y);
  parallelFor(nrows(), rowGrain(),
              [&](int i) { y[i] += factor * rowProductOf(*this, i, x.data()); });
}

void SparseMat::axpy_trans(double factor, const DoubleVec& x, DoubleVec& y) const {
  checkSizes("axpy_trans", ncols(), nrows(), x, y);
  if (&x == &y) return axpy_trans(factor, DoubleVec(x), y);
  // Runs on one thread, because different rows may add to the same y[j]; in axpy each row writes
  // only its own y[i].
  for (int i = 0; i < nrows(); ++i) {
    const double scale = factor * x[i];
    forEachInRow(i, [&](int j, double value) { y[j] += scale * value; });
  }
}

}  // namespace zem
