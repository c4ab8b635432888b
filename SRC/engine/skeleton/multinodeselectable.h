// What segments, faces and elements make of their list of nodes.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include <boost/container/flat_set.hpp>
#include <boost/container/static_vector.hpp>

#include "common/values/geometry.h"
#include "engine/skeleton/multinodekey.h"

namespace zem {

template <std::size_t N>
using NodeArray = std::array<CSkeletonNode*, N>;

/// One value for each node of a segment, face or element.
template <class T>
using PerNode = boost::container::static_vector<T, 4>;

class CSkeletonMultiNodeSelectable : public CSkeletonSelectable {
public:
  NodeSpan getNodes() const { return {nodes_.data(), nnodes_}; }
  int nnodes() const { return nnodes_; }
  /// Not checked.
  CSkeletonNode& node(int i) const { return *nodes_[i]; }
  CSkeletonMultiNodeKey key() const { return CSkeletonMultiNodeKey(getNodes()); }

  bool hasNode(const CSkeletonNode& node) const {
    return std::ranges::find(nodes_, &node) != nodes_.end();
  }
  /// The node's place in getNodes(), or -1.
  int getNodeIndexIntoList(const CSkeletonNode& node) const;
  /// 1 if b follows a in the cycle of nodes, else -1 if it comes just before, else 0.
  int getNodeOrder(const CSkeletonNode& a, const CSkeletonNode& b) const;
  /// The nodes' indices in their skeleton.
  PerNode<int> getNodeIndices() const;
  /// The same, in ascending order.
  boost::container::flat_set<int, std::less<>, PerNode<int>> getNodesIndexSet() const;
  /// The last child of each node, or null for one that has none.
  PerNode<CSkeletonNode*> get_node_children() const;

  CRectangularPrism boundingBox() const;
  /// Writes [7 (0, 0, 0), 9 (1, 0, 0)]: each node's uid and position.
  void printNodes(std::ostream& os) const;

  Coord3D center() const override;
  bool active(const CSkeletonBase& skeleton) const override;
  vtkSmartPointer<vtkIdList> getPointIds() const override;
  vtkSmartPointer<vtkCell> getVtkCell() const override;

protected:
  template <std::size_t N>
  explicit CSkeletonMultiNodeSelectable(const NodeArray<N>& nodes) : nnodes_(N) {
    std::ranges::copy(nodes, nodes_.begin());
  }

private:
  std::uint8_t nnodes_;
  NodeArray<4> nodes_{};
};

/// A segment or a face, which is defunct while no element uses it. Its nodes are in uid order.
class CSkeletonElementPart : public CSkeletonMultiNodeSelectable {
public:
  void increment_nelements() { setCount(nElements_ + 1); }
  void decrement_nelements() { setCount(nElements_ - 1); }

  int nElements() const override { return nElements_; }
  /// Searches the elements of the first node.
  ElementList getElements() const override;
  /// Throws ErrBadIndex unless 0 <= i < nElements().
  CSkeletonElement& getElement(int i) const;

protected:
  template <std::size_t N>
  explicit CSkeletonElementPart(const NodeArray<N>& nodes) : CSkeletonMultiNodeSelectable(nodes) {
    setDefunct();
  }

private:
  void setCount(int count) {
    nElements_ = count;
    setDefunct(count == 0);
  }

  int nElements_ = 0;
};

}  // namespace zem
