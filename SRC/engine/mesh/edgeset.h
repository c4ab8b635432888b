// Lines and surfaces that are made of a mesh's interface elements.
#pragma once

#include <iosfwd>
#include <memory>
#include <span>
#include <vector>

#include "engine/mesh/femesh.h"

namespace zem {

class SubDimensionalIterator;

/// Elements in the order they were added. It owns neither them nor their mesh, and refuses to be
/// read once any of them has been freed. A call from Python on it takes the hold of its mesh's
/// microstructure, which it keeps from its making.
class SubDimensionalSet : public WeakTarget {
public:
  struct Part {
    Element* element;
    bool reversed;
  };

  virtual ~SubDimensionalSet() = default;

  /// Throws ErrProgrammingError if there is none, or it has been freed.
  FEMesh& mesh() const { return mesh_.require("set's mesh"); }
  /// That of the mesh that it was made for; null for none.
  HoldRef microstructureHold() const { return hold_; }
  void add(Element& element, bool reversed);
  int size() const { return static_cast<int>(parts_.size()); }
  /// Throws ErrProgrammingError if the mesh or an element has been freed.
  std::span<const Part> parts() const;
  /// The same for one of them alone. Throws ErrBadIndex past the end.
  const Part& part(int index) const;
  /// At the first element.
  virtual std::unique_ptr<SubDimensionalIterator> iterator() const = 0;

protected:
  /// The mesh may be null.
  explicit SubDimensionalSet(FEMesh* mesh)
      : mesh_(mesh),
        hold_(mesh ? mesh->microstructureHold() : nullptr),
        hadMesh_(mesh != nullptr) {}

private:
  WeakRef<FEMesh> mesh_;
  HoldRef hold_;
  bool hadMesh_;
  std::vector<Part> parts_;
  std::vector<Liveness> partsAlive_;  // of each element of parts_
};

/// A place in a set, which sees elements added meanwhile. It throws ErrProgrammingError once its
/// set is freed, and ErrBadIndex where it would read at its end.
class SubDimensionalIterator {
public:
  explicit SubDimensionalIterator(const SubDimensionalSet& set)
      : set_(&set), hold_(set.microstructureHold()) {}
  virtual ~SubDimensionalIterator() = default;

  /// Its set's, which a call from Python on it takes: a step reads the set, and changes only the
  /// iterator.
  HoldRef microstructureHold() const { return hold_; }
  static constexpr bool changesOnlyItself = true;

  void increment() { ++index_; }
  bool end() const { return index_ >= set().size(); }
  int index() const { return index_; }
  bool reversed() const { return current().reversed; }
  Element* part() const { return current().element; }

protected:
  const SubDimensionalSet& set() const { return set_.require("iterator's set"); }

private:
  SubDimensionalSet::Part current() const;

  WeakRef<const SubDimensionalSet> set_;
  HoldRef hold_;
  int index_ = 0;
};

/// A node of an EdgeSet, and how far along the set it lies.
struct EdgeNodeDistance {
  WeakRef<FuncNode> node;  ///< null once the mesh is freed
  int index;               ///< in its list
  double distance;
  double fraction;  ///< of the set's length
};

/// A chain of line elements.
class EdgeSet final : public SubDimensionalSet {
public:
  explicit EdgeSet(FEMesh* mesh) : SubDimensionalSet(mesh) {}

  std::unique_ptr<SubDimensionalIterator> iterator() const override;

  /// The function nodes along the chain. A node at which one element ends and the next begins is
  /// listed once. Within an element, distance is the chord from its first node.
  std::vector<EdgeNodeDistance> ndlist() const;
};

class FaceSet final : public SubDimensionalSet {
public:
  explicit FaceSet(FEMesh* mesh) : SubDimensionalSet(mesh) {}

  std::unique_ptr<SubDimensionalIterator> iterator() const override;

  /// Each function node once, by index.
  std::vector<FuncNode*> getNodes() const;
};

/// Also knows how far along the chain each element begins, as it was when the iterator was made.
class EdgeSetIterator final : public SubDimensionalIterator {
public:
  explicit EdgeSetIterator(const EdgeSet& set);

  /// Of each element, the sum of the spans of those before it.
  std::span<const double> startDistances() const { return start_; }
  /// The sum of all spans.
  double total() const { return total_; }
  /// That of the current element; past the elements it knew of, the total.
  double startDistance() const;

private:
  std::vector<double> start_;
  double total_ = 0;
};

/// Writes EdgeSetIterator(start distance).
std::ostream& operator<<(std::ostream& os, const EdgeSetIterator& iterator);

}  // namespace zem
