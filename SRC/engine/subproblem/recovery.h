// Superconvergent patch recovery of fluxes at the nodes, and the Zienkiewicz-Zhu error estimate.
//
//   Recovery& recovery = subproblem.recovery();
//   recovery.init_scpatches(patchNodes);
//   recovery.add_scpatch(node, material, order, elements, nodes, flag);   // for every patch
//   recovery.init_nodalfluxes();
//   recovery.recover_fluxes();
//   double error = recovery.zz_L2_estimate(element, flux);
//
// A patch fits a polynomial in x and y to the flux at the superconvergent points of its elements,
// all of one material, and evaluates it at the nodes that it serves. The basis has no z: a patch
// whose samples differ only in z sees one sample.
#pragma once

#include <map>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include <boost/container/flat_map.hpp>

#include "common/values/coord.h"
#include "common/values/doublevec.h"
#include "engine/elements/mastercoord.h"
#include "engine/tensors/outputval.h"

namespace zem {

class CSubProblem;
class Element;
class FEMesh;
class Flux;
class Material;
class Node;
class Recovery;

/// A running mean of recovered values, each of equal weight.
struct RecoveredFlux {
  explicit RecoveredFlux(DoubleVec v) : value(std::move(v)) {}
  void average(const DoubleVec& v);

  DoubleVec value;
  int count = 1;
};

/// What one node has recovered, for each material and flux apart.
class NodalFluxes {
public:
  /// -1 if it has none of the material's, or of the flux's.
  int mat_index(const Material* material) const;
  int flux_index(const Flux* flux) const;

  /// The first value of the pair starts its mean, and every later one is averaged in.
  void add_flux_value(const Material* material, const Flux* flux, DoubleVec value);
  /// Throw ErrProgrammingError if the pair has no value.
  double get_flux_component(const Material* material, const Flux* flux, int i) const;
  OutputValue get_flux_output(const Material* material, const Flux* flux) const;

private:
  const RecoveredFlux& recovered(const Material* material, const Flux* flux) const;

  std::vector<const Material*> materials_;  // in the order of their first values
  std::vector<const Flux*> fluxes_;
  boost::container::flat_map<std::pair<int, int>, RecoveredFlux> values_;
};

/// One patch: elements of one material, and the nodes at which its fit is evaluated.
class CSCPatch {
public:
  /// Takes indices in the subproblem's mesh; a bad one throws ErrBadIndex.
  CSCPatch(const CSubProblem& subproblem, int order, const Material* material,
           std::span<const int> elements, std::span<const int> nodes, bool flag);

  const Material* material() const { return material_; }
  bool flag() const { return flag_; }
  std::vector<int> get_elements() const { return elements_; }
  std::vector<int> get_nodes() const { return nodes_; }

  /// The superconvergent points of its elements.
  int nsamples() const;
  /// The number of terms that the fit tries first. Order 1 asks for fewer when the samples are
  /// few; an order other than 1 asks for at least 6.
  int get_size() const;

  /// Fits each flux to the samples that the recovery has evaluated, and hands the fit's value at
  /// each of its nodes to the recovery. Where the samples cannot determine all the terms, it fits
  /// fewer: 16, 9, 6, 4, 3 or 1.
  void recover_fluxes(Recovery& recovery, std::span<Flux* const> fluxes) const;

private:
  const CSubProblem& subproblem_;
  int order_;
  const Material* material_;
  std::vector<int> elements_, nodes_;
  bool flag_;
};

/// Term k, 0 to 15, of the recovery basis in x and y at the point: 1, x, y, xy, x², y², x²y, xy²,
/// x²y², x³, y³, x³y, xy³, x³y², x²y³, x³y³. Another k throws ErrBadIndex.
double basis(int k, const Coord3D& x);

/// The patches that recover values at one node.
class NodalSCPatches {
public:
  void add_patch(std::unique_ptr<CSCPatch> patch) { patches_.push_back(std::move(patch)); }
  /// Of the first patch of the material. Throw ErrProgrammingError "Material not found" if none.
  std::vector<int> get_elements_from_patch(const Material* material) const;
  std::vector<int> get_nodes_from_patch(const Material* material) const;
  void recover_fluxes(Recovery& recovery, std::span<Flux* const> fluxes) const;
  /// Marks the elements of its patches, by index.
  void mark_elements(std::vector<bool>& wanted) const;

private:
  const CSCPatch& patchOf(const Material* material) const;

  std::vector<std::unique_ptr<CSCPatch>> patches_;
};

/// A subproblem's patches and recovered fluxes, by node index. An operation on a node that has no
/// record throws ErrProgrammingError.
class Recovery {
public:
  explicit Recovery(const CSubProblem& subproblem) : subproblem_(subproblem) {}

  /// A new empty patch record for each node, in place of any earlier one.
  void init_scpatches(std::span<const int> nodes);
  void add_scpatch(int node, const Material* material, int order, std::span<const int> elements,
                   std::span<const int> nodes, bool flag);
  std::vector<int> get_elements_from_patch(int node, const Material* material) const;
  std::vector<int> get_nodes_from_patch(int node, const Material* material) const;

  /// A new empty record of recovered values for each function node, in place of any earlier one.
  void init_nodalfluxes();
  /// Every patch record, by ascending node index, recovers every active flux. The values add to
  /// those that the records hold already. Each element's flux is evaluated once.
  void recover_fluxes();
  void add_this_flux(const Material* material, const Flux* flux, const Node& node, DoubleVec value);
  /// The samples that recover_fluxes() evaluated: for each superconvergent point of the element,
  /// the components of each flux in turn.
  std::span<const double> samples(int element) const;

  /// Interpolated from the element's function nodes.
  DoubleVec get_recovered_flux(const Flux& flux, const Element& element,
                               const MasterCoord& x) const;
  /// Tells zemcerr each active flux's recovered components at the point, a line each, under the
  /// flux's name and above a line of equals signs.
  void report_recovered_fluxes(const Element& element, const Coord3D& point) const;

  /// The L2 norm of the difference of the recovered and computed fluxes over the element,
  /// relative to that of the recovered one; 0 if that is 0.
  double zz_L2_estimate(const Element& element, const Flux& flux) const;
  /// For each element of the subproblem, a weight between 0 and 1 that grows with its flux's L2
  /// norm: 1/2 where that lies midway between the fractions a and b of the range of the norms.
  /// Where a and b mark one norm, the weights are 0 below it, 1 above it and 1/2 at it.
  std::vector<double> zz_L2_weights(const Flux& flux, double a, double b) const;

private:
  NodalSCPatches& patchRecord(int node);
  const NodalSCPatches& patchRecord(int node) const;
  NodalFluxes& fluxRecord(int node);
  const NodalFluxes& fluxRecord(int node) const;
  void evaluateSamples(std::span<Flux* const> fluxes);

  const CSubProblem& subproblem_;
  std::map<int, NodalSCPatches> patchRecords_;
  std::map<int, NodalFluxes> fluxRecords_;
  // The samples, and where each element's begin and how many there are.
  std::vector<double> samples_;
  std::vector<std::pair<std::size_t, std::size_t>> sampleRanges_;
};

}  // namespace zem
