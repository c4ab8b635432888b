// Output values: the scalars, vectors and tensors that fields, fluxes and properties report to
// Python. They live on the heap; a hot loop computes in double, Coord3D or SymTensor instead.
#pragma once

#include <concepts>
#include <iosfwd>
#include <memory>
#include <span>
#include <string_view>

#include "common/python/pythonexportable.h"
#include "common/values/coord.h"
#include "common/values/doublevec.h"
#include "engine/tensors/fieldindex.h"

namespace zem {

/// A ScalarOutputVal, a VectorOutputVal or a SymmMatrix3. An operand of the wrong kind throws
/// std::bad_cast, a vector that is too short ErrProgrammingError, and nothing is changed.
class OutputVal : public PythonExportable<OutputVal> {
public:
  /// All zero, of the kind that has these components.
  static std::unique_ptr<OutputVal> make(Components components);

  virtual Components components() const = 0;
  /// One for each component.
  virtual std::span<double> values() = 0;
  std::span<const double> values() const { return const_cast<OutputVal&>(*this).values(); }
  int dim() const { return components().size; }
  DoubleVec value_list() const { return {values().begin(), values().end()}; }

  std::unique_ptr<OutputVal> clone() const;
  std::unique_ptr<OutputVal> zero() const { return make(components()); }
  /// Every component is 1, so a tensor's is not the identity.
  std::unique_ptr<OutputVal> one() const;

  /// The component that the index names, which may lie beyond a vector's end. A scalar ignores the
  /// index; a tensor takes only a tensor's.
  int componentOf(const IndexP& index) const;
  /// Throws ErrBadIndex for a component that is not there.
  double& operator[](const IndexP& index);
  double operator[](const IndexP& index) const { return const_cast<OutputVal&>(*this)[index]; }
  IndexP getIndex(std::string_view name) const { return indexNamed(components(), name); }
  IteratorP getIterator() const { return iteratorOver(components()); }

  OutputVal& operator+=(const OutputVal& other) { return addScaled(1, other); }
  OutputVal& operator-=(const OutputVal& other) { return addScaled(-1, other); }
  OutputVal& operator*=(double factor);
  OutputVal& addScaled(double factor, const OutputVal& other);
  void component_pow(int exponent);
  void component_square();
  void component_sqrt();
  void component_abs();

  virtual double magnitude() const = 0;
  /// A scalar scales the other value, a tensor applies itself to a vector, and two vectors give the
  /// scalar product over the components of `other`. Two tensors throw ErrProgrammingError.
  std::unique_ptr<OutputVal> dot(const OutputVal& other) const;

  virtual void print(std::ostream& os) const = 0;
  std::string_view modulename() const override { return "radare.SWIG.engine.outputval"; }
};

std::ostream& operator<<(std::ostream& os, const OutputVal& value);

class ScalarOutputVal final : public OutputVal {
public:
  explicit ScalarOutputVal(double value = 0) : value_(value) {}

  double& value() { return value_; }
  double value() const { return value_; }

  using OutputVal::values;
  std::span<double> values() override { return {&value_, 1}; }
  Components components() const override { return Components::scalar(); }
  double magnitude() const override { return std::abs(value_); }
  void print(std::ostream& os) const override;
  std::string_view classname() const override { return "ScalarOutputVal"; }

private:
  double value_;
};

class VectorOutputVal final : public OutputVal {
public:
  /// All zero.
  explicit VectorOutputVal(int size);
  explicit VectorOutputVal(DoubleVec values) : values_(std::move(values)) {}
  explicit VectorOutputVal(const Coord3D& p) : values_(p.begin(), p.end()) {}

  int size() const { return static_cast<int>(values_.size()); }
  using OutputVal::dot;
  double dot(const DoubleVec& v) const { return zem::dot(values_, v); }
  double dot(const Coord3D& p) const { return zem::dot(coord(), p); }
  /// Throws ErrProgrammingError unless there are three components.
  Coord3D coord() const;
  /// Such as "1, 2.5, 3", in the stream's number format.
  void printComponents(std::ostream& os) const;

  using OutputVal::values;
  std::span<double> values() override { return values_; }
  Components components() const override { return Components::vector(size()); }
  double magnitude() const override { return values_.norm(); }
  void print(std::ostream& os) const override;
  std::string_view classname() const override { return "VectorOutputVal"; }

private:
  DoubleVec values_;
};

/// A handle on a value. Its copies share that value and see each other's changes.
class OutputValue {
public:
  /// Holds nothing, and may only be assigned to.
  OutputValue() = default;
  explicit OutputValue(std::shared_ptr<OutputVal> value) : value_(std::move(value)) {}
  /// On a new zero value.
  explicit OutputValue(Components components) : value_(OutputVal::make(components)) {}

  OutputVal* valuePtr() const { return value_.get(); }
  std::unique_ptr<OutputVal> valueClone() const { return value_->clone(); }
  int dim() const { return value_->dim(); }
  std::span<double> values() const { return value_->values(); }
  double& operator[](const IndexP& index) const { return (*value_)[index]; }

  OutputValue& operator+=(const OutputValue& other);
  OutputValue& operator*=(double factor);

private:
  std::shared_ptr<OutputVal> value_;
};

std::ostream& operator<<(std::ostream& os, const OutputValue& handle);

/// Handles are not counted, so this is always 0.
inline long get_globalOutputValueCount() { return 0; }

// Arithmetic leaves its operands as they were, and on handles makes a new value.

OutputValue operator+(const OutputValue& a, const OutputValue& b);
OutputValue operator-(const OutputValue& a, const OutputValue& b);
OutputValue operator*(const OutputValue& a, double factor);

template <std::derived_from<OutputVal> T>
T operator+(T a, const T& b) {
  a.addScaled(1, b);
  return a;
}

template <std::derived_from<OutputVal> T>
T operator-(T a, const T& b) {
  a.addScaled(-1, b);
  return a;
}

template <std::derived_from<OutputVal> T>
T operator*(T a, double factor) {
  a *= factor;
  return a;
}

template <class T>
concept OutputOperand = std::derived_from<T, OutputVal> || std::same_as<T, OutputValue>;

template <OutputOperand T>
T operator*(double factor, const T& a) {
  return a * factor;
}

template <OutputOperand T>
T operator/(const T& a, double divisor) {
  return a * (1 / divisor);
}

}  // namespace zem
