// The geometry of an element: a master element, placed in the lab by the positions of its nodes.
#pragma once

#include <iosfwd>
#include <span>
#include <string>
#include <vector>

#include <boost/container/static_vector.hpp>

#include "common/runtime/weakref.h"
#include "engine/elements/masterelement.h"
#include "engine/mesh/gausspoint.h"
#include "engine/tensors/outputval.h"

namespace zem {

/// One value for each of some nodes of an element.
template <class T>
using PerElementNode = boost::container::static_vector<T, maxElementNodes>;

/// Nothing is cached, so threads may share an element, and each call below starts from the nodes'
/// positions. For many questions about one point, use an ElementEvaluator.
class ElementBase : public PythonExportable<ElementBase>, public WeakTarget {
public:
  ElementBase(const ElementBase&) = delete;
  ElementBase& operator=(const ElementBase&) = delete;

  /// A call from Python takes the hold of its mesh's microstructure, which its pointer string
  /// carries from the call that handed it out.
  static constexpr bool heldThroughOwner = true;

  const MasterElement& masterelement() const { return master_; }
  int dimension() const { return master_.dimension(); }
  int nedges() const { return master_.nedges(); }
  int nnodes() const { return master_.nnodes(); }
  int nmapnodes() const { return master_.nmapnodes(); }
  int nfuncnodes() const { return master_.nfuncnodes(); }
  int ncorners() const { return master_.ncorners(); }
  int shapefun_degree() const { return master_.shapefunction().degree(); }
  int dshapefun_degree() const { return master_.shapefunction().deriv_degree(); }
  int mapfun_degree() const { return master_.mapfunction().degree(); }
  int getCellType() const { return master_.getCellType(); }
  MasterCoord center() const { return master_.center(); }

  /// Of the node at proto node i. Not checked.
  virtual Coord3D position(int i) const = 0;
  PerElementNode<Coord3D> mapNodePositions() const;

  Coord3D from_master(const MasterPosition& point) const;
  /// See MasterElement::to_master.
  MasterCoord to_master(const Coord3D& point) const;

  Jacobian jacobian(const MasterPosition& point) const;
  double det_jacobian(const MasterPosition& point) const { return jacobian(point).determinant(); }
  /// The determinant times the inverse, whose entry (k, i) is dξ_k/dx_i.
  Matrix3 Jdmasterdx(const MasterPosition& point) const;
  /// The derivative along lab direction j of function n of one of the master element's families. On
  /// a line or a surface, that of the gradient within it. A bad index throws ErrBadIndex.
  double realderiv(const ShapeFunction& functions, int n, int j, const MasterPosition& point) const;

  /// The points that integrate polynomials of that degree; a negative one counts as 0.
  GaussPoints integrator(int order) const;
  std::vector<GaussPoint> integration_points(int order) const;
  /// Length, area or volume, by the rule of order 0.
  double span() const;

  virtual std::string repr() const = 0;
  std::string_view modulename() const override { return "radare.SWIG.engine.element"; }

protected:
  /// Throws ErrProgrammingError unless the master element has that many nodes.
  ElementBase(const MasterElement& master, std::size_t nodeCount);

private:
  const MasterElement& master_;
};

/// Writes D2_2 nnodes=2: (0, 0, 0) (1, 0, 0).
std::ostream& operator<<(std::ostream& os, const ElementBase& element);

/// An element that has only positions, and belongs to no mesh.
class ElementLite final : public ElementBase {
public:
  ElementLite(const MasterElement& master, std::span<const Coord3D> positions)
      : ElementBase(master, positions.size()), positions_(positions.begin(), positions.end()) {}

  Coord3D position(int i) const override { return positions_[i]; }
  std::string repr() const override;
  std::string_view classname() const override { return "ElementLite"; }

private:
  PerElementNode<Coord3D> positions_;
};

/// The unit normal of a surface: along the cross product of its two master directions.
Coord3D findNormal(const ElementBase& element, const MasterPosition& point);
std::vector<OutputValue> findNormals(const ElementBase& element,
                                     std::span<const MasterCoord> points);

}  // namespace zem
