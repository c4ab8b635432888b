// Sparse matrices: filling them, their arithmetic, and triangular solves.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>

#include "common/values/doublevec.h"
#include "engine/linalg/dofmap.h"
#include "engine/linalg/sparsematcore.h"

namespace zem {

/// A handle on a sparse matrix. Copies share the matrix and see each other's changes; clone() makes
/// an independent one. Any number of threads may read a matrix while none changes it.
///
/// A position may be stored several times until the matrix is consolidated, and then counts with
/// its sum. Vectors of the wrong length throw ErrProgrammingError before anything is changed.
class SparseMat {
public:
  SparseMat() : SparseMat(0, 0) {}
  SparseMat(int nrows, int ncols) : SparseMat(SparseMatCore(nrows, ncols)) {}
  explicit SparseMat(SparseMatCore core)
      : core_(std::make_shared<SparseMatCore>(std::move(core))) {}
  /// The consolidated matrix of those entries of A whose row and column are both mapped, at the
  /// mapped positions. Its size is that of the two ranges. The domains must cover A.
  SparseMat(const SparseMat& A, const DoFMap& rowmap, const DoFMap& colmap);

  /// The same matrix, but read where it is if A is consolidated and SparseMatCore::isView() holds
  /// for both maps. The view keeps A's storage while it lives, so A's owner changes a shared() A
  /// by way of a clone().
  static SparseMat view(const SparseMat& A, const DoFMap& rowmap, const DoFMap& colmap);

  /// An independent, consolidated copy.
  SparseMat clone() const;

  int nrows() const { return core_->nrows(); }
  int ncols() const { return core_->ncols(); }
  /// The number of stored entries, with repeats and stored zeros.
  std::size_t nnonzeros() const { return core_->nnonzeros(); }
  bool empty() const { return nnonzeros() == 0; }
  /// Whether nothing has been put in since the rows were sorted by column and their repeats summed.
  bool consolidated() const { return core_->consolidated(); }
  /// Whether anything is stored in it, if only a zero. False outside the matrix.
  bool is_nonempty_row(int i) const { return core_->is_nonempty_row(i); }
  bool is_nonempty_col(int j) const { return core_->is_nonempty_col(j); }

  /// The entries of row i as they are stored, until the matrix is next filled or consolidated; for
  /// a view, or a matrix with triples of blocks, as a copy makes them. Does not check i.
  SparseRow row(int i) const { return core_->row(i); }
  /// The same, for changing values. The columns must be left alone.
  std::span<SparseEntry> writableRow(int i) { return core_->writableRow(i); }
  /// Calls visit(j, value) for the entries of row i, and reads those of a view where they are.
  template <class Visit>
  void forEachInRow(int i, const Visit& visit) const {
    core_->forEachInRow(i, visit);
  }
  /// Whether this is a view of another matrix.
  bool viewed() const { return core_->viewed().source != core_.get(); }
  /// Whether row() gives the stored rows, rather than a copy made once.
  bool packedRows() const { return core_->packedRows(); }
  /// For a product that reads the storage as it is.
  const SparseMatCore& core() const { return *core_; }
  /// Calls visit(i, j, value) for every stored entry, row by row, where it is.
  template <class Visit>
  void forEachEntry(const Visit& visit) const {
    for (int i = 0; i < nrows(); ++i) {
      forEachInRow(i, [&](int j, double value) { visit(i, j, value); });
    }
  }

  // Filling. The matrix grows to hold what is put in; a negative index throws ErrBadIndex. The
  // first of these calls after a consolidation takes time in proportion to the whole matrix.

  /// Appends the entry to its row, without looking for the position.
  void insert(int i, int j, double value) { core_->insert(i, j, value); }
  /// Inserts every entry of B, moved down by i0 and right by j0.
  void tile(int i0, int j0, const SparseMat& B);
  /// Sorts each row by column and sums its repeats, in the order in which they came. Free if the
  /// matrix is consolidated already.
  void consolidate() { core_->consolidate(); }

  // A fill of fixed shape, as SparseMatCore describes it.

  /// Whether another handle shares the matrix.
  bool shared() const { return core_.use_count() > 1; }
  void beginFill(const SparsityPattern& pattern) { core_->beginFill(pattern); }
  SparseMatCore::FillRow fillRow(int i) { return core_->fillRow(i); }
  void endFill() { core_->endFill(); }

  // Arithmetic.

  SparseMat& operator*=(double factor);
  /// Adds factor * B, and consolidates.
  SparseMat& add(double factor, const SparseMat& B);
  SparseMat& operator+=(const SparseMat& B) { return add(1, B); }
  /// Consolidated if this matrix is.
  SparseMat transpose() const;
  /// Both must be consolidated. The inner sizes may differ, since a matrix is only as large as its
  /// entries have made it: what is missing counts as empty.
  SparseMat operator*(const SparseMat& B) const;

  /// A x, on all cores.
  DoubleVec operator*(const DoubleVec& x) const;
  /// Aᵀ x.
  DoubleVec trans_mult(const DoubleVec& x) const;
  /// y += factor A x, on all cores. x may be y.
  void axpy(double factor, const DoubleVec& x, DoubleVec& y) const;
  /// y += factor Aᵀ x. x may be y.
  void axpy_trans(double factor, const DoubleVec& x, DoubleVec& y) const;
  /// How many rows hold enough entries to be worth a thread's while.
  std::size_t rowGrain() const;

  // Queries, each a pass over all entries.

  /// The root of the sum of the squares of the stored values. Repeats count separately.
  double norm() const;
  DoubleVec inefficient_get_column(int j) const;
  /// Whether each entry equals its mirror image, absolutely or relatively within the tolerance.
  /// If not, says why on the standard error stream.
  bool is_symmetric(double tolerance) const;
  /// Whether no position is stored twice. If one is, names it on the standard error stream.
  bool unique_indices() const;
  /// `diagonal` says whether entries on the diagonal are allowed.
  bool is_lower_triangular(bool diagonal) const;
  bool is_upper_triangular(bool diagonal) const;

  // Triangular solves, with the first b.size() rows. x may be b. The diagonal is stored last in the
  // rows of L and first in those of U, except that "unitd" has a unit diagonal that is not stored.
  // A zero or missing diagonal throws ErrSetupError, with x written up to that row.

  /// L x = b. x must be as long as b. Takes the last entry of a row for its diagonal on trust.
  void solve_lower_triangle(const DoubleVec& b, DoubleVec& x) const;
  /// (I + L) x = b. x must be as long as b.
  void solve_lower_triangle_unitd(const DoubleVec& b, DoubleVec& x) const;
  /// U x = b. x must be as long as b.
  void solve_upper_triangle(const DoubleVec& b, DoubleVec& x) const;
  /// Lᵀ x = b. x takes b's length.
  void solve_lower_triangle_trans(const DoubleVec& b, DoubleVec& x) const;
  /// (I + L)ᵀ x = b. x takes b's length, which may exceed the number of rows.
  void solve_lower_triangle_trans_unitd(const DoubleVec& b, DoubleVec& x) const;
  /// Uᵀ x = b. x takes b's length.
  void solve_upper_triangle_trans(const DoubleVec& b, DoubleVec& x) const;

private:
  std::shared_ptr<SparseMatCore> core_;
};

/// A scaled clone.
SparseMat operator*(double factor, const SparseMat& A);
inline SparseMat operator*(const SparseMat& A, double factor) { return factor * A; }

/// I, not yet consolidated.
SparseMat identityMatrix(int n);
/// -I, not yet consolidated.
SparseMat mistakenIdentityMatrix(int n);

/// Writes the size, and then a line for each stored entry.
std::ostream& operator<<(std::ostream& os, const SparseMat& A);

/// Writes a Mathematica program that builds A under that name. Throws ErrUserError if it cannot.
void mmadump(const std::string& filename, const std::string& name, const SparseMat& A);

}  // namespace zem
