// Lines and surfaces that are made of a mesh's interface elements.
#pragma once

#include <span>
#include <vector>

#include "engine/mesh/femesh.h"

namespace zem {

/// Elements in the order they were added. It owns neither them nor their mesh.
class SubDimensionalSet : public WeakTarget {
public:
  struct Part {
    Element* element;
    bool reversed;
  };

  virtual ~SubDimensionalSet() = default;

  /// Throws ErrProgrammingError if there is none, or it has been freed.
  FEMesh& mesh() const { return mesh_.require("set's mesh"); }
  void add(Element& element, bool reversed) { parts_.push_back({&element, reversed}); }
  int size() const { return static_cast<int>(parts_.size()); }
  /// Throws ErrProgrammingError if the mesh has been freed, and the elements with it.
  std::span<const Part> parts() const;

protected:
  /// The mesh may be null.
  explicit SubDimensionalSet(FEMesh* mesh) : mesh_(mesh), hadMesh_(mesh != nullptr) {}

private:
  WeakRef<FEMesh> mesh_;
  bool hadMesh_;
  std::vector<Part> parts_;
};

/// A node of an EdgeSet, and how far along the set it lies.
struct EdgeNodeDistance {
  FuncNode* node;
  int index;  ///< in its list
  double distance;
  double fraction;  ///< of the set's length
};

/// A chain of line elements.
class EdgeSet final : public SubDimensionalSet {
public:
  explicit EdgeSet(FEMesh* mesh) : SubDimensionalSet(mesh) {}

  /// The function nodes along the chain. A node at which one element ends and the next begins is
  /// listed once. Within an element, distance is the chord from its first node.
  std::vector<EdgeNodeDistance> ndlist() const;
};

class FaceSet final : public SubDimensionalSet {
public:
  explicit FaceSet(FEMesh* mesh) : SubDimensionalSet(mesh) {}

  /// Each function node once, by index.
  std::vector<FuncNode*> getNodes() const;
};

}  // namespace zem
