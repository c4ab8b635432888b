// Subproblems that are set operations on the elements of others.
#pragma once

#include <functional>
#include <initializer_list>
#include <vector>

#include "engine/subproblem/subproblemkinds.h"

namespace zem {

/// It is empty while any operand is inconsistent. It owns no operand, and asking about its elements
/// after one has been freed throws ErrProgrammingError. After an operand's elements have changed,
/// call redefined() here too.
class CompoundSubProblem : public PredicateSubProblem {
public:
  bool dependsOn(const CSubProblem& other) const final;

  /// Hides the flag of CSubProblem, which is the one that counts when this is an operand. The
  /// application layer sets the two apart.
  bool consistency = true;

protected:
  explicit CompoundSubProblem(std::initializer_list<const CSubProblem*> operands)
      : operands_(operands.begin(), operands.end()) {}

  const CSubProblem& operand(int i) const { return operands_[i].require("compound's operand"); }
  /// Throws ErrSetupError if this would come to depend on itself.
  void replaceOperand(int i, const CSubProblem& subproblem);

private:
  std::vector<WeakRef<const CSubProblem>> operands_;
};

/// Has the elements for which Operation()(in A, in B) is true.
template <class Operation>
class BinarySubProblem : public CompoundSubProblem {
public:
  BinarySubProblem(const CSubProblem& A, const CSubProblem& B) : CompoundSubProblem({&A, &B}) {}

  void updateDependencyA(const CSubProblem& A) { replaceOperand(0, A); }
  void updateDependencyB(const CSubProblem& B) { replaceOperand(1, B); }

  bool contains(const Element& element) const final {
    const CSubProblem &A = operand(0), &B = operand(1);
    return A.consistency && B.consistency && Operation()(A.contains(element), B.contains(element));
  }
};

class CUnionSubProblem final : public BinarySubProblem<std::logical_or<>> {
public:
  using BinarySubProblem::BinarySubProblem;
  /// Those of both operands.
  std::vector<const Material*> getMaterials() const override;
};

class CIntersectionSubProblem final : public BinarySubProblem<std::logical_and<>> {
public:
  using BinarySubProblem::BinarySubProblem;
};

class CXorSubProblem final : public BinarySubProblem<std::not_equal_to<>> {
public:
  using BinarySubProblem::BinarySubProblem;
};

class CComplementSubProblem final : public CompoundSubProblem {
public:
  explicit CComplementSubProblem(const CSubProblem& A) : CompoundSubProblem({&A}) {}

  void updateDependency(const CSubProblem& A) { replaceOperand(0, A); }

  bool contains(const Element& element) const override {
    return operand(0).consistency && !operand(0).contains(element);
  }
};

}  // namespace zem
