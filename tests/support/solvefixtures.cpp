/*
 * Runs static finite element solves for tests. The constructor readies subproblem, materials and
 * an empty system; conditions are then added, assemble() fills the system, and solve() reduces it
 * to the free unknowns, solves it and writes the result to the mesh. Fixed values live in the mesh
 * and ties in a list, and both enter the equations when solvable() builds the reduced system. The
 * rest makes recovery patches, and a cube of two materials to solve on.
 */
#include "support/solvefixtures.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/linalg/diagpre.h"
#include "engine/property/elasticity/elasticity.h"
#include "engine/property/heatconductivity/heatconductivity.h"

namespace zem {

Region plane(int axis, double level) {
  // Captures by value, as the region outlives this call. The tolerance admits coordinates that are
  // off by rounding.
  return [=](const Coord3D& p) { return std::abs(p[axis] - level) < 1e-12; };
}

Analysis::Analysis(FEMesh& mesh, std::vector<Unknown> unknowns, std::unique_ptr<CSubProblem> part)
    : subproblem(std::move(part)), unknowns_(std::move(unknowns)) {
  subproblem->set_mesh(&mesh);
  std::vector<CConjugatePair> pairs;
  for (const auto& [field, equation] : unknowns_) {
    subproblem->define_field(field);
    subproblem->activate_field(field);
    subproblem->activate_equation(equation);
    for (int i = 0; i < field.ndof(); ++i) {
      const FieldIndex component(field.components(), i);
      // Pairs each component of the equation with the same one of the field: three pairs for a
      // displacement.
      pairs.emplace_back(equation, component, field, component);
    }
  }

  // Fields and equations are set up by now, as the question of whether a property is computable
  // depends on the subproblem.
  for (const Material* material : subproblem->getMaterials()) {
    material->cprecompute(*subproblem);
    for (Property* property : material->properties()) {
      property->cross_reference(const_cast<Material&>(*material));
      subproblem->cache_active_prop(*property, property->is_computable(*subproblem));
    }
    // A loop of its own, so that all properties of the material are cross-referenced before one
    // precomputes.
    for (Property* property : material->properties()) property->precompute(mesh);
  }

  // The mapping must be known before the fields are mapped, and both before the system is made.
  subproblem->set_equation_mapping(pairs);
  subproblem->mapFields();
  system = subproblem->new_linear_system(0);
}

const Unknown& Analysis::unknownOf(const Field& field) const {
  // Matches by address, so the field must be one that the analysis was made with.
  return *std::ranges::find(unknowns_, &field, [](const Unknown& u) { return &u.field; });
}

std::vector<FuncNode*> Analysis::nodesIn(const Region& where) const {
  std::vector<FuncNode*> nodes = subproblem->funcnodes();
  std::erase_if(nodes, [&](const Node* node) { return !where(node->position()); });
  return nodes;
}

void Analysis::fix(const Field& field, int component, const Region& where, double value) {
  for (const FuncNode* node : nodesIn(where)) {
    // The value goes into the mesh, from which solvable() reads it. Equation and degree of freedom
    // are fixed together, which keeps the reduced system square.
    field.setvalue(subproblem->mesh(), *node, component, value);
    system->fixdof(field(*node, component));
    system->fixeqn(unknownOf(field).equation.nodaleqn(*node, component));
  }
}

void Analysis::tie(const Field& field, int component, const Region& where,
                   const std::function<double(const Coord3D&)>& profile) {
  // Only noted here, because solvable() rebuilds the maps and has to apply the ties afresh each
  // time. The region must hold at least one node, since the first serves as master.
  ties_.push_back({unknownOf(field), component, nodesIn(where), profile});
}

void Analysis::load(const Flux& flux, const FaceSet& faces, const std::string& expression) {
  // The expression becomes the body of a lambda, so "(x, 0, 0)" is a load that grows with x.
  const PyRef callback = python("lambda data, x, y, z, t, nx, ny, nz: " + expression);
  NeumannBCApp(*subproblem, *system, flux, faces).integrate(callback, callback, system->time());
}

void Analysis::apply(const FloatingCondition& condition) {
  const auto& [unknown, i, nodes, profile] = condition;
  const FuncNode& master = *nodes.front();
  const int dof = system->getSubproblemDoFIndex(master, unknown.field, i);
  const int eqn = system->getSubproblemEqnIndex(master, unknown.equation, i);
  // The first node is the master, and the others are mapped to its degree of freedom and equation.
  for (const FuncNode* slave : std::span(nodes).subspan(1)) {
    floating_.editmap(*system, profile(slave->position()), *slave, unknown.field, i,
                      unknown.equation, i, dof, eqn, subproblem->getDerivIndex(dof),
                      profile(master.position()));
  }
}

void Analysis::assemble() {
  // Makes this subproblem the mesh's current one first, as several analyses may share a mesh.
  subproblem->mesh().setCurrentSubProblem(subproblem.get());
  // Clearing first lets assemble() be called again without adding to old results.
  system->clearMatrices();
  system->clearJacobian();
  system->clearBodyRhs();
  system->clearResidual();
  subproblem->make_linear_system(*system, solver);
}

Analysis::Solvable Analysis::solvable() {
  system->build_submatrix_maps();
  // Starts from no floating conditions, so that a second solve does not count the ties twice.
  floating_ = {};
  // Ties change the maps, so they come after the maps are built and before the reduced matrices
  // are.
  for (const FloatingCondition& condition : ties_) apply(condition);
  system->cleanmaps();
  system->build_MCK_maps();
  DoubleVec dofs = subproblem->get_meshdofs();
  // Needs the mesh's values, since the fixed ones move to the right-hand side.
  system->find_fix_bndy_rhs(dofs);
  system->profile_rhs(floating_);
  DoubleVec x = system->get_unknowns_MCK(dofs);
  return {system->K_MCK(), system->rhs_MCK(), std::move(x), std::move(dofs)};
}

SolverResult Analysis::solve(double tolerance, bool definite) {
  auto [K, b, x, dofs] = solvable();
  const auto method = definite ? solveCG : solveBiCGStab;
  // `x` is the start and receives the solution. The result is not examined here; callers must look
  // at it themselves.
  const SolverResult result = method(K, b, DiagPreconditionerCore(K), 20000, tolerance, x);

  // The slaves get their masters' values, and are written with their offsets on top.
  dofs = system->set_unknowns_MCK(x, dofs);
  for (const auto& [unknown, i, nodes, profile] : ties_) {
    const int master = system->getSubproblemDoFIndex(*nodes.front(), unknown.field, i);
    for (const FuncNode* node : nodes) {
      // The master's own offset is 0. With the profile x, a master at x = 0.2 with value 7 puts
      // 7.3 on a node at x = 0.5.
      const double offset = profile(node->position()) - profile(nodes.front()->position());
      unknown.field.setvalue(subproblem->mesh(), *node, i, dofs[master] + offset);
    }
  }
  subproblem->set_meshdofs(dofs);
  subproblem->post_process();
  return result;
}

std::unique_ptr<LinearizedSystem> Analysis::wholeSystem() const {
  // Works on a clone, so the conditions of the analysis itself stay in force.
  std::unique_ptr<LinearizedSystem> whole = system->clone_();
  whole->resetFieldFlags();
  whole->build_submatrix_maps();
  whole->build_MCK_maps();
  return whole;
}

double Analysis::energy() const {
  const std::unique_ptr<LinearizedSystem> whole = wholeSystem();
  const DoubleVec u = whole->get_unknowns_MCK(subproblem->get_meshdofs());
  return dot(u, whole->K_MCK() * u);
}

void addPatchesAroundNodes(CSubProblem& subproblem) {
  // Keyed by node and material, so a node between two materials gets two patches, each with
  // elements of one material only.
  std::map<std::pair<int, const Material*>, std::vector<int>> around;
  for (const Element* element : subproblem.elements()) {
    for (const FuncNode* node : element->funcnodes()) {
      around[{node->index(), element->material()}].push_back(element->get_index());
    }
  }
  std::vector<int> nodes;
  nodes.reserve(around.size());
  // Such a node is listed here once for each of its materials.
  for (const auto& [key, elements] : around) nodes.push_back(key.first);
  Recovery& recovery = subproblem.recovery();
  recovery.init_scpatches(nodes);
  for (const auto& [key, elements] : around) {
    const auto [node, material] = key;
    recovery.add_scpatch(node, material, 1, elements, std::array{node}, false);
  }
}

void addConductivity(TestMaterial& material, double k) {
  auto& property = material.add<IsoHeatConductivity>("ThermalConductivity", "conductivity", k);
  const StandardQuantities standard;
  property.require_field(standard.temperature);
  material.material.registerFlux(property, standard.heatFlux);
}

void addElasticity(TestMaterial& material, double lambda, double mu) {
  auto& property = material.add<CIsoElasticityProp>("Elasticity", python("None"), "elasticity",
                                                    Cijkl::isotropic(lambda + 2 * mu, lambda));
  const StandardQuantities standard;
  property.require_field(standard.displacement);
  material.material.registerFlux(property, standard.stress);
}

bool Composite::inBall(const Coord3D& p) { return norm2(p - Coord3D(0.5, 0.5, 0.5)) < 0.3 * 0.3; }

// The elements point to the two materials, so the composite must stay where it is while its mesh
// is in use.
Composite::Composite(int n, int order, const Region& isInclusion)
    : microstructure(makeMicrostructure({n, n, n}, {1, 1, 1})),
      skeleton(makeGrid(*microstructure, {n, n, n})) {
  addConductivity(matrix, 1);
  addElasticity(matrix, 1, 0.5);
  addConductivity(inclusion, 10);
  addElasticity(inclusion, 6, 9);
  mesh = makeMesh(*skeleton, order, [&](const CSkeletonElement& element) {
    Coord3D centre = element.center();
    // Moves the centre of a tetrahedron to that of its voxel, so all tetrahedra of a cube get one
    // material. With n = 4, 0.6 becomes (2 + 0.5) / 4 = 0.625.
    for (int i = 0; i < 3; ++i) centre[i] = (std::floor(centre[i] * n) + 0.5) / n;
    return &(isInclusion(centre) ? inclusion : matrix).material;
  });
}

// The analysis refers to this composite's mesh, and must not outlive it.
Analysis Composite::stretched(const Unknown& unknown) const {
  Analysis analysis(*mesh, {unknown});
  for (int i = 0; i < unknown.field.ndof(); ++i) {
    analysis.fix(unknown.field, i, plane(0, 0), 0);
    analysis.fix(unknown.field, i, plane(0, 1), i == 0);
  }
  return analysis;
}

}  // namespace zem
