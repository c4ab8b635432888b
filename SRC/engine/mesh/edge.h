// Straight segments in the master space of an element, and integration along them.
#pragma once

#include <iosfwd>
#include <span>
#include <vector>

#include "engine/mesh/elementnodeiterator.h"

namespace zem {

/// A fraction runs from 0 at the start to 1 at the end. Once its element is freed, as with its
/// mesh, what needs the element throws ErrProgrammingError.
class Edge {
public:
  Edge(const Element& element, const MasterCoord& start, const MasterCoord& end)
      : start_(start), end_(end), element_(&element) {}
  Edge(const Element& element, const FuncNode& start, const FuncNode& end)
      : Edge(element, element.to_master(start.position()), element.to_master(end.position())) {}
  virtual ~Edge() = default;

  /// Null for a BoundaryEdge that was made without one, and once the element is freed.
  const Element* findElement() const { return element_.get(); }
  /// Throws ErrProgrammingError in those cases.
  const Element& element() const;
  int order() const { return element().mapfun_degree(); }

  MasterCoord startpt() const { return start_; }
  MasterCoord endpt() const { return end_; }
  MasterCoord direction() const { return end_ - start_; }
  MasterCoord pointAt(double fraction) const { return start_ + fraction * direction(); }
  double master_length() const { return norm(direction().components()); }
  /// Of the chord.
  double lab_length() const;

  std::vector<Coord3D> position_(std::span<const double> fractions) const;
  std::vector<OutputValue> outputFields(const FEMesh& mesh, const Field& field,
                                        std::span<const double> fractions) const;

protected:
  explicit Edge(const Element* element) : element_(element) {}

  MasterCoord start_, end_;

private:
  WeakRef<const Element> element_;
};

/// An integration point along an edge.
class EdgeGaussPoint final : public Position, public MasterPosition {
public:
  /// From a point of a rule on the master interval.
  EdgeGaussPoint(const Edge& edge, const GaussPoint1& point);

  /// Those of a rule add up to the edge's length in the lab.
  double weight() const { return weight_; }
  Coord3D position() const override { return position_; }
  MasterCoord mastercoord() const override { return mastercoord_; }
  /// Writes EdgeGaussPoint(0.5, 0, 0).
  void print(std::ostream& os) const override;

private:
  MasterCoord mastercoord_;
  Coord3D position_;
  double weight_;
};

/// An edge of an element, with the function nodes along it.
class BoundaryEdge final : public Edge {
public:
  /// It is complete once it has been given `size` nodes.
  BoundaryEdge(const Element* element, int size) : Edge(element), size_(checkedSize(size)) {}

  /// In their order along the edge, from end to end.
  void add_node(const ElementFuncNodeIterator& node);
  /// Each stands on one of the nodes. Throws ErrProgrammingError unless the edge is complete.
  std::span<const ElementFuncNodeIterator> nodes() const;
  /// How far along the edge one of those lies.
  double fraction(const ElementFuncNodeIterator& node) const;
  /// These throw ErrBadIndex if it has no nodes.
  FuncNode& startnode() const { return nodes_[checkedIndex(0, nodes_.size())].funcnode(); }
  FuncNode& endnode() const;
  /// Whether it runs from a to b.
  bool edge_match(const FuncNode& a, const FuncNode& b) const {
    return nodes_.size() >= 2 && startnode() == a && endnode() == b;
  }

  /// The rule of that many points, but at least one. Throws ErrBadIndex beyond six.
  std::vector<EdgeGaussPoint> integrator(int order) const;

private:
  std::size_t size_;
  std::vector<ElementFuncNodeIterator> nodes_;
};

}  // namespace zem
