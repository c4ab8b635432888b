// The products of one matrix with many vectors, as an iterative solver needs them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/values/doublevec.h"
#include "engine/linalg/rowpartition.h"
#include "engine/linalg/sparsemat.h"

namespace zem {

/// Gives the bits of A * x, faster. The rows of the three components of a node of a vector field
/// have the same columns: such a triple is done together, and its three values of a column are
/// read as one. Where the matrix stores the triple as 3 x 3 blocks with one column each, 8.4 bytes
/// an entry, and a view keeps each block's three columns whole or drops them all, the product
/// reads the blocks' values where they are, with a copy of their columns in the view's numbering
/// (4 bytes a block, and no look-up in the view's map), and steps over the blocks that the view
/// drops. Other triples are copied, with one column a block where the columns come in the threes
/// of nodes, else each column once (9.3 bytes an entry instead of 12). An iteration's time is the
/// time to read the entries. Other rows are read where they are, a few at a time, or from a copy if
/// the matrix's rows are not packed. Making a copy costs about two products.
///
/// Its rows() are cut into blocks of about equal numbers of entries, and each product gives a
/// thread the blocks that it had before, as the solvers' vector passes over rows() do. The thread
/// that does a triple in the products is, as a rule, the one that made its copy.
///
/// The matrix must not change meanwhile, and the products and the loops over rows() run one at a
/// time. Vectors are trusted to fit, and y must not be x.
class Multiplier {
public:
  explicit Multiplier(const SparseMat& A);

  /// Writes A x over y, and returns w·y, which costs next to nothing in the same pass. The sum is
  /// taken in an order that depends on A alone.
  double multiplyAndDot(const DoubleVec& x, DoubleVec& y, const DoubleVec& w) const;
  void multiply(const DoubleVec& x, DoubleVec& y) const { multiplyAndDot(x, y, y); }
  /// Writes b - A x over r, and returns ‖r‖. Each row is summed in the order of its entries, each
  /// product split exactly into its double and its rounding error, and those errors and the sum's
  /// own summed apart (Ogita, Rump and Oishi's Dot2): a component of a row of k entries is as if
  /// summed in twice the precision and rounded, within u |r_i| + (2 k u)² Σ |terms| of the exact
  /// one (u = 2^-53), however much A x and b cancel. A solve needs it only where it seems to have
  /// converged or breaks down, so it reads each row where the matrix keeps it, not from the
  /// products' copy. The bits do not depend on the number of threads. r must not be x.
  double residual(const DoubleVec& b, const DoubleVec& x, DoubleVec& r) const;

  /// The blocks of rows in which the products go.
  const RowPartition& rows() const { return rows_; }
  /// What a product reads of the matrix, in bytes: the copy, and the rows read where they are.
  std::size_t bytes() const;
  /// The largest magnitude of the matrix's entries, or infinity if one of them is not finite.
  double largestMagnitude() const { return largestMagnitude_; }

private:
  /// Stored columns of a triple that a product reads one after the other, and how many it skips
  /// before them.
  struct Stretch {
    std::uint32_t skipped, columns;
  };
  /// Rows read where they are, a copied triple, or a triple of the matrix's storage, all of whose
  /// blocks A_ has, or with gaps. The columns of a triple run from its firstColumn to the next
  /// group's: each column, or but in a columnTriple the first of each three. Its values begin at
  /// its firstValue in values_, or in a triple of the storage from storedValues_, three for each
  /// column, column by column. The stretches of a gappedTriple run from its firstStretch to the
  /// next group's.
  struct Group {
    int firstRow;
    enum Shape : std::uint8_t {
      inPlace,
      columnTriple,
      nodeTriple,
      storedTriple,
      gappedTriple
    } shape;
    std::size_t firstColumn, firstValue, firstStretch;
    int triple = -1;  ///< of a triple of the storage, in the matrix that stores it

    bool inStorage() const { return shape == storedTriple || shape == gappedTriple; }
  };

  /// Fills groups_, and returns the work of the groups before each, in entries and rows, with the
  /// whole at the end.
  std::vector<std::size_t> findGroups();
  /// The triple of the matrix's storage that rows first to first + 2 are, if the product can read
  /// it where it is, or -1: the columns of each block are kept all three, in their order, or none.
  int storedTriple(int first) const;
  int columnOf(int storedColumn) const {
    return stored_.columns.empty() ? storedColumn : stored_.columns[storedColumn];
  }
  /// Calls visit(first, end) for each run of the blocks of `stored` that A_ keeps, in their order.
  template <class Visit>
  void forStretches(const SparseMatCore::Triple& stored, const Visit& visit) const;
  /// The copy, and the columns of the stored triples, each group by the thread that does it in the
  /// products.
  void copyGroups();
  /// Row i, which is not in a triple: where A_ stores it, or from the copy.
  SparseRow rowInPlace(int i) const {
    if (rowStarts_.empty()) return A_.row(i);
    return {entries_.get() + rowStarts_[i], rowStarts_[i + 1] - rowStarts_[i]};
  }

  /// The groups of the blocks of rows_.
  std::size_t firstGroup(std::size_t block) const { return blockGroups_[block]; }

  SparseMat A_;
  SparseMatCore::Viewed stored_;  ///< the matrix that stores A_'s triples, and A_'s numbers there
  std::vector<Group> groups_;     ///< and one past the last, at the ends
  std::vector<std::size_t> blockGroups_;
  RowPartition rows_;
  // Not filled when they are made, so that each page goes to the thread that copies into it.
  std::unique_ptr<int[]> columns_;
  std::unique_ptr<Stretch[]> stretches_;
  const double* storedValues_ = nullptr;  ///< of the first triple of the matrix that stores A_'s
  std::unique_ptr<double[]> values_;
  /// Unless A_'s rows are packed, a copy of those that are not in triples, which would be slower to
  /// read through a view or from blocks: where each row begins in entries_, and then the end. A row
  /// in a triple has no entries there.
  std::vector<std::size_t> rowStarts_;
  std::unique_ptr<SparseEntry[]> entries_;
  double largestMagnitude_ = 0;  ///< found while the rows are read for their groups
};

}  // namespace zem
