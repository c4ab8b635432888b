// Cursors by which Python walks the nodes or elements of a mesh, or of a part of one. Library code
// loops over ranges instead.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "common/runtime/zemerror.h"

namespace zem {

class Element;
class FuncNode;
class Node;

/// A copy goes on by itself from the same place.
template <class T>
class MeshIterator {
public:
  /// A call from Python takes the hold of its mesh's microstructure, which its pointer string
  /// carries from the call that handed it out: it reads the mesh at each step.
  static constexpr bool heldThroughOwner = true;
  static constexpr bool changesOnlyItself = true;

  /// Over item(0) to item(size() - 1). Both are asked anew at each step, so the list may grow.
  MeshIterator(std::function<int()> size, std::function<T*(int)> item)
      : size_(std::move(size)), item_(std::move(item)) {}
  /// Over a list that it shares.
  explicit MeshIterator(std::shared_ptr<const std::vector<T*>> items)
      : MeshIterator([items] { return static_cast<int>(items->size()); },
                     [items](int i) { return (*items)[i]; }) {}

  int size() const { return size_(); }
  /// How many it has passed.
  int count() const { return position_; }
  bool begin() const { return position_ == 0; }
  bool end() const { return position_ >= size(); }
  /// Does nothing at the end.
  void operator++() { position_ += !end(); }
  /// Throws ErrBadIndex at the end.
  T& operator*() const { return *item_(checkedIndex(position_, size())); }

private:
  std::function<int()> size_;
  std::function<T*(int)> item_;
  int position_ = 0;
};

struct NodeIterator : MeshIterator<Node> {
  using MeshIterator::MeshIterator;
};

struct FuncNodeIterator : MeshIterator<FuncNode> {
  using MeshIterator::MeshIterator;
};

struct ElementIterator : MeshIterator<Element> {
  using MeshIterator::MeshIterator;
};

}  // namespace zem
