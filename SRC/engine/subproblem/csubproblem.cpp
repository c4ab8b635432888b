// What a subproblem holds: its elements and nodes, fields, equations and fluxes.
#include "engine/subproblem/csubproblem.h"

#include <algorithm>

#include "engine/material/material.h"

namespace zem {
namespace {

// Keeps the order of the range it is given, which is how the lists made below come in the mesh's
// order.
template <std::ranges::range Pointers>
auto thoseOf(const Pointers& all, const auto& test) {
  std::vector<std::ranges::range_value_t<Pointers>> chosen;
  for (auto* item : all) {
    if (test(*item)) chosen.push_back(item);
  }
  return chosen;
}

/// The items are the mesh's, so it refuses to hand them out once that has been freed.
template <class Iterator, class T>
Iterator iteratorOver(std::vector<T*> items, const WeakRef<FEMesh>& mesh) {
  // Both callables share this one list. It is a snapshot: elements or nodes that join the
  // subproblem later do not appear in an iterator that exists already.
  const auto shared = std::make_shared<const std::vector<T*>>(std::move(items));
  return Iterator([shared] { return static_cast<int>(shared->size()); },
                  [shared, mesh](int i) {
                    mesh.require("iterator's mesh");
                    return (*shared)[i];
                  });
}

}  // namespace

// The mesh may still have this as its current subproblem, and would keep a dangling pointer. If
// the mesh was freed first, there is nothing to leave.
CSubProblem::~CSubProblem() { leaveMesh(); }

long get_globalCSubProblemCount() { return CSubProblem::liveCount(); }

void CSubProblem::set_mesh(FEMesh* mesh) {
  // Setting the same mesh again keeps this its current subproblem, but still drops what is cached
  // about the elements.
  if (mesh != get_mesh()) leaveMesh();
  mesh_ = mesh;
  redefined();
}

void CSubProblem::leaveMesh() {
  FEMesh* const mesh = get_mesh();
  // By now another subproblem may be the current one, and that must stay so.
  if (mesh && mesh->getCurrentSubProblem() == this) mesh->clearCurrentSubProblem();
}

void CSubProblem::requirePrecompute() {
  const KeyHolder key(precomputeLock);
  precomputeRequired = true;
}

// Elements and nodes

std::vector<Element*> CSubProblem::elements() const {
  return thoseOf(mesh().elements(), [this](const Element& element) { return contains(element); });
}

std::vector<Element*> CSubProblem::edgements() const {
  return thoseOf(mesh().edgements(),
                 [this](const Element& element) { return element.allNodesAreInSubProblem(*this); });
}

std::vector<FuncNode*> CSubProblem::funcnodes() const {
  return thoseOf(mesh().funcnodes(), [this](const Node& node) { return containsNode(node); });
}

std::vector<Node*> CSubProblem::nodes() const {
  std::vector<Node*> nodes =
      thoseOf(mesh().mapnodes(), [this](const Node& node) { return containsNode(node); });
  std::ranges::copy(funcnodes(), std::back_inserter(nodes));
  // The joined list is two runs, one after the other. Sorting by index merges them: map nodes 1
  // and 4 with function nodes 0 and 2 become 0, 1, 2, 4.
  std::ranges::sort(nodes, {}, &Node::index);
  return nodes;
}

bool Element::allNodesAreInSubProblem(const CSubProblem& subproblem) const {
  return std::ranges::all_of(nodes(), [&](Node* node) { return subproblem.containsNode(*node); });
}

ElementIterator CSubProblem::element_iterator() const {
  return iteratorOver<ElementIterator>(elements(), mesh_);
}

NodeIterator CSubProblem::node_iterator() const {
  return iteratorOver<NodeIterator>(nodes(), mesh_);
}

FuncNodeIterator CSubProblem::funcnode_iterator() const {
  return iteratorOver<FuncNodeIterator>(funcnodes(), mesh_);
}

std::vector<const Material*> CSubProblem::getMaterials() const {
  std::vector<const Material*> materials;
  for (const Element* element : elements()) materials.push_back(element->material());
  for (const Element* element : edgements()) materials.push_back(element->material());
  return sortedByName(std::move(materials));
}

// Fields

bool CSubProblem::is_defined_field(const Field& field) const {
  return definedFields_.contains(field.index());
}

bool CSubProblem::is_active_field(const Field& field) const {
  return activeFields_.contains(field.index());
}

std::vector<CompoundField*> CSubProblem::all_compound_fields() const {
  return thoseOf(CompoundField::allcompoundfields(),
                 [this](const Field& field) { return is_defined_field(field); });
}

bool CSubProblem::define_field(const Field& field) {
  if (is_defined_field(field)) return false;
  // Listed before anything is changed, so that a missing or freed mesh throws while the field is
  // still undefined.
  const std::vector<FuncNode*> nodes = funcnodes();
  requirePrecompute();
  definedFields_.insert(field.index());
  // Asks for all the room at once: 100 nodes and a field of 3 components need 300 more values.
  mesh().reserveMoreDoFs(static_cast<int>(nodes.size()) * field.ndof());
  for (FuncNode* node : nodes) node->addField(mesh(), field);
  return true;
}

void CSubProblem::undefine_field(const Field& field) {
  do_undefine_field(field);
  // The two are handled separately, so a time derivative that is defined goes even if the field
  // itself was not.
  if (const Field* const rate = field.time_derivative()) do_undefine_field(*rate);
}

void CSubProblem::do_undefine_field(const Field& field) {
  // Comes before the test, so materials are to be precomputed again even if the field was not
  // defined.
  requirePrecompute();
  if (!is_defined_field(field)) return;
  const std::vector<FuncNode*> nodes = funcnodes();
  deactivate_field(field);
  definedFields_.erase(field.index());
  for (FuncNode* node : nodes) node->removeField(mesh(), field);
  mesh().clean_doflist();
}

void CSubProblem::acquire_field_data(const Field& field, const CSubProblem& other) {
  const FEMesh& source = other.mesh();
  // All values are read before the first is written. A lookup in the other mesh can throw halfway,
  // and by then nothing here may have changed.
  std::vector<std::pair<const DegreeOfFreedom*, double>> values;
  for (const FuncNode* node : funcnodes()) {
    if (!node->hasField(field)) continue;
    const FuncNode& twin = source.getFuncNode(node->index());
    for (int i = 0; i < field.ndof(); ++i) {
      values.emplace_back(&field(*node, i), field.value(source, twin, i));
    }
  }
  for (const auto& [dof, value] : values) dof->setValue(mesh(), value);
}

// Equations and fluxes

bool CSubProblem::is_active_equation(const Equation& equation) const {
  return activeEquations_.contains(equation.index());
}

bool CSubProblem::is_active_flux(const Flux& flux) const {
  return fluxActivity_.contains(flux.index());
}

std::vector<Equation*> CSubProblem::all_equations() const {
  return thoseOf(Equation::all(), [this](const Equation& e) { return is_active_equation(e); });
}

std::vector<Flux*> CSubProblem::all_fluxes() const {
  return thoseOf(Flux::all(), [this](const Flux& flux) { return is_active_flux(flux); });
}

void CSubProblem::activate_equation(const Equation& equation) {
  // Also keeps the flux counts right. Counting a flux twice for one equation would leave it active
  // after the equation's single deactivation.
  if (is_active_equation(equation)) return;
  for (FuncNode* node : funcnodes()) node->addEquation(mesh(), equation);
  activeEquations_.insert(equation.index());
  equation.activate_fluxes(*this);
}

void CSubProblem::deactivate_equation(const Equation& equation) {
  if (!is_active_equation(equation)) return;
  // Needs the mesh, so it comes first: without one, this throws before the equation and its fluxes
  // are touched.
  const std::vector<FuncNode*> nodes = funcnodes();
  activeEquations_.erase(equation.index());
  equation.deactivate_fluxes(*this);
  for (FuncNode* node : nodes) node->removeEquation(mesh(), equation);
  mesh().clean_nodaleqn();
}

void CSubProblem::deactivate_flux(const Flux& flux) {
  const auto found = fluxActivity_.find(flux.index());
  // With two equations needing a flux, the first call lowers the count from 2 to 1 and the second
  // erases the entry. No entry stays at 0, so is_active_flux() can go by presence alone, and a
  // call for an inactive flux does nothing.
  if (found != fluxActivity_.end() && --found->second == 0) fluxActivity_.erase(found);
}

// Counts the flux once for each activation, and deactivate_fluxes() must take back exactly as
// much.
void FluxEquation::activate_fluxes(CSubProblem& subproblem) const {
  subproblem.activate_flux(flux());
}

void FluxEquation::deactivate_fluxes(CSubProblem& subproblem) const {
  subproblem.deactivate_flux(flux());
}

}  // namespace zem
