#include "common/values/doublevec.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <sstream>

#include "common/runtime/regularfile.h"
#include "common/runtime/writefile.h"
#include "common/runtime/zemcerr.h"
#include "common/runtime/zemerror.h"
#include "common/values/blas.h"

namespace zem {
namespace {

/// The size of `counted`, once it is known that `other` has as many entries.
int sharedCount(const DoubleVec& counted, const DoubleVec& other) {
  if (other.size() < counted.size()) {
    throw ErrProgrammingError(
        concat("Expected a vector of ", counted.size(), " entries, not ", other.size(), "."));
  }
  return blas::count(counted.size());
}

/// The numbers at the head of the text.
DoubleVec readNumbers(std::istream& text) {
  DoubleVec numbers;
  std::istringstream digits;
  for (std::string word; text >> word;) {
    if (word == "inf" || word == "-inf" || word == "nan" || word == "-nan") {
      numbers.push_back(std::stod(word));  // a stream writes these, but does not read them
      continue;
    }
    digits.clear();
    digits.str(word);
    while (!digits.eof()) {  // 1.5-2.5 is two numbers
      double number;
      if (!(digits >> number)) return numbers;
      numbers.push_back(number);
    }
  }
  return numbers;
}

/// The norm of `x`, its terms scaled first by the power of two that brings the largest near 1, for
/// a vector whose squares leave the doubles.
double rescaledNorm(const DoubleVec& x) {
  double largest = 0;
  for (const double term : x) largest = std::max(largest, std::abs(term));
  if (largest == 0 || std::isinf(largest)) return largest;
  const int exponent = std::ilogb(largest);
  double sum = 0;
  for (const double term : x) {
    const double scaled = std::scalbn(term, -exponent);
    sum += scaled * scaled;
  }
  return std::scalbn(std::sqrt(sum), exponent);
}

}  // namespace

// The plain sum of squares wherever its squares are normal numbers, so that every such norm keeps
// the bits of BLAS's dot product; scaled only where the squares underflowed or overflowed.
double DoubleVec::norm() const {
  constexpr double smallest = std::numeric_limits<double>::min();
  const double squares = dot(*this, *this);
  if (std::isnan(squares)) return squares;
  if (std::isinf(squares) || squares < smallest) return rescaledNorm(*this);
  // A sum this small may be made of squares that were each subnormal, and lost their bits.
  if (squares < std::ldexp(smallest, 64) &&
      std::ranges::none_of(*this, [&](double x) { return x * x >= smallest; }))
    return rescaledNorm(*this);
  return std::sqrt(squares);
}

DoubleVec DoubleVec::sorted() const {
  DoubleVec result = *this;
  const auto nans = std::ranges::partition(result, [](double x) { return !std::isnan(x); });
  std::sort(result.begin(), nans.begin());
  return result;
}

void DoubleVec::unit(int i) {
  checkedIndex(i, size());
  zero(*this);
  (*this)[i] = 1;
}

void DoubleVec::save(const std::string& path) const {
  writeFile(path, [this](std::ostream& os) { os << *this << '\n'; });
}

void DoubleVec::load(const std::string& path) try {
  std::string bytes;
  try {
    readRegularFile(path, bytes);
  } catch (const UnreadableFile& error) {
    throw ErrUserError(concat("Cannot read the file ", path, ": ", error.what()));
  }
  std::istringstream text(std::move(bytes));
  const DoubleVec numbers = readNumbers(text);
  insert(end(), numbers.begin(), numbers.end());
} catch (const std::bad_alloc&) {
  // Neither the file's size nor its count of numbers is a fault: what it holds is read whole.
  throw ErrResourceShortage(concat("Not enough memory to load the file ", path));
}

void DoubleVec::dump() const {
  std::ostringstream line;
  for (double entry : *this) line << ' ' << entry;
  printErrorLine("DoubleVec::dump:", line.view());
}

void zero(DoubleVec& v) { std::ranges::fill(v, 0.0); }

DoubleVec& axpy(double a, const DoubleVec& x, DoubleVec& y) {
  const int n = sharedCount(x, y);
  daxpy_(&n, &a, x.data(), &blas::unitStride, y.data(), &blas::unitStride);
  return y;
}

DoubleVec& operator+=(DoubleVec& a, const DoubleVec& b) { return axpy(1, b, a); }
DoubleVec& operator-=(DoubleVec& a, const DoubleVec& b) { return axpy(-1, b, a); }
DoubleVec operator+(DoubleVec a, const DoubleVec& b) { return std::move(a += b); }
DoubleVec operator-(DoubleVec a, const DoubleVec& b) { return std::move(a -= b); }

DoubleVec& scale(double a, DoubleVec& v) {
  const int n = blas::count(v.size());
  dscal_(&n, &a, v.data(), &blas::unitStride);
  return v;
}

DoubleVec& operator*=(DoubleVec& v, double a) { return scale(a, v); }
DoubleVec operator*(DoubleVec v, double a) { return std::move(v *= a); }
DoubleVec operator*(double a, DoubleVec v) { return std::move(v *= a); }
DoubleVec& operator/=(DoubleVec& v, double a) { return scale(1 / a, v); }
DoubleVec operator/(DoubleVec v, double a) { return std::move(v /= a); }

double dot(const DoubleVec& a, const DoubleVec& b) {
  const int n = sharedCount(a, b);
  return ddot_(&n, a.data(), &blas::unitStride, b.data(), &blas::unitStride);
}

double operator*(const DoubleVec& a, const DoubleVec& b) { return dot(a, b); }

}  // namespace zem
