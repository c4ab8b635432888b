// Master elements: the reference element of each element type.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "common/python/pythonexportable.h"
#include "common/runtime/zemerror.h"
#include "engine/elements/elementshape.h"
#include "engine/elements/jacobian.h"
#include "engine/elements/shapefunction.h"

namespace zem {

/// Lowers the order of every Gauss table that is chosen. Set it only between computations.
extern int integration_reduction;

/// All that defines a master element; its nodes and their roles follow from the two families.
struct MasterElementType {
  std::string_view name;
  const ShapeFamily& mapping;  ///< interpolates positions
  const ShapeFamily& field;    ///< interpolates fields
  int cellType;                ///< VTK's number for the cell that draws it
  std::span<const Coord3D> superconvergentPoints;
  std::string_view description;
};

/// A node of a master element.
class ProtoNode {
public:
  const MasterCoord& mastercoord() const { return position_; }
  int index() const { return index_; }
  bool mapping() const { return mapping_; }
  bool func() const { return func_; }
  bool corner() const { return corner_; }

  /// The numbers of the edges and faces that it lies on, in ascending order.
  std::span<const int> edges() const { return edges_; }
  std::span<const int> faces() const { return faces_; }
  int nedges() const { return std::ssize(edges_); }
  int getedge(int i) const { return edges_[checkedIndex(i, edges_.size())]; }

private:
  friend class MasterElement;
  ProtoNode(const MasterElementType& type, int index, const Coord3D& position);

  MasterCoord position_;
  int index_;
  bool mapping_, func_, corner_;
  std::vector<int> edges_, faces_;
};

std::ostream& operator<<(std::ostream& os, const ProtoNode& node);

/// It never changes, and keeps nothing of any real element, so threads may share it.
class MasterElement final : public PythonExportable<MasterElement> {
public:
  /// catalogue.h has the elements that are in use.
  explicit MasterElement(const MasterElementType& type);
  MasterElement(const MasterElement&) = delete;
  MasterElement& operator=(const MasterElement&) = delete;

  std::string_view name() const { return type_.name; }
  std::string_view description() const { return type_.description; }
  int getCellType() const { return type_.cellType; }

  const ElementShape& shape() const { return shape_; }
  int dimension() const { return shape_.dimension(); }
  int nedges() const { return shape_.nedges(); }
  int nfaces() const { return shape_.nfaces(); }
  MasterCoord center() const { return shape_.center(); }

  // Nodes

  std::span<const ProtoNode> protonodes() const { return protonodes_; }
  const ProtoNode& protonode(int i) const { return protonodes_[checkedIndex(i, nnodes())]; }

  /// The indices of the proto nodes in each role, in ascending order. Function n of mapfunction()
  /// belongs to mapnodes()[n], function n of shapefunction() to funcnodes()[n].
  std::span<const int> mapnodes() const { return mapnodes_; }
  std::span<const int> funcnodes() const { return funcnodes_; }
  std::span<const int> cornernodes() const { return cornernodes_; }

  int nnodes() const { return std::ssize(protonodes_); }
  int nmapnodes() const { return std::ssize(mapnodes_); }
  int nfuncnodes() const { return std::ssize(funcnodes_); }
  int ncorners() const { return std::ssize(cornernodes_); }
  /// Exterior nodes lie on an edge or a face.
  int nexteriorfuncnodes() const { return std::ssize(exteriorfuncnodes_); }
  int ninteriorfuncnodes() const { return nfuncnodes() - nexteriorfuncnodes(); }
  /// The mapping nodes that are no function nodes, inside an edge, a face or the element.
  int nedgemapnodes_only() const;
  int nfacemapnodes_only() const;
  int ninteriormapnodes_only() const;

  /// For a tetrahedron: the function nodes along the edge between two corners, and around the face
  /// of three, in the order of the corners. Throws ErrProgrammingError if there is no such thing.
  std::vector<int> getIntermediateEdgeNodes(std::span<const int> corners) const;
  std::vector<int> getIntermediateFaceNodes(std::span<const int> corners) const;

  /// The points where the gradient of a field is most accurate.
  int nSCpoints() const { return std::ssize(type_.superconvergentPoints); }
  MasterCoord getSCpoint(int i) const {
    return MasterCoord(type_.superconvergentPoints[checkedIndex(i, nSCpoints())]);
  }

  // Interpolation

  const ShapeFunction& mapfunction() const { return mapfunction_; }
  const ShapeFunction& shapefunction() const { return shapefunction_; }
  int map_order() const { return mapfunction_.degree(); }
  int fun_order() const { return shapefunction_.degree(); }

  // The map to a real element, which is given by `mapNodes`: the lab position of each of
  // mapnodes().

  /// Whether the Jacobian is the same all over an element.
  bool affine() const { return mapfunction_.deriv_degree() == 0; }
  Jacobian jacobian(std::span<const Coord3D> mapNodes, const MasterCoord& point) const {
    return {dimension(), mapNodes, mapfunction_.evaluate(point).masterderivs()};
  }
  Jacobian jacobian(std::span<const Coord3D> mapNodes, const MasterGaussPoint& point) const {
    return {dimension(), mapNodes, mapfunction_.masterderivs(point)};
  }
  Coord3D from_master(std::span<const Coord3D> mapNodes, const MasterCoord& point) const;
  /// By Newton's method, to within 1e-5 lab units; if that fails, the last iterate, without an
  /// error. A point off a line or a surface is projected onto it.
  MasterCoord to_master(std::span<const Coord3D> mapNodes, const Coord3D& point) const;

  // Integration

  /// The table for polynomials of that degree, less integration_reduction.
  const GaussPtTable& gausspointtable(int order) const;
  /// Table number `order` less integration_reduction, or the nearest that exists. Throws
  /// ErrResourceShortage if `order` itself is beyond the last.
  const GaussPtTable& gptable(int order) const;
  std::span<const GaussPtTable> gptable_vec() const { return shape_.gaussTables(); }
  int ngauss_sets() const { return std::ssize(gptable_vec()); }
  int ngauss(int order) const { return gptable(order).size(); }

  /// Lists the nodes and their roles on the debug stream.
  void dumpDetails() const;

  std::string_view classname() const override { return shape_.masterClassname(); }
  std::string_view modulename() const override { return "radare.SWIG.engine.masterelement"; }

private:
  std::vector<int> funcnodesAlong(std::span<const int> corners, int nsides) const;

  MasterElementType type_;
  const ElementShape& shape_;
  ShapeFunction mapfunction_, shapefunction_;
  std::vector<ProtoNode> protonodes_;
  std::vector<int> mapnodes_, funcnodes_, cornernodes_, exteriorfuncnodes_;
};

/// Writes the name.
std::ostream& operator<<(std::ostream& os, const MasterElement& element);

}  // namespace zem
