#include "engine/mesh/meshbuilding.h"

#include <algorithm>

#include "common/progress/progressscope.h"
#include "engine/skeleton/cskeleton2.h"

namespace zem {
namespace {

/// The nodes in the middle of the skeleton's segments. A tetrahedron has no other nodes than these
/// and its corners.
class MidNodes {
public:
  MidNodes(FEMesh& mesh, int ncorners) : mesh_(mesh), latest_(ncorners, none) {}

  /// The node between two corners, which is made when it is first asked for.
  FuncNode& between(const Node& a, const Node& b) {
    const int low = std::min(a.index(), b.index()), high = std::max(a.index(), b.index());
    for (int i = latest_[low]; i != none; i = entries_[i].previous) {
      if (entries_[i].high == high) return *entries_[i].node;
    }
    FuncNode& node = mesh_.newFuncNode((a.position() + b.position()) / 2);
    entries_.push_back({&node, high, latest_[low]});
    latest_[low] = static_cast<int>(entries_.size()) - 1;
    return node;
  }

private:
  static constexpr int none = -1;

  // Each corner heads a chain of the handful of segments that lead from it to a later corner.
  struct Entry {
    FuncNode* node;
    int high, previous;
  };

  FEMesh& mesh_;
  std::vector<int> latest_;
  std::vector<Entry> entries_;
};

std::unique_ptr<Element> build(const MasterElement& master, const CSkeletonElement& source,
                               const FEMesh& mesh, MidNodes& midNodes, const Material* material) {
  std::array<Node*, maxElementNodes> nodes{};
  const std::span<const int> corners = master.cornernodes();
  for (int j = 0; j < master.ncorners(); ++j) {
    nodes[corners[j]] = &mesh.getFuncNode(source.node(j).getIndex());
  }
  for (const ProtoNode& proto : master.protonodes()) {
    if (proto.corner()) continue;
    const auto [a, b] = tet::edges[proto.getedge(0)];
    nodes[proto.index()] = &midNodes.between(*nodes[corners[a]], *nodes[corners[b]]);
  }
  return std::make_unique<Element>(master, std::span(nodes).first(master.nnodes()), material);
}

}  // namespace

void populate_femesh(CSkeletonBase& skeleton, FEMesh& mesh, const MasterElement& master,
                     const MaterialChooser& materialOf) {
  if (master.dimension() != 3) throw ErrProgrammingError(concat(master, " is no tetrahedron"));
  if (mesh.nnodes() > 0 || mesh.nelements() > 0) throw ErrProgrammingError("The mesh is not empty");

  skeleton.cleanUp();
  ProgressScope progress("Building mesh", skeleton.nelements(), "{} elements");
  mesh.reserveFuncNodes(skeleton.nnodes() + (master.fun_order() - 1) * skeleton.nsegments());
  mesh.reserveElements(skeleton.nelements());
  for (const CSkeletonNode* node : skeleton.nodes()) mesh.newFuncNode(node->position());

  MidNodes midNodes(mesh, skeleton.nnodes());
  for (CSkeletonElement* source : skeleton.elements()) {
    progress.report(source->getIndex());
    const Material* const material = materialOf ? materialOf(*source) : nullptr;
    Element& element = mesh.addElement(build(master, *source, mesh, midNodes, material));
    // The sheriff owns the source, and outlives its deputies.
    element.setSkeletonElement(skeleton.sheriffSkeleton(), *source);
    source->setMeshIndex(element.get_index());
    progress.throwIfStopped();
  }
  // Each report counts the elements before the one being built, and the last shows them all built.
  progress.report(skeleton.nelements());
}

}  // namespace zem
