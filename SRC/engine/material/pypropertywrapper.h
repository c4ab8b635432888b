// Properties that are written in Python.
//
// If the Python object has an attribute with an operation's name, such as flux_matrix, the
// operation calls its method flux_matrix_wrap, with pointer strings for the native arguments and
// one node at a time. Otherwise it does the default; a flux property that gives only flux_value
// has its static_flux_value, and so its differenced matrix, from that. Python's exceptions are
// relayed, with their own class and message.
//
// The contract of such a property (property.h says why): an assembly calls it only from the thread
// that called the assembly, for one element at a time and in the elements' order, so the object may
// keep in begin_element what its points read, and may call parallel routines of the libraries. Each
// operation takes the interpreter lock for the call and lets it go after, so other Python threads
// run between calls. Its material's elements are not shared among the cores: a Python property
// makes its elements cost what they cost on one core, and the wrapper's own cost is one attribute
// lookup and one call, with pointer strings for its arguments, per operation, per node for the
// matrices.
#pragma once

#include <string>

#include "engine/material/property.h"

namespace zem {

/// The operations that both kinds have.
template <class Kind>
class PyPropertyMethods : public PythonNative<Kind> {
public:
  PyPropertyMethods(const PyRef& instance, PyRef registration, std::string name)
      : PythonNative<Kind>(std::move(registration), instance, std::move(name)),
        instance_(instance) {}

  /// True: its material's elements are assembled on the calling thread.
  bool calls_python() const override { return true; }
  /// These two have no default, and throw ErrUserError instead.
  bool constant_in_space() const override;
  int integration_order(const SubProblemBase& subproblem, const Element& element) const override;

  void cross_reference(Material& material) override;
  void precompute(FEMesh& mesh) override;
  void begin_element(const SubProblemBase& subproblem, const Element& element) override;
  void end_element(const SubProblemBase& subproblem, const Element& element) override;
  void post_process(SubProblemBase& subproblem, const Element& element) const override;
  /// Adds the OutputVal that Python returns. Anything else but None is an ErrProgrammingError.
  void output(const ElementEvaluator& at, const PropertyOutput& output,
              OutputVal& value) const override;
  bool is_symmetric_K(const SubProblemBase& subproblem) const override;
  bool is_symmetric_C(const SubProblemBase& subproblem) const override;
  bool is_symmetric_M(const SubProblemBase& subproblem) const override;

protected:
  /// The method's result; empty if the object lacks the operation.
  PyRef forward(const char* operation, const auto&... arguments) const;
  bool hasOperation(const char* operation) const;

private:
  PyRef forwardRequired(const char* operation, const auto&... arguments) const;
  bool isSymmetric(const char* operation, const SubProblemBase& subproblem) const;

  PyRef instance_;
};

extern template class PyPropertyMethods<FluxProperty>;
extern template class PyPropertyMethods<EqnProperty>;

class PyFluxProperty final : public PyPropertyMethods<FluxProperty> {
public:
  using PyPropertyMethods::PyPropertyMethods;

  void flux_matrix(const ElementEvaluator& at, NodeRange nodes, const Flux& flux, double time,
                   SmallSystem& system) const override;
  void flux_offset(const ElementEvaluator& at, const Flux& flux, double time,
                   SmallSystem& system) const override;
  void static_flux_value(const ElementEvaluator& at, const Flux& flux, double time,
                         SmallSystem& system) const override;
  void flux_value(const ElementEvaluator& at, const Flux& flux, double time,
                  SmallSystem& system) const override;
  void begin_point(const ElementEvaluator& at, const Flux& flux) override;
  void end_point(const ElementEvaluator& at, const Flux& flux) override;

private:
  bool forwardPoint(const char* operation, const ElementEvaluator& at, const Flux& flux,
                    const auto&... more) const;
};

class PyEqnProperty final : public PyPropertyMethods<EqnProperty> {
public:
  using PyPropertyMethods::PyPropertyMethods;

  void force_value(const ElementEvaluator& at, const Equation& equation, double time,
                   SmallSystem& system) const override;
  void force_deriv_matrix(const ElementEvaluator& at, NodeRange nodes, const Equation& equation,
                          double time, SmallSystem& system) const override;
  void first_time_deriv_matrix(const ElementEvaluator& at, NodeRange nodes,
                               const Equation& equation, double time,
                               SmallSystem& system) const override;
  void second_time_deriv_matrix(const ElementEvaluator& at, NodeRange nodes,
                                const Equation& equation, double time,
                                SmallSystem& system) const override;

private:
  /// Python sees all the matrices of one node before those of the next.
  void add_matrices(const ElementEvaluator& at, NodeRange nodes, const Equation& equation,
                    double time, bool needsJacobian, SmallSystem& system) const override;
  bool forwardNodes(const char* operation, const ElementEvaluator& at, NodeRange nodes,
                    const Equation& equation, double time, SmallSystem& system) const;
};

/// A Python object that a property keeps with an element.
class PyPropertyElementData final : public ElementData {
public:
  PyPropertyElementData(std::string name, PyRef data)
      : ElementData(std::move(name)), data_(std::move(data)) {}

  const PyRef& data() const { return data_; }

  std::string_view classname() const override { return "PyPropertyElementData"; }
  std::string_view modulename() const override { return "radare.SWIG.engine.pypropertywrapper"; }

private:
  PyRef data_;
};

}  // namespace zem
