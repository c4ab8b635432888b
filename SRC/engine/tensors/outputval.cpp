/*
 * Implements the operations that scalars, vectors and symmetric tensors share, mostly by walking
 * the flat span that values() exposes. New values start in make(), which picks the class from the
 * kind, and clone() and one() then fill them. Arithmetic that returns a reference changes the
 * object itself, while clone(), one() and dot() return a new value. The handle operators at the
 * end work on the value pointed to, so a handle must hold one before it is used in them.
 */
#include "engine/tensors/outputval.h"

#include <algorithm>
#include <ostream>
#include <typeinfo>

#include "common/runtime/zemerror.h"
#include "engine/tensors/symmmatrix.h"

namespace zem {
namespace {

using Kind = Components::Kind;

std::unique_ptr<OutputVal> scaledCopy(const OutputVal& value, double factor) {
  auto copy = value.clone();
  *copy *= factor;
  return copy;
}

}  // namespace

std::unique_ptr<OutputVal> OutputVal::make(Components components) {
  if (components.kind == Kind::scalar) return std::make_unique<ScalarOutputVal>();
  if (components.kind == Kind::vector) return std::make_unique<VectorOutputVal>(components.size);
  return std::make_unique<SymmMatrix3>();
}

std::unique_ptr<OutputVal> OutputVal::clone() const {
  auto copy = zero();
  std::ranges::copy(values(), copy->values().begin());
  return copy;
}

std::unique_ptr<OutputVal> OutputVal::one() const {
  auto ones = zero();
  std::ranges::fill(ones->values(), 1);
  return ones;
}

int OutputVal::componentOf(const IndexP& index) const {
  const Kind kind = components().kind;
  if (kind == Kind::scalar) return 0;
  if (kind == Kind::vector) return index->integer();
  if (index->kind() != Kind::symTensor) throw std::bad_cast();
  // The row and column may come in either order: (0, 1) and (1, 0) are both entry 5.
  return voigt(index->row(), index->col());
}

double& OutputVal::operator[](const IndexP& index) {
  return values()[checkedIndex(componentOf(index), dim())];
}

// Both checks come before the first write, so a throw leaves the sum untouched. A longer vector is
// accepted and its tail ignored: adding three components to two uses the first two.
OutputVal& OutputVal::addScaled(double factor, const OutputVal& other) {
  if (other.components().kind != components().kind) throw std::bad_cast();
  const std::span sum = values();
  const std::span term = other.values();
  if (term.size() < sum.size()) throw ErrProgrammingError("The other output value is too short");
  for (std::size_t i = 0; i < sum.size(); ++i) sum[i] += factor * term[i];
  return *this;
}

OutputVal& OutputVal::operator*=(double factor) {
  for (double& x : values()) x *= factor;
  return *this;
}

void OutputVal::component_pow(int exponent) {
  // An exponent of 0 turns every component into 1, even a zero, and a negative one turns a zero
  // into an infinity.
  for (double& x : values()) x = std::pow(x, exponent);
}

void OutputVal::component_square() {
  for (double& x : values()) x *= x;
}

void OutputVal::component_sqrt() {
  for (double& x : values()) x = std::sqrt(x);
}

void OutputVal::component_abs() {
  for (double& x : values()) x = std::abs(x);
}

std::unique_ptr<OutputVal> OutputVal::dot(const OutputVal& other) const {
  // Every one of these products commutes, so the operand of lower rank can come first.
  const Kind kind = components().kind, otherKind = other.components().kind;
  // Relies on Kind being ordered scalar, vector, symTensor. The comparison is strict, so equal
  // kinds do not swap for ever, and below this line kind <= otherKind.
  if (otherKind < kind) return other.dot(*this);
  if (kind == Kind::scalar) return scaledCopy(other, values()[0]);
  if (kind == Kind::symTensor) {
    throw ErrProgrammingError("SymmMatrix dot SymmMatrix not yet implemented as an OutputVal");
  }
  if (otherKind == Kind::vector) {
    return std::make_unique<ScalarOutputVal>(zem::dot(other.value_list(), value_list()));
  }
  // Only a vector and a tensor are left here, which is what makes the unchecked casts valid.
  // coord() still throws unless the vector has three components.
  return std::make_unique<VectorOutputVal>(static_cast<const SymmMatrix3&>(other) *
                                           static_cast<const VectorOutputVal&>(*this).coord());
}

std::ostream& operator<<(std::ostream& os, const OutputVal& value) {
  value.print(os);
  return os;
}

void ScalarOutputVal::print(std::ostream& os) const { os << classname() << '(' << value_ << ')'; }

VectorOutputVal::VectorOutputVal(int size) : values_(checkedSize(size)) {}

Coord3D VectorOutputVal::coord() const {
  if (size() != 3) throw ErrProgrammingError("A vector of three components is required");
  return {values_[0], values_[1], values_[2]};
}

void VectorOutputVal::printComponents(std::ostream& os) const {
  for (int i = 0; i < size(); ++i) os << (i > 0 ? ", " : "") << values_[i];
}

void VectorOutputVal::print(std::ostream& os) const {
  os << classname() << '(';
  printComponents(os);
  os << ')';
}

OutputValue& OutputValue::operator+=(const OutputValue& other) {
  *value_ += *other.value_;
  return *this;
}

OutputValue& OutputValue::operator*=(double factor) {
  *value_ *= factor;
  return *this;
}

std::ostream& operator<<(std::ostream& os, const OutputValue& handle) {
  return os << *handle.valuePtr();
}

OutputValue operator+(const OutputValue& a, const OutputValue& b) {
  // The clone gets its own handle, so += cannot reach the value that a shares with its copies.
  return OutputValue(a.valueClone()) += b;
}

OutputValue operator-(const OutputValue& a, const OutputValue& b) { return a + b * -1; }

OutputValue operator*(const OutputValue& a, double factor) {
  return OutputValue(a.valueClone()) *= factor;
}

}  // namespace zem
