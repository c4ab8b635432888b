// Static solves to test with, and a composite whose answers are known.
#pragma once

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "engine/linalg/cnonlinearsolver.h"
#include "engine/linalg/solvers.h"
#include "engine/subproblem/boundarycond.h"
#include "engine/subproblem/subproblemkinds.h"
#include "support/materialfixtures.h"

namespace zem {

using Region = std::function<bool(const Coord3D&)>;
/// The points with that coordinate along that axis.
Region plane(int axis, double level);

/// A field, and the equation that is solved for it component by component.
struct Unknown {
  const Field& field;
  const Equation& equation;
};

/// The steps of a solve, in the order of their use.
///
///   Analysis heat(mesh, {{temperature, heatEquation}});
///   heat.fix(temperature, 0, plane(0, 0), 300);
///   heat.assemble();
///   heat.solve();
class Analysis {
public:
  /// Activates the unknowns, prepares the materials with every property active that can be
  /// computed, and makes an empty system. A subproblem may come with further fields defined.
  Analysis(FEMesh& mesh, std::vector<Unknown> unknowns,
           std::unique_ptr<CSubProblem> part = std::make_unique<CEntireMeshSubProblem>());

  /// A Dirichlet condition on one component of one of the unknowns.
  void fix(const Field& field, int component, const Region& where, double value);
  /// Makes the nodes there float together, each above the first by as much as its profile is.
  void tie(const Field& field, int component, const Region& where,
           const std::function<double(const Coord3D&)>& profile);
  /// A Neumann condition: a Python expression for the tuple, in x, y, z, t, nx, ny and nz.
  void load(const Flux& flux, const FaceSet& faces, const std::string& expression);

  void assemble();
  /// By conjugate gradients with Jacobi's preconditioner, or, for a system that is not definite,
  /// such as a coupled one, by BiCGStab. The mesh gets the solution.
  SolverResult solve(double tolerance = 1e-12, bool definite = true);
  /// What solve() hands to its solver: the system of the free degrees of freedom, its right-hand
  /// side and start, and all degrees of freedom as they stand.
  struct Solvable {
    SparseMat K;
    DoubleVec b, x, dofs;
  };
  Solvable solvable();
  /// A copy of the system with every degree of freedom free and every equation independent.
  std::unique_ptr<LinearizedSystem> wholeSystem() const;
  /// u · K u over all degrees of freedom, the fixed ones included.
  double energy() const;

  std::unique_ptr<CSubProblem> subproblem;
  std::unique_ptr<LinearizedSystem> system;
  CNonlinearSolver solver{false};

private:
  struct FloatingCondition {
    Unknown unknown;
    int component;
    std::vector<FuncNode*> nodes;
    std::function<double(const Coord3D&)> profile;
  };

  const Unknown& unknownOf(const Field& field) const;
  std::vector<FuncNode*> nodesIn(const Region& where) const;
  void apply(const FloatingCondition& condition);

  std::vector<Unknown> unknowns_;
  std::vector<FloatingCondition> ties_;
  FloatBCApp floating_;
};

/// The largest error of one component at any node.
double nodalError(const FEMesh& mesh, const Field& field, int component, auto exact) {
  double error = 0;
  for (const FuncNode* node : mesh.funcnodes()) {
    const double difference = field.value(mesh, *node, component) - exact(node->position());
    if (!(std::abs(difference) <= error)) error = std::abs(difference);
  }
  return error;
}

/// Gives each function node of the subproblem a patch for each material around it: the elements of
/// that material that hold the node.
void addPatchesAroundNodes(CSubProblem& subproblem);

/// Gives the material an isotropic conductivity, or an isotropic elasticity.
void addConductivity(TestMaterial& material, double k);
void addElasticity(TestMaterial& material, double lambda, double mu);

/// The unit cube in n³ voxels and as many grid cubes. The voxels that `isInclusion` picks by their
/// centres have conductivity 10 and Lamé constants 6 and 9; the others have 1, 1 and 0.5.
struct Composite : StandardQuantities {
  /// A ball of radius 0.3 in the middle.
  static bool inBall(const Coord3D& p);
  Composite(int n, int order, const Region& isInclusion = inBall);

  /// Component 0 of the field is 1 on x = 1, and all else on that side and on x = 0 is 0.
  Analysis stretched(const Unknown& unknown) const;

  TestMaterial matrix, inclusion;
  std::unique_ptr<CMicrostructure> microstructure;
  SkeletonOwner<CSkeleton> skeleton;
  std::unique_ptr<FEMesh> mesh;
};

}  // namespace zem
