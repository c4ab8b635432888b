// Subproblems: the part of a mesh on which a solve takes place, with its fields and equations.
//
// One solve: set_mesh(); define and activate fields, and activate equations; precompute the
// materials; set_equation_mapping() and mapFields(); new_linear_system(), which linearizedsystem.h
// goes on from; and with the solution, set_meshdofs() and post_process().
#pragma once

#include <map>
#include <memory>
#include <set>
#include <span>
#include <vector>

#include <boost/container/flat_map.hpp>
#include <boost/container/flat_set.hpp>

#include "common/runtime/switchablelocks.h"
#include "engine/linalg/dofmap.h"
#include "engine/material/subproblembase.h"
#include "engine/mesh/femesh.h"
#include "engine/subproblem/cconjugate.h"
#include "engine/subproblem/recovery.h"

namespace zem {

struct AssemblyPlan;
class CNonlinearSolver;
class LinearizedSystem;

/// For one thread at a time. Whatever visits nodes or elements throws ErrProgrammingError if there
/// is no mesh, or it has been freed. Freeing a subproblem leaves its degrees of freedom and nodal
/// equations in the mesh.
class CSubProblem : public SubProblemBase,  // first: Python knows both by one pointer string
                    public IdentifiedObject,
                    public LiveCounted<CSubProblem> {
public:
  ~CSubProblem() override;

  void set_mesh(FEMesh* mesh);
  FEMesh* get_mesh() const { return mesh_.get(); }
  /// Its mesh's, if it has one.
  HoldRef microstructureHold() const {
    const FEMesh* const mesh = mesh_.get();
    return mesh ? mesh->microstructureHold() : nullptr;
  }
  /// A query may make the plan of the assembly: every call holds it whole.
  static constexpr bool queriesChangeCaches = true;
  FEMesh& mesh() const { return mesh_.require("subproblem's mesh"); }
  CMicrostructure& get_microstructure() const { return mesh().get_microstructure(); }

  // What belongs to it, in the mesh's order. Each list is made in a pass over the whole mesh.

  virtual bool contains(const Element& element) const = 0;
  virtual bool containsNode(const Node& node) const = 0;
  /// Forgets what it has cached about its elements. Call it when they may have changed.
  virtual void redefined() {}
  /// Whether its elements are chosen by way of the other's, or it is the other.
  virtual bool dependsOn(const CSubProblem& other) const { return this == &other; }

  /// The bulk elements.
  std::vector<Element*> elements() const;
  /// The mesh's interface elements that have all their nodes in it.
  std::vector<Element*> edgements() const;
  std::vector<Node*> nodes() const;
  std::vector<FuncNode*> funcnodes() const;
  /// Those of both kinds of elements, by name.
  virtual std::vector<const Material*> getMaterials() const;

  int nelements() const { return static_cast<int>(elements().size()); }
  int nnodes() const { return static_cast<int>(nodes().size()); }
  int nfuncnodes() const { return static_cast<int>(funcnodes().size()); }
  ElementIterator element_iterator() const;
  NodeIterator node_iterator() const;
  FuncNodeIterator funcnode_iterator() const;

  // Fields. One that is defined has values at every function node; if it is also active, they are
  // unknowns. Defining and undefining take precomputeLock.

  /// Returns false, and does nothing, if it is defined already.
  bool define_field(const Field& field);
  /// Deactivates it first, and undefines its time derivative too.
  void undefine_field(const Field& field);
  void activate_field(const Field& field) { activeFields_.insert(field.index()); }
  void deactivate_field(const Field& field) { activeFields_.erase(field.index()); }
  bool is_defined_field(const Field& field) const final;
  bool is_active_field(const Field& field) const final;
  int n_active_fields() const { return static_cast<int>(activeFields_.size()); }
  /// Those that are defined, oldest first.
  std::vector<CompoundField*> all_compound_fields() const;
  /// Where a node has the field, gives it the values of the node with the same index in the other's
  /// mesh. If that lacks the node or the field there, throws and changes nothing.
  void acquire_field_data(const Field& field, const CSubProblem& other);

  // Equations and fluxes. An active equation has rows at every function node, and a flux is active
  // while an active equation needs it.

  void activate_equation(const Equation& equation);
  void deactivate_equation(const Equation& equation);
  bool is_active_equation(const Equation& equation) const final;
  int n_active_eqns() const { return static_cast<int>(activeEquations_.size()); }
  /// These count the equations that need it.
  void activate_flux(const Flux& flux) { ++fluxActivity_[flux.index()]; }
  void deactivate_flux(const Flux& flux);
  bool is_active_flux(const Flux& flux) const final;
  /// Those that are active, oldest first.
  std::vector<Equation*> all_equations() const;
  std::vector<Flux*> all_fluxes() const;

  // Numbering. Repeat it after any change of the mesh's fields or equations, even by another
  // subproblem.

  /// Gives each active field's degrees of freedom an equation: the one that a pair names, or else
  /// the first that is left at the node. Throws ErrSetupError if none is left.
  void set_equation_mapping(std::span<const CConjugatePair> pairs);
  /// Numbers the defined fields, by field, node and component, each value followed by its time
  /// derivative if that is defined. The equations are numbered in the order of their values.
  void mapFields();

  const DoFMap& mesh2subpDoFMap() const { return mesh2subpDoFMap_; }
  const DoFMap& mesh2subpEqnMap() const { return mesh2subpEqnMap_; }
  /// From the number of a value to that of its time derivative.
  const std::map<int, int>& derivMap() const { return derivMap_; }
  /// -1 if it has none.
  int getDerivIndex(int dof) const;

  /// Upper bounds, for as many nodes as set_nnodes() was told.
  long ndof() const;
  long neqn() const;
  /// A negative count is an ErrProgrammingError.
  void set_nnodes(int n) { nodeNumber_ = static_cast<int>(checkedSize(n)); }

  // Solving

  std::unique_ptr<LinearizedSystem> new_linear_system(double time);
  /// Adds every element to the system, at the system's time, and consolidates it. A stop of the
  /// progress "Building linear system" throws ErrInterrupted, and leaves what was added so far. The
  /// layout of the matrices is kept for the next call while the elements touch the same rows and
  /// columns.
  void make_linear_system(LinearizedSystem& system, const CNonlinearSolver& solver) const;
  /// Lets every element's properties look at the solution. It cannot be interrupted.
  void post_process();

  /// The mesh's values, in this numbering.
  DoubleVec get_meshdofs() const { return mesh().get_dofvalues(mesh2subpDoFMap_); }
  /// Writes all but the slaves' into the mesh, and returns whether any changed.
  bool set_meshdofs(const DoubleVec& values) const;
  void set_slaveDoF(int dof) { slaveDoFs_.insert(dof); }
  void clear_slaveDoFs() { slaveDoFs_.clear(); }

  /// The recovered fluxes and error estimates, after a solve.
  Recovery& recovery() { return recovery_; }
  const Recovery& recovery() const { return recovery_; }

  // Kept for the application layer

  /// Sets precomputeRequired, under its lock.
  void requirePrecompute();
  bool staticStepper() const { return staticStepper_; }
  void setStaticStepper(bool isStatic) { staticStepper_ = isStatic; }
  /// Null once it has been freed.
  RWLock* get_rwlock() const { return rwlock_.get(); }
  void set_rwlock(RWLock* lock) { rwlock_ = lock; }

  /// Whoever precomputes the materials clears it, and holds the lock meanwhile.
  bool precomputeRequired = true;
  Lock precomputeLock;
  /// While it is false, the compounds of this subproblem are empty.
  bool consistency = true;

protected:
  CSubProblem() = default;

private:
  void leaveMesh();
  void do_undefine_field(const Field& field);
  /// The last one, or a new one if the elements or their rows and columns have changed since.
  std::shared_ptr<const AssemblyPlan> assemblyPlan() const;

  WeakRef<FEMesh> mesh_;
  WeakRef<RWLock> rwlock_;
  int nodeNumber_ = 0;
  bool staticStepper_ = true;

  // By index()
  boost::container::flat_set<int> definedFields_, activeFields_, activeEquations_;
  boost::container::flat_map<int, int> fluxActivity_;

  DoFMap eqnMapping_;  ///< from the mesh's degrees of freedom to its equations
  DoFMap mesh2subpDoFMap_, mesh2subpEqnMap_;
  std::map<int, int> derivMap_;
  std::set<int> slaveDoFs_;
  Recovery recovery_{*this};
  mutable std::shared_ptr<const AssemblyPlan> assemblyPlan_;
};

long get_globalCSubProblemCount();

}  // namespace zem
