// Vectors of doubles, their arithmetic and their text files.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace zem {

/// A standard vector with arithmetic. DoubleVec(3) is three zeros; DoubleVec{3} is one three.
class DoubleVec : public std::vector<double> {
public:
  using vector::vector;
  DoubleVec() = default;
  DoubleVec(std::vector<double> entries) : vector(std::move(entries)) {}

  /// The Euclidean length, with no rescaling against overflow.
  double norm() const;
  /// The entries in ascending order, NaNs last.
  DoubleVec sorted() const;
  /// Becomes the unit vector along entry i, or throws ErrBadIndex and stays as it is.
  void unit(int i);

  /// Writes the entries as text that load() reads back exactly, in place of any file that was
  /// there, which stays as it was if the save fails. Throws ErrUserError, with the system's reason,
  /// if it cannot.
  void save(const std::string& path) const;
  /// Appends the file's numbers, up to the first text that is not one. Throws ErrUserError if the
  /// file cannot be read, ErrResourceShortage if memory cannot hold it; the vector is then as it
  /// was.
  void load(const std::string& path);
  /// Writes the entries to the standard error stream.
  void dump() const;
};

void zero(DoubleVec& v);

/// y += a x, over the entries of x, which may be y itself. A longer y keeps its other entries; a
/// shorter one throws ErrProgrammingError. Sums and differences follow the same rule.
DoubleVec& axpy(double a, const DoubleVec& x, DoubleVec& y);
DoubleVec& operator+=(DoubleVec& a, const DoubleVec& b);
DoubleVec& operator-=(DoubleVec& a, const DoubleVec& b);
DoubleVec operator+(DoubleVec a, const DoubleVec& b);
DoubleVec operator-(DoubleVec a, const DoubleVec& b);

DoubleVec& scale(double a, DoubleVec& v);
DoubleVec& operator*=(DoubleVec& v, double a);
DoubleVec operator*(DoubleVec v, double a);
DoubleVec operator*(double a, DoubleVec v);
/// Division multiplies by 1/a, so the last bit may differ from the true quotient's.
DoubleVec& operator/=(DoubleVec& v, double a);
DoubleVec operator/(DoubleVec v, double a);

/// The scalar product over the entries of a. A shorter b throws ErrProgrammingError.
double dot(const DoubleVec& a, const DoubleVec& b);
double operator*(const DoubleVec& a, const DoubleVec& b);

}  // namespace zem
