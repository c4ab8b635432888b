// The degrees of freedom and the nodal equations of one node.
#pragma once

#include <span>

#include <boost/container/small_vector.hpp>

#include "engine/mesh/fieldeqnlayout.h"
#include "engine/mesh/freedom.h"
#include "engine/zemerror.h"

namespace zem {

class Equation;
class Field;

/// A node's entries for the fields, or for the equations, that are defined there. The components of
/// each are contiguous, and the one that was defined first comes first.
template <class T, class Entry>
class FieldEqnList {
public:
  explicit FieldEqnList(LayoutTable<T>& layouts) : layout_(&layouts.empty()) {}
  FieldEqnList(const FieldEqnList&) = delete;
  ~FieldEqnList() { layout_->table().release(*layout_); }

  const FEWrapper<T>& layout() const { return *layout_; }
  std::span<Entry* const> entries() const { return {entries_.data(), entries_.size()}; }
  int size() const { return static_cast<int>(entries_.size()); }

  /// How many times it is defined.
  int count(const T& quantity) const { return layout_->record(quantity).listed; }
  bool has(const T& quantity) const { return count(quantity) > 0; }
  /// Where its entries begin. Throws ErrNoSuchField unless it is defined.
  int offset(const T& quantity) const {
    const FieldEqnData record = layout_->record(quantity);
    if (record.listed == 0) throw ErrNoSuchField(quantity.name());
    return record.offset;
  }
  /// One for each component. Throws ErrNoSuchField unless it is defined.
  std::span<Entry* const> entries(const T& quantity) const {
    return entries().subspan(offset(quantity), quantity.ndof());
  }

private:
  friend class PointData;

  void add(const T& quantity, LayoutTable<T>& layouts, auto create);
  void remove(const T& quantity, LayoutTable<T>& layouts, auto destroy);

  const FEWrapper<T>* layout_;
  boost::container::small_vector<Entry*, 4> entries_;
};

/// Definitions are counted, since several subproblems may share a node: the first makes the
/// entries, and the removal of the last takes them out of the mesh, which must be the node's own.
class PointData {
public:
  PointData(const PointData&) = delete;
  PointData& operator=(const PointData&) = delete;

  const FieldEqnList<Field, DegreeOfFreedom>& dofs() const { return dofs_; }
  const FieldEqnList<Equation, NodalEquation>& equations() const { return equations_; }
  int ndof() const { return dofs_.size(); }

  /// New degrees of freedom are 0.
  void addField(FEMesh& mesh, const Field& field);
  /// Throws ErrNoSuchField unless it is defined here.
  void removeField(FEMesh& mesh, const Field& field);
  int fieldDefCount(const Field& field) const;
  bool hasField(const Field& field) const;
  /// For FEMesh::getFieldSetByID.
  int fieldSetID() const { return dofs_.layout().id(); }

  void addEquation(FEMesh& mesh, const Equation& equation);
  /// Throws ErrNoSuchField unless it is active here.
  void removeEquation(FEMesh& mesh, const Equation& equation);
  bool hasEquation(const Equation& equation) const;

protected:
  explicit PointData(FEMesh& mesh);
  ~PointData() = default;

private:
  FieldEqnList<Field, DegreeOfFreedom> dofs_;
  FieldEqnList<Equation, NodalEquation> equations_;
};

}  // namespace zem
