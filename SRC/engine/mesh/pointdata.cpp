/*
 * Keeps a node's entries in step with a layout taken from the mesh's tables. PointData passes in
 * the mesh functions that make or remove an entry, and FieldEqnList calls them only for the first
 * definition and the last removal; in between, only the layout changes.
 */
#include "engine/mesh/pointdata.h"

#include "engine/mesh/femesh.h"
#include "engine/physics/equation.h"
#include "engine/physics/field.h"

namespace zem {

// Each changes the entries before the layout, since the old layout may be freed with the change.

template <class T, class Entry>
void FieldEqnList<T, Entry>::add(const T& quantity, LayoutTable<T>& layouts, auto create) {
  // Taken before the entries grow, as this is where a new quantity begins: with 3 entries present,
  // two new components go to places 3 and 4.
  const int total = size();
  if (!has(quantity)) {
    for (int i = 0; i < quantity.ndof(); ++i) entries_.push_back(&create());
  }
  layout_ = &layouts.with(*layout_, quantity, total);
}

template <class T, class Entry>
void FieldEqnList<T, Entry>::remove(const T& quantity, LayoutTable<T>& layouts, auto destroy) {
  // offset() throws for an undefined quantity, before anything has changed.
  const auto first = entries_.begin() + offset(quantity), last = first + quantity.ndof();
  if (count(quantity) == 1) {
    // The mesh removes the entries while the list still holds their pointers; erasing then moves
    // later quantities forward.
    for (auto entry = first; entry != last; ++entry) destroy(**entry);
    entries_.erase(first, last);
  }
  layout_ = &layouts.without(*layout_, quantity);
}

PointData::PointData(FEMesh& mesh) : dofs_(mesh.fieldLayouts_), equations_(mesh.equationLayouts_) {}

void PointData::addField(FEMesh& mesh, const Field& field) {
  dofs_.add(
      field, mesh.fieldLayouts_, [&]() -> auto& { return mesh.createDoF(0); });
}

void PointData::removeField(FEMesh& mesh, const Field& field) {
  dofs_.remove(field, mesh.fieldLayouts_, [&](DegreeOfFreedom& dof) { mesh.removeDoF(dof); });
}

int PointData::fieldDefCount(const Field& field) const { return dofs_.count(field); }

bool PointData::hasField(const Field& field) const { return dofs_.has(field); }

void PointData::addEquation(FEMesh& mesh, const Equation& equation) {
  equations_.add(
      equation, mesh.equationLayouts_, [&]() -> auto& { return mesh.createNodalEqn(); });
}

void PointData::removeEquation(FEMesh& mesh, const Equation& equation) {
  equations_.remove(equation, mesh.equationLayouts_,
                    [&](NodalEquation& row) { mesh.removeNodalEqn(row); });
}

bool PointData::hasEquation(const Equation& equation) const { return equations_.has(equation); }

}  // namespace zem
