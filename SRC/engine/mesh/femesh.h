// The finite-element mesh of a skeleton. meshbuilding.h fills it.
#pragma once

#include <any>
#include <cstdint>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/runtime/hold.h"
#include "common/runtime/livecount.h"
#include "common/runtime/switchablelocks.h"
#include "engine/mesh/element.h"
#include "engine/mesh/meshiterator.h"
#include "engine/mesh/meshvalues.h"

namespace zem {

class DoFMap;
class Property;
class SubProblemBase;

/// Owns its nodes, elements, degrees of freedom and nodal equations. Constness is shallow: a const
/// mesh hands them out as they are. Any number of threads may read it while none changes it.
class FEMesh final : public MeshValues, public LiveCounted<FEMesh> {
public:
  /// An empty mesh. The skeleton and its microstructure may be freed before it.
  explicit FEMesh(CSkeletonBase& skeleton);
  FEMesh(const FEMesh&) = delete;
  FEMesh& operator=(const FEMesh&) = delete;

  /// These throw ErrProgrammingError once the object has been freed.
  CSkeletonBase& skeleton() const { return skeleton_.require("mesh's skeleton"); }
  /// Its skeleton's microstructure's, which outlives them.
  HoldRef microstructureHold() const { return hold_; }
  CMicrostructure& get_microstructure() const;

  // Nodes and elements. The ranges are of pointers, with random access, in the order of making, and
  // are good until one is added. A bad index throws ErrBadIndex.

  auto funcnodes() const { return pointersTo(funcnodes_); }
  auto mapnodes() const { return pointersTo(mapnodes_); }
  auto elements() const { return pointersTo(elements_); }
  /// The interface elements, of faces and of edges.
  auto edgements() const { return pointersTo(edgements_); }

  int nfuncnodes() const { return static_cast<int>(funcnodes_.size()); }
  int nnodes() const { return nfuncnodes() + static_cast<int>(mapnodes_.size()); }
  int nelements() const { return static_cast<int>(elements_.size()); }
  int nedgements() const { return static_cast<int>(edgements_.size()); }

  /// Counts the function nodes first, so i is the node's index() if those were made first.
  Node& getNode(int i) const;
  FuncNode& getFuncNode(int i) const { return *funcnodes_[checkedIndex(i, nfuncnodes())]; }
  Element& getElement(int i) const { return *elements_[checkedIndex(i, nelements())]; }
  Element& getEdgement(int i) const { return *edgements_[checkedIndex(i, nedgements())]; }

  /// These throw ErrProgrammingError if they are used after the mesh has been freed.
  NodeIterator node_iterator() const;
  FuncNodeIterator funcnode_iterator() const;
  ElementIterator element_iterator() const;
  ElementIterator edgement_iterator() const;

  FuncNode& newFuncNode(const Coord3D& position);
  Node& newMapNode(const Coord3D& position);
  /// Its index is its place among the bulk elements.
  Element& addElement(std::unique_ptr<Element> element);
  /// Its index is the number of all the elements before it.
  Element& addInterfaceElement(std::unique_ptr<Element> element);

  void reserveFuncNodes(int n) { funcnodes_.reserve(checkedSize(n)); }
  void reserveMapNodes(int n) { mapnodes_.reserve(checkedSize(n)); }
  void reserveElements(int n) { elements_.reserve(checkedSize(n)); }

  // Materials, which the mesh does not own. One that is freed is no longer in use.

  /// Those with a use count, by name.
  std::vector<const Material*> getAllMaterials() const;
  /// Gives one of this mesh's elements another material, or none, and keeps the counts.
  void setMaterial(Element& element, const Material* material);
  /// Gives every element the material that its skeleton element has now, and keeps the counts.
  /// After an error nothing has changed. Leaves a new lastMaterialRefresh(), whether it ends well
  /// or not, as an element's refreshMaterial does.
  void refreshMaterials(const CSkeletonBase& skeleton);
  /// Counts one use more, or one less. Null counts nothing, and neither does an unknown material's
  /// removal.
  void addMaterial(const Material* material);
  void removeMaterial(const Material* material);

  /// One datum for each property, which may be freed before the mesh. A new one replaces the last.
  void set_property_data(const Property& property, std::any data);
  /// Null if there is none.
  const std::any* get_property_data(const Property& property) const;

  // Degrees of freedom and nodal equations. PointData makes and removes them. Removal leaves a gap
  // in the numbers, which ndof() and neqn() count, until the list is cleaned. Making a degree of
  // freedom, and closing their gaps, first put the live values back.

  int ndof() const { return dofs_.size(); }
  int neqn() const { return equations_.size(); }

  DegreeOfFreedom& createDoF(double value);
  void removeDoF(DegreeOfFreedom& dof) { dofs_.remove(dof); }
  void reserveMoreDoFs(int n);
  NodalEquation& createNodalEqn() { return equations_.create(); }
  void removeNodalEqn(NodalEquation& equation) { equations_.remove(equation); }

  /// These close the gaps and keep the order. Numbers and maps from before are then stale.
  void clean_doflist();
  void clean_nodaleqn();
  void housekeeping();

  /// The names of the fields of a node with that fieldSetID(), in the order of their definition.
  /// Throws ErrProgrammingError if no node of this mesh has had it.
  std::vector<std::string> getFieldSetByID(int id) const;

  // The installed values

  double get_dofvalue(int i) const { return dofvalues()[checkedIndex(i, ndof())]; }
  /// A vector over the map's range, zero where nothing is mapped. A map over more degrees of
  /// freedom than there are throws ErrProgrammingError, here and below.
  DoubleVec get_dofvalues(const DoFMap& map) const;
  /// Value i becomes values[map[i]], unless map[i] is unmapped or in `skip`. Returns whether any
  /// value changed; a NaN always has.
  bool set_dofvalues(const DoubleVec& values, const DoFMap& map, const std::set<int>& skip);

  // Kept for others, and not owned

  /// The one being assembled; null if there is none, or once it has been freed.
  SubProblemBase* getCurrentSubProblem() const { return currentSubProblem_.get(); }
  void setCurrentSubProblem(SubProblemBase* subproblem);
  void clearCurrentSubProblem() { currentSubProblem_ = {}; }
  /// Null once it has been freed.
  RWLock* get_rwlock() const { return rwlock_.get(); }
  void set_rwlock(RWLock* lock) { rwlock_ = lock; }

private:
  friend class PointData;

  struct MaterialCount {
    WeakRef<const Material> material;
    int uses = 0;
  };

  Element& adopt(std::vector<std::unique_ptr<Element>>& list, std::unique_ptr<Element> element,
                 int index);
  template <class Iterator>
  Iterator iteratorOver(auto size, auto item) const;
  void requireDomain(const DoFMap& map) const;

  WeakRef<CSkeletonBase> skeleton_;
  HoldRef hold_;
  WeakRef<CMicrostructure> microstructure_;

  LayoutTable<Field> fieldLayouts_;
  LayoutTable<Equation> equationLayouts_;
  Numbering<DegreeOfFreedom> dofs_;
  Numbering<NodalEquation> equations_;

  std::vector<std::unique_ptr<FuncNode>> funcnodes_;
  std::vector<std::unique_ptr<Node>> mapnodes_;
  std::vector<std::unique_ptr<Element>> elements_, edgements_;

  // By objectid(), since names change and addresses are used again
  std::unordered_map<int, MaterialCount> materialCounts_;
  std::unordered_map<int, std::any> propertyData_;

  WeakRef<SubProblemBase> currentSubProblem_;
  WeakRef<RWLock> rwlock_;
};

long get_globalFEMeshCount();

/// The number left by the latest refresh, in which elements of a mesh were given the materials of
/// their skeleton elements anew: a system assembled before it changed may be of other materials.
/// A refresh leaves a number never given before, on whatever thread.
std::uint64_t lastMaterialRefresh();

}  // namespace zem
