// What can be asked of a whole sparse matrix, and its text forms.
#include <algorithm>
#include <cmath>
#include <ostream>

#include "common/runtime/writefile.h"
#include "common/runtime/zemcerr.h"
#include "common/runtime/zemerror.h"
#include "engine/linalg/sparsemat.h"

namespace zem {
namespace {

/// A(i, j) of a consolidated matrix.
double valueAt(const SparseMat& A, int i, int j) {
  const SparseRow row = A.row(i);
  // The binary search needs the row sorted by column without repeats, as consolidation leaves it.
  // A position that is not stored reads as 0.
  const auto entry = std::ranges::partition_point(row, [j](const auto& e) { return e.column < j; });
  return entry != row.end() && entry->column == j ? entry->value : 0.0;
}

template <class Predicate>
bool allPositions(const SparseMat& A, const Predicate& allowed) {
  bool all = true;
  // The visit goes on to the end, but && stops calling `allowed` after the first refusal, so a
  // predicate that prints does so at most once. No entries means true.
  A.forEachEntry([&](int i, int j, double) { all = all && allowed(i, j); });
  return all;
}

std::string mathematicaNumber(double value) {
  std::string text = to_string(value);
  // Mathematica would read the e of 1.5e-07 as a symbol, so this gives 1.5*^-07.
  if (const auto e = text.find('e'); e != text.npos) text.replace(e, 1, "*^");
  return text;
}

}  // namespace

double SparseMat::norm() const {
  double sum = 0;
  forEachEntry([&](int, int, double value) { sum += value * value; });
  return std::sqrt(sum);
}

DoubleVec SparseMat::inefficient_get_column(int column) const {
  if (column < 0) throw ErrBadIndex(column);
  DoubleVec result(nrows());
  forEachEntry([&](int i, int j, double value) {
    // Adding, not assigning, sums a position that is stored more than once.
    if (j == column) result[i] += value;
  });
  return result;
}

bool SparseMat::is_symmetric(double tolerance) const {
  if (nrows() == 0) return true;
  if (nrows() != ncols()) {
    printErrorLine("Matrix is not symmetric: it is ", nrows(), 'x', ncols());
    return false;
  }
  // valueAt can search only consolidated rows, so any other matrix is tested through its clone.
  if (!consolidated()) return clone().is_symmetric(tolerance);

  for (int i = 0; i < nrows(); ++i) {
    for (const auto [j, value] : row(i)) {
      const double mirror = valueAt(*this, j, i), difference = std::abs(value - mirror);
      // A pair fails only if it differs by more than the tolerance both absolutely and relative to
      // the mean magnitude. With tolerance 0.01, 100 and 100.5 pass, since 0.5 is below 0.5 * 0.01
      // * 200.5 = 1.0025, while 5 against a mirror that is not stored fails.
      if (difference > tolerance &&
          difference > 0.5 * tolerance * (std::abs(mirror) + std::abs(value))) {
        printErrorLine("Matrix is not symmetric: (", i, ',', j, ")=", value, " (", j, ',', i,
                       ")=", mirror, " difference=", value - mirror);
        return false;
      }
    }
  }
  return true;
}

bool SparseMat::unique_indices() const {
  // Holds the last row seen in each column, so a repeat is found without sorting, provided the
  // entries of a row are visited together. Columns 3, 5, 3 in row 2: the second 3 finds 2 already
  // there.
  std::vector<int> lastRowWith(ncols(), -1);
  return allPositions(*this, [&](int i, int j) {
    if (std::exchange(lastRowWith[j], i) != i) return true;
    printErrorLine("SparseMatCore::unique_indices: duplicate (", i, ',', j, ')');
    return false;
  });
}

bool SparseMat::is_lower_triangular(bool diagonal) const {
  return allPositions(*this, [=](int i, int j) { return j < i || (diagonal && j == i); });
}

bool SparseMat::is_upper_triangular(bool diagonal) const {
  return allPositions(*this, [=](int i, int j) { return j > i || (diagonal && j == i); });
}

std::ostream& operator<<(std::ostream& os, const SparseMat& A) {
  if (A.empty()) return os << "<empty " << A.nrows() << 'x' << A.ncols() << " SparseMatCore>";
  os << A.nrows() << 'x' << A.ncols() << " SparseMatCore\n";
  A.forEachEntry(
      [&](int i, int j, double value) { os << "     " << i << ' ' << j << ' ' << value << '\n'; });
  return os;
}

void mmadump(const std::string& filename, const std::string& name, const SparseMat& A) {
  writeFile(filename, [&](std::ostream& file) {
    file << name << " = Table[Table[0, {i, 1, " << A.ncols() << "}], {j, 1, " << A.nrows()
         << "}]\n";
    // Only stored entries are assigned, over the table of zeros, with indices from 1: entry (0, 2)
    // becomes [[1,3]].
    A.forEachEntry([&](int i, int j, double value) {
      file << name << "[[" << i + 1 << ',' << j + 1 << "]] = " << mathematicaNumber(value) << '\n';
    });
  });
}

}  // namespace zem
