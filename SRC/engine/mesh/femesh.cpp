/*
 * Appends nodes and elements to lists that the mesh owns, keeps one value per degree of freedom in
 * step with the numbering, and copies values to and from vectors laid out by a DoFMap. A new value
 * is pushed as its number is created, and closing gaps moves values along with numbers, so entry i
 * stays the value of degree of freedom i. Indices come from list sizes at the time of adding, so
 * the order of making nodes and elements matters.
 */
#include "engine/mesh/femesh.h"

#include <algorithm>

#include "common/voxels/cmicrostructure.h"
#include "engine/linalg/dofmap.h"
#include "engine/material/subproblembase.h"
#include "engine/physics/field.h"

namespace zem {

FEMesh::FEMesh(CSkeletonBase& skeleton)
    : skeleton_(&skeleton),
      hold_(skeleton.microstructureHold()),
      microstructure_(skeleton.findMicrostructure()) {}

CMicrostructure& FEMesh::get_microstructure() const {
  return microstructure_.require("mesh's microstructure");
}

long get_globalFEMeshCount() { return FEMesh::liveCount(); }

void FEMesh::setCurrentSubProblem(SubProblemBase* subproblem) { currentSubProblem_ = subproblem; }

// Nodes and elements

Node& FEMesh::getNode(int i) const {
  // The check covers both lists before either is read. With 4 function nodes and 2 map nodes, i =
  // 5 gives mapnodes_[1].
  if (checkedIndex(i, nnodes()) < nfuncnodes()) return *funcnodes_[i];
  return *mapnodes_[i - nfuncnodes()];
}

template <class Iterator>
Iterator FEMesh::iteratorOver(auto size, auto item) const {
  // The closures hold a weak reference rather than a raw pointer, so an iterator that outlives the
  // mesh throws instead of reading freed memory.
  const WeakRef<const FEMesh> mesh(this);
  return Iterator([mesh, size] { return (mesh.require("iterator's mesh").*size)(); },
                  [mesh, item](int i) { return &(mesh.require("iterator's mesh").*item)(i); });
}

NodeIterator FEMesh::node_iterator() const {
  return iteratorOver<NodeIterator>(&FEMesh::nnodes, &FEMesh::getNode);
}

FuncNodeIterator FEMesh::funcnode_iterator() const {
  return iteratorOver<FuncNodeIterator>(&FEMesh::nfuncnodes, &FEMesh::getFuncNode);
}

ElementIterator FEMesh::element_iterator() const {
  return iteratorOver<ElementIterator>(&FEMesh::nelements, &FEMesh::getElement);
}

ElementIterator FEMesh::edgement_iterator() const {
  return iteratorOver<ElementIterator>(&FEMesh::nedgements, &FEMesh::getEdgement);
}

FuncNode& FEMesh::newFuncNode(const Coord3D& position) {
  // nnodes() counts both lists. After 4 function nodes and 2 map nodes, a further function node
  // gets index 6 but is found by getNode(4), so make the function nodes first.
  return *funcnodes_.emplace_back(std::make_unique<FuncNode>(*this, nnodes(), position));
}

Node& FEMesh::newMapNode(const Coord3D& position) {
  return *mapnodes_.emplace_back(std::make_unique<Node>(nnodes(), position));
}

Element& FEMesh::addElement(std::unique_ptr<Element> element) {
  return adopt(elements_, std::move(element), nelements());
}

Element& FEMesh::addInterfaceElement(std::unique_ptr<Element> element) {
  // Numbering continues after the bulk elements: with 10 of them and 2 interface elements, the
  // next gets 12. Bulk elements must all be added before, or numbers repeat.
  return adopt(edgements_, std::move(element), nelements() + nedgements());
}

Element& FEMesh::adopt(std::vector<std::unique_ptr<Element>>& list,
                       std::unique_ptr<Element> element, int index) {
  element->set_index(index);
  element->mesh_ = this;
  addMaterial(element->material());
  return *list.emplace_back(std::move(element));
}

// Degrees of freedom and nodal equations

DegreeOfFreedom& FEMesh::createDoF(double value) {
  liveValues().push_back(value);
  return dofs_.create();
}

void FEMesh::reserveMoreDoFs(int n) { liveValues().reserve(ndof() + checkedSize(n)); }

void FEMesh::clean_doflist() {
  if (!dofs_.hasGaps()) return;
  DoubleVec& values = liveValues();
  // Entries come in rising order with to <= from, so no value is overwritten before it has moved.
  // If 1 of 0 to 3 was removed, the calls are (0,0), (2,1) and (3,2), and the size drops to 3.
  dofs_.compact([&](int from, int to) { values[to] = values[from]; });
  values.resize(ndof());
}

void FEMesh::clean_nodaleqn() {
  equations_.compact([](int, int) {});
}

void FEMesh::housekeeping() {
  clean_doflist();
  clean_nodaleqn();
}

std::vector<std::string> FEMesh::getFieldSetByID(int id) const {
  const FEWrapper<Field>* const layout = fieldLayouts_.findByID(id);
  // The layout table drops a layout with its last user, so an id that worked earlier can throw
  // later.
  if (!layout) throw ErrProgrammingError("Couldn't find FieldSet");
  std::vector<std::string> names;
  for (const Field* field : layout->defined()) names.push_back(field->name());
  return names;
}

void FEMesh::requireDomain(const DoFMap& map) const {
  if (map.domain() > ndof()) {
    throw ErrProgrammingError("The map is over more degrees of freedom than the mesh has");
  }
}

DoubleVec FEMesh::get_dofvalues(const DoFMap& map) const {
  requireDomain(map);
  DoubleVec values(map.range());
  for (int i = 0; i < map.domain(); ++i) {
    // If two degrees of freedom map to one entry, the higher-numbered one wins.
    if (map[i] != DoFMap::unmapped) values[map[i]] = dofvalues()[i];
  }
  return values;
}

bool FEMesh::set_dofvalues(const DoubleVec& values, const DoFMap& map, const std::set<int>& skip) {
  requireDomain(map);
  // Checked before the first write, so a refused vector changes nothing. Extra values at the end
  // are ignored.
  if (std::ssize(values) < map.range()) {
    throw ErrProgrammingError(concat("Expected ", map.range(), " values, got ", values.size()));
  }
  bool changed = false;
  for (int i = 0; i < map.domain(); ++i) {
    const int j = map[i];
    if (j == DoFMap::unmapped || skip.contains(j)) continue;
    // The operator |= evaluates its right side even when changed is already true, so no write is
    // skipped.
    changed |= std::exchange(dofvalues()[i], values[j]) != values[j];
  }
  return changed;
}

}  // namespace zem
