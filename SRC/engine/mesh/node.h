// The nodes of a finite-element mesh.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "common/python/pythonexportable.h"
#include "common/runtime/weakref.h"
#include "common/values/coord.h"
#include "engine/mesh/pointdata.h"

namespace zem {

class FuncNode;

/// A plain node, or map node, only shapes the elements. Position and index never change.
class Node : public PythonExportable<Node>, public Position, public WeakTarget {
public:
  Node(int index, const Coord3D& position) : position_(position), index_(index) {}
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  /// A call from Python takes the hold of its mesh's microstructure, which its pointer string
  /// carries from the call that handed it out.
  static constexpr bool heldThroughOwner = true;

  /// The nodes of a mesh are numbered as they are made, whatever their kind.
  int index() const { return index_; }
  Coord3D position() const final { return position_; }
  /// Null for a map node.
  virtual FuncNode* asFuncNode() { return nullptr; }

  /// The position plus `factor` times the three-vector field "Displacement", where there is one.
  virtual Coord3D displaced_position(const FEMesh&, double /*factor*/) const { return position_; }
  /// Of the compound fields that are defined here, the oldest first.
  virtual std::vector<std::string> fieldNames() const { return {}; }

  bool operator==(const Node& other) const { return index_ == other.index_; }

  std::string_view classname() const override { return "Node"; }
  std::string_view modulename() const override { return "radare.SWIG.engine.node"; }

private:
  Coord3D position_;
  int index_;
};

/// Writes [7] (0, 0.5, 1).
std::ostream& operator<<(std::ostream& os, const Node& node);

/// A function node, at which fields have values.
class FuncNode final : public Node, public PointData {
public:
  FuncNode(FEMesh& mesh, int index, const Coord3D& position)
      : Node(index, position), PointData(mesh) {}

  FuncNode* asFuncNode() override { return this; }
  Coord3D displaced_position(const FEMesh& mesh, double factor) const override;
  std::vector<std::string> fieldNames() const override;
  std::string_view classname() const override { return "FuncNode"; }
};

}  // namespace zem
