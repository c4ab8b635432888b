// Properties: the physical laws that a material is made of.
//
// A property is asked about one point of one element at a time, through an ElementEvaluator that
// stands there, and adds its terms to a SmallSystem. The catalogue is in engine/property.
//
// Threads. An assembly takes the elements of most materials on all cores: each element goes from
// its begin_element through its points to its end_element on one thread, while other threads do
// the same for other elements. So a native property may be called from several threads at once,
// its const operations must be safe for that, and between calls it keeps only what is the same for
// every element (what precompute and cross_reference gave it); begin_element and end_element, if it
// has them, must not note anything that its points then read. The elements of a material that has
// a property written in Python (calls_python) are assembled after the others, on the thread that
// called the assembly, one element at a time and in their order, with nothing of another element in
// between: such a property may keep what begin_element noted for the points of that element, and
// any of its operations may call a parallel routine. Python runs on one thread at a time, so those
// elements cost what they would on one core, and the other elements of the loop are done first.
// Post-processing, outputs, flux values and the callables of boundary conditions run on the
// calling thread too, element after element.
#pragma once

#include <any>
#include <iosfwd>
#include <ranges>
#include <string>
#include <string_view>
#include <vector>

#include "common/python/pythonexportable.h"
#include "common/runtime/weakref.h"
#include "engine/material/subproblembase.h"
#include "engine/physics/elementevaluator.h"
#include "engine/physics/equation.h"
#include "engine/physics/flux.h"
#include "engine/physics/smallsystem.h"

namespace zem {

class CNonlinearSolver;
class PropertyOutput;

/// The relative step of the default derivatives.
extern double deriv_eps;

/// Some of an element's function nodes, by their numbers. Assembly asks about all of them at once,
/// so that a property computes what they share only once.
using NodeRange = std::ranges::iota_view<int, int>;
inline NodeRange allNodes(const ElementEvaluator& at) { return {0, at.nfuncnodes()}; }
inline NodeRange oneNode(int node) { return {node, node + 1}; }

/// Does the work, and returns false if that ended in an ErrNoSuchField.
bool unlessFieldMissing(auto work) {
  try {
    work();
    return true;
  } catch (const ErrNoSuchField&) {
    return false;
  }
}

/// It holds the links of one material, so materials that differ in their orientation or elasticity
/// cannot share a property that depends on those.
class Property : public PythonExportable<Property>, public IdentifiedObject, public WeakTarget {
public:
  const std::string& name() const { return name_; }
  const PyRef& registration() const { return registration_; }
  std::string_view classname() const final { return classname_; }
  std::string_view modulename() const final { return modulename_; }

  void require_field(const Field& field);
  /// Whether every required field is defined there.
  bool is_computable(const SubProblemBase& subproblem) const;

  /// Leaves a datum with the mesh, in place of this property's last. The mesh frees it.
  void set_mesh_data(FEMesh& mesh, std::any data) const {
    mesh.set_property_data(*this, std::move(data));
  }
  /// Null if there is none of that type.
  template <class Data>
  const Data* get_mesh_data(const FEMesh& mesh) const {
    return std::any_cast<Data>(mesh.get_property_data(*this));
  }

  /// Finds the properties that this one depends on, once the material has registered them all.
  virtual void cross_reference(Material&) {}
  /// Computes what stays the same throughout an assembly on that mesh.
  virtual void precompute(FEMesh&) {}
  /// Whether its coefficients are the same everywhere.
  virtual bool constant_in_space() const = 0;
  /// Whether its operations call into Python. Its material's elements are then assembled on the
  /// calling thread. It must not change while the property lives.
  virtual bool calls_python() const { return false; }

  /// These bracket an element's integration points, if the property is active.
  virtual void begin_element(const SubProblemBase&, const Element&) {}
  virtual void end_element(const SubProblemBase&, const Element&) {}
  /// Called for each element after a solve, active or not.
  virtual void post_process(SubProblemBase&, const Element&) const {}
  /// Adds its share of the output to the value.
  virtual void output(const ElementEvaluator&, const PropertyOutput&, OutputVal&) const {}

  // Whether its terms in the stiffness, damping and mass matrices are symmetric.
  virtual bool is_symmetric_K(const SubProblemBase&) const { return true; }
  virtual bool is_symmetric_C(const SubProblemBase&) const { return true; }
  virtual bool is_symmetric_M(const SubProblemBase&) const { return true; }

protected:
  /// The registration gives the class name, subclass.__name__, and the modulename. Python's error
  /// is relayed unless both are strings.
  Property(PyRef registration, std::string name);

private:
  std::string name_, classname_, modulename_;
  std::vector<const Field*> requiredFields_;
  PyRef registration_;
};

/// Writes Property(name).
std::ostream& operator<<(std::ostream& os, const Property& property);

/// Adds nothing to any system, and only serves other properties or the display.
class AuxiliaryProperty : public Property {
public:
  bool constant_in_space() const override { return true; }

protected:
  using Property::Property;
};

/// The default derivatives of its subclasses are central differences over the fields that are
/// active in the mesh's current subproblem; without one they throw ErrProgrammingError. They
/// perturb the mesh's values and put them back, so no other thread may read the mesh meanwhile.
class PhysicalProperty : public Property {
public:
  /// The polynomial degree that its terms add to the equation's own.
  virtual int integration_order(const SubProblemBase&, const Element&) const = 0;

protected:
  using Property::Property;

  /// If false, the default derivatives write their zeros without differencing.
  virtual bool depends_on_fields() const { return true; }
};

/// Adds to a flux. Override flux_matrix, static_flux_value or both: the default of each is made
/// from the other. With neither, there is only the offset.
class FluxProperty : public PhysicalProperty {
public:
  /// The matrix, the offset, and the value if the solver needs the residual.
  void make_flux_contributions(const ElementEvaluator& at, const Flux& flux, double time,
                               const CNonlinearSolver& solver, SmallSystem& system) const;

  /// Adds to the stiffness block the flux's derivatives by the degrees of freedom of these nodes.
  virtual void flux_matrix(const ElementEvaluator& at, NodeRange nodes, const Flux& flux,
                           double time, SmallSystem& system) const;
  /// Adds to the offset vector the part of the flux that depends on no field.
  virtual void flux_offset(const ElementEvaluator&, const Flux&, double /*time*/,
                           SmallSystem&) const {}
  /// Adds the flux to the flux vector. By default: the matrix times the values, plus the offset.
  virtual void static_flux_value(const ElementEvaluator& at, const Flux& flux, double time,
                                 SmallSystem& system) const;
  /// The same, for outputs.
  virtual void flux_value(const ElementEvaluator& at, const Flux& flux, double time,
                          SmallSystem& system) const {
    static_flux_value(at, flux, time, system);
  }

  /// These bracket its work at one point.
  virtual void begin_point(const ElementEvaluator&, const Flux&) {}
  virtual void end_point(const ElementEvaluator&, const Flux&) {}

protected:
  using PhysicalProperty::PhysicalProperty;
};

/// Adds to an equation directly: forces and sources, damping and mass.
class EqnProperty : public PhysicalProperty {
public:
  /// Both time derivatives' matrices, the force's if the solver needs the Jacobian, and the force.
  void make_equation_contributions(const ElementEvaluator& at, const Equation& equation,
                                   double time, const CNonlinearSolver& solver,
                                   SmallSystem& system) const;

  /// Adds to the force vector.
  virtual void force_value(const ElementEvaluator&, const Equation&, double /*time*/,
                           SmallSystem&) const {}
  // These add the columns of those nodes to the force_deriv, damping and mass blocks.
  virtual void force_deriv_matrix(const ElementEvaluator& at, NodeRange nodes,
                                  const Equation& equation, double time, SmallSystem& system) const;
  virtual void first_time_deriv_matrix(const ElementEvaluator&, NodeRange, const Equation&,
                                       double /*time*/, SmallSystem&) const {}
  virtual void second_time_deriv_matrix(const ElementEvaluator&, NodeRange, const Equation&,
                                        double /*time*/, SmallSystem&) const {}

protected:
  using PhysicalProperty::PhysicalProperty;

  /// The matrices of make_equation_contributions.
  virtual void add_matrices(const ElementEvaluator& at, NodeRange nodes, const Equation& equation,
                            double time, bool needsJacobian, SmallSystem& system) const;
};

enum class InSpace { constant, varying };

/// What most of the catalogue answers: terms of the shape functions' own degree, with coefficients
/// that are the same everywhere or that vary.
template <class Base, InSpace coefficients = InSpace::constant>
class ElementDegree : public Base {
public:
  bool constant_in_space() const override { return coefficients == InSpace::constant; }
  int integration_order(const SubProblemBase&, const Element& element) const override {
    return element.shapefun_degree();
  }

protected:
  using Base::Base;
};

/// Makes a property's Python face the object that it was given, in place of a new shadow.
template <class Base>
class PythonNative : public Base {
public:
  template <class... Parameters>
  PythonNative(PyRef registration, PyRef object, Parameters&&... parameters)
      : Base(std::move(registration), std::forward<Parameters>(parameters)...),
        object_(std::move(object)) {}

  PyRef pythonObject(Lending = Lending::lent) const override { return object_; }

private:
  PyRef object_;
};

}  // namespace zem
