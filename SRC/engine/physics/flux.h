// Fluxes: what properties compute from the fields, such as heat flux and stress.
#pragma once

#include <array>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <boost/container/static_vector.hpp>

#include "common/python/pythonexportable.h"
#include "engine/physics/fluxnormal.h"
#include "engine/physics/quantity.h"
#include "engine/physics/smallsystem.h"
#include "engine/tensors/outputval.h"

namespace zem {

class CSubProblem;
class Element;
class ElementEvaluator;
class Equation;
class LinearizedSystem;
class SubProblemBase;

class Flux : public Quantity<Flux>, public PythonExportable<Flux> {
public:
  /// The oldest flux of that name. Throws ErrProgrammingError if there is none.
  static Flux& getFlux(std::string_view name) { return named(name, "Flux"); }

  Components components() const { return kind_.components; }
  Components divergence_components() const { return kind_.divergence; }
  int divergence_dim() const { return kind_.divergence.size; }
  /// The components whose derivatives along x, y and z add up to component i of the divergence. A
  /// vector flux ignores i.
  std::array<int, 3> contraction_map(int i) const {
    return divergence_dim() == 1 ? std::array{0, 1, 2}
                                 : std::array{voigt(i, 0), voigt(i, 1), voigt(i, 2)};
  }
  /// The components that have a z part.
  std::span<const int> outofplane_map() const { return kind_.outOfPlane; }

  /// Those that are built on this flux, the oldest first.
  const std::vector<const Equation*>& equations() const { return equations_; }
  /// The largest integration_order of those that are active in the subproblem, 0 if none is.
  int eqn_integration_order(const SubProblemBase& subproblem, const Element& element) const;

  /// Zeros, a row for each component and a column for each of the element's degrees of freedom.
  SmallSystem initializeSystem(const Element& element) const;

  /// All zero.
  OutputValue newOutputValue() const { return OutputValue(components()); }
  using Values = boost::container::static_vector<double, 6>;
  /// What the element's material says at that point and the mesh's current time; zeros without a
  /// material. Throws ErrBadMaterial unless that is self-consistent.
  Values evaluate(const ElementEvaluator& at) const;
  OutputValue output(const ElementEvaluator& at) const;
  /// The flux with these ndof() values, times a normal: a scalar, or for a tensor a vector.
  OutputValue contract(std::span<const double> values, const Coord3D& normal) const;

  /// Asks a Neumann condition's callable(argument, x, y, z, time, nx, ny, nz), under the
  /// interpreter lock. Relays its exception, and throws ErrSetupError unless it returns a tuple of
  /// divergence_dim() items. An item that is no number raises Python's TypeError.
  FluxNormal BCCallback(const Coord3D& position, double time, const Coord3D& normal,
                        PyObject* callable, PyObject* argument) const;
  /// Hands that answer to each of its equations that is active in the subproblem.
  void boundary_integral(const CSubProblem& subproblem, LinearizedSystem& system,
                         const ElementEvaluator& at, const FluxNormal& value) const;

  IndexP componenttype() const { return IndexP(FieldIndex(components())); }
  IndexP getIndex(std::string_view name) const { return indexNamed(components(), name); }
  /// In three dimensions every planarity asks for all components.
  IteratorP iterator(Planarity) const { return iterator_all(); }
  IteratorP iterator_all() const { return iteratorOver(components()); }

  IndexP divergence_componenttype() const { return IndexP(FieldIndex(kind_.divergence)); }
  IndexP divergence_getIndex(std::string_view name) const;
  IteratorP divergence_iterator() const { return iteratorOver(kind_.divergence); }

  /// The integer() of these is a position in outofplane_map().
  IndexP getOutOfPlaneIndex(std::string_view name) const;
  IteratorP out_of_plane_iterator() const;

  std::string_view classname() const override { return kind_.classname; }
  std::string_view modulename() const override { return "radare.SWIG.engine.flux"; }

protected:
  struct Kind {
    std::string_view classname;
    Components components, divergence;
    std::vector<int> outOfPlane;
  };
  Flux(std::string name, Kind kind);

private:
  friend class FluxEquation;

  Kind kind_;
  std::vector<const Equation*> equations_;
};

/// Writes Flux(name).
std::ostream& operator<<(std::ostream& os, const Flux& flux);

class VectorFlux final : public Flux {
public:
  explicit VectorFlux(std::string name);
};

class SymmetricTensorFlux final : public Flux {
public:
  explicit SymmetricTensorFlux(std::string name);
};

}  // namespace zem
