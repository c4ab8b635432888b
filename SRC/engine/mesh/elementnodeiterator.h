// Cursors on the nodes that play one role in an element, for Python and for properties written in
// it. Library code loops over Element::nodes() and funcnodes(), or uses an ElementEvaluator.
#pragma once

#include <concepts>
#include <iosfwd>
#include <span>
#include <string_view>

#include "engine/mesh/element.h"

namespace zem {

/// Goes once round a list of nodes, from wherever it was started. The element must outlive it, but
/// Python is refused one that has outlived its element.
class ElementNodePositionIterator : public WeakTarget {
public:
  /// A call from Python takes the hold of its element's mesh's microstructure, which its pointer
  /// string carries from the call that handed it out.
  static constexpr bool heldThroughOwner = true;
  static constexpr bool changesOnlyItself = true;

  /// Over all nodes.
  explicit ElementNodePositionIterator(const ElementBase& element)
      : ElementNodePositionIterator(element, Role::all) {}
  ElementNodePositionIterator(const ElementNodePositionIterator&) = default;
  /// Throws ErrProgrammingError if the other is on another element.
  ElementNodePositionIterator& operator=(const ElementNodePositionIterator& other);
  virtual ~ElementNodePositionIterator() = default;

  /// Wraps round the list.
  void operator+=(int steps);
  /// Whether it has moved, and is back at its start.
  bool end() const { return !fresh_ && index_ == start_; }
  /// Begins a new round here.
  void set_start();

  /// Its place in its list, which is also the number of its shape function.
  int index() const { return index_; }
  /// Its place among all the element's nodes.
  int mlistindex() const { return role_ == Role::all ? index_ : list()[index_]; }
  const ProtoNode& protonode() const { return element_->masterelement().protonode(mlistindex()); }
  /// What a copy that Python is handed depends on.
  const ElementBase* owner() const { return element_; }
  const MasterCoord& mastercoord() const { return protonode().mastercoord(); }
  /// Whether it lies on no edge.
  bool interior() const { return protonode().nedges() == 0; }
  Coord3D position() const { return element_->position(mlistindex()); }

  /// Writes the class name, index() and mlistindex(): ElementMapNodePositionIterator(1(2)).
  virtual void print(std::ostream& os) const;

protected:
  enum class Role { all, map, func, corner };

  ElementNodePositionIterator(const ElementBase& element, Role role)
      : element_(&element), role_(role) {}

  const ElementBase& element() const { return *element_; }
  Role role() const { return role_; }
  int start() const { return start_; }
  /// The other iterator, beginning its round at this node.
  template <class Iterator>
  Iterator startedHere(Iterator other) const {
    static_cast<ElementNodePositionIterator&>(other).startAtNode(mlistindex());
    return other;
  }
  /// All that print() writes before the node.
  void printPlace(std::ostream& os, std::string_view suffix) const;

  // For the map and function roles: this node's shape function, and its derivative along a lab or a
  // master direction. A bad direction throws ErrBadIndex.
  double shapefunction(const MasterPosition& point) const;
  double dshapefunction(int direction, const MasterPosition& point) const;
  double masterderiv(int direction, const MasterPosition& point) const;

private:
  void startAtNode(int node);
  std::span<const int> list() const;
  int size() const { return role_ == Role::all ? element_->nnodes() : std::ssize(list()); }
  const ShapeFunction& functions() const;

  const ElementBase* element_;
  Role role_;
  int index_ = 0, start_ = 0;
  bool fresh_ = true;
};

std::ostream& operator<<(std::ostream& os, const ElementNodePositionIterator& iterator);

template <std::derived_from<ElementNodePositionIterator> Iterator>
Iterator operator+(Iterator iterator, int steps) {
  iterator += steps;
  return iterator;
}

/// Makes the shape functions of an iterator public.
template <class Base>
class WithShapeFunctions : public Base {
public:
  using Base::dshapefunction;
  using Base::masterderiv;
  using Base::shapefunction;

protected:
  using Base::Base;
};

// Iterators that need only positions, and so serve an ElementLite too

class ElementMapNodePositionIterator : public WithShapeFunctions<ElementNodePositionIterator> {
public:
  explicit ElementMapNodePositionIterator(const ElementBase& element)
      : WithShapeFunctions(element, Role::map) {}
};

class ElementFuncNodePositionIterator : public WithShapeFunctions<ElementNodePositionIterator> {
public:
  explicit ElementFuncNodePositionIterator(const ElementBase& element)
      : WithShapeFunctions(element, Role::func) {}
};

class ElementCornerNodePositionIterator : public ElementNodePositionIterator {
public:
  explicit ElementCornerNodePositionIterator(const ElementBase& element)
      : ElementNodePositionIterator(element, Role::corner) {}

  /// These begin their round at this corner.
  ElementFuncNodePositionIterator funcnode_iterator() const {
    return startedHere(ElementFuncNodePositionIterator(element()));
  }
  ElementMapNodePositionIterator mapnode_iterator() const {
    return startedHere(ElementMapNodePositionIterator(element()));
  }
};

// Iterators that know their nodes

class ElementNodeIterator : public ElementNodePositionIterator {
public:
  explicit ElementNodeIterator(const Element& element) : ElementNodeIterator(element, Role::all) {}

  const Element& element() const {
    return static_cast<const Element&>(ElementNodePositionIterator::element());
  }
  Node& node() const { return *element().nodes()[mlistindex()]; }
  /// Also writes the node, and a corner's master coordinate.
  void print(std::ostream& os) const override;

protected:
  ElementNodeIterator(const Element& element, Role role)
      : ElementNodePositionIterator(element, role) {}
};

class ElementShapeFuncIterator : public WithShapeFunctions<ElementNodeIterator> {
protected:
  ElementShapeFuncIterator(const Element& element, Role role) : WithShapeFunctions(element, role) {}
};

class ElementMapNodeIterator : public ElementShapeFuncIterator {
public:
  explicit ElementMapNodeIterator(const Element& element)
      : ElementShapeFuncIterator(element, Role::map) {}
};

/// ElementFuncNodeIterator(element) + n stands on element.funcnode(n).
class ElementFuncNodeIterator : public ElementShapeFuncIterator {
public:
  explicit ElementFuncNodeIterator(const Element& element)
      : ElementShapeFuncIterator(element, Role::func) {}

  FuncNode& funcnode() const { return element().funcnode(index()); }
  bool hasField(const Field& field) const { return funcnode().hasField(field); }
  bool hasEquation(const Equation& equation) const { return funcnode().hasEquation(equation); }
  /// The component's place among the degrees of freedom of the nodes from the start of the round
  /// on: its local number, if that was node 0.
  int localindex(const Field& field, int component) const;
};

class ElementCornerNodeIterator : public ElementNodeIterator {
public:
  explicit ElementCornerNodeIterator(const Element& element)
      : ElementNodeIterator(element, Role::corner) {}

  FuncNode* funcnode() const { return node().asFuncNode(); }
  /// These begin their round at this corner.
  ElementFuncNodeIterator funcnode_iterator() const {
    return startedHere(ElementFuncNodeIterator(element()));
  }
  ElementMapNodeIterator mapnode_iterator() const {
    return startedHere(ElementMapNodeIterator(element()));
  }
};

}  // namespace zem
