// The subproblems that are chosen straight from a mesh: all of it, one material, one voxel group.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/subproblem/csubproblem.h"

namespace zem {

class PixelGroup;

class CEntireMeshSubProblem final : public CSubProblem {
public:
  bool contains(const Element&) const override { return true; }
  bool containsNode(const Node&) const override { return true; }
  std::vector<const Material*> getMaterials() const override { return mesh().getAllMaterials(); }
};

/// Has the elements that a subclass's contains() accepts, and their nodes. The elements are asked
/// anew each time; the nodes are found when first needed, and kept until redefined().
class PredicateSubProblem : public CSubProblem {
public:
  /// Goes by the node's index.
  bool containsNode(const Node& node) const final;
  void redefined() final { hasNode_.reset(); }

private:
  mutable std::optional<std::vector<bool>> hasNode_;
};

/// Empty once the material has been freed.
class CMaterialSubProblem final : public PredicateSubProblem {
public:
  explicit CMaterialSubProblem(const Material& material);

  bool contains(const Element& element) const override;
  /// Its material, even if no element has that.
  std::vector<const Material*> getMaterials() const override;

private:
  WeakRef<const Material> material_;
};

/// The elements whose dominant voxel category is in a group of the mesh's microstructure. Once it
/// has found a group by that name, it keeps to it until that is removed, even under another name.
class CPixelGroupSubProblem final : public PredicateSubProblem {
public:
  explicit CPixelGroupSubProblem(std::string groupName) : groupName_(std::move(groupName)) {}

  bool contains(const Element& element) const override;

private:
  /// Null while there is none.
  const PixelGroup* group() const;

  std::string groupName_;
  mutable WeakRef<const PixelGroup> group_;
};

}  // namespace zem
