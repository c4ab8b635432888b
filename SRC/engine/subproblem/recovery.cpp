/*
 * Turns fluxes sampled at the superconvergent points of elements into values at nodes, and
 * measures elements by them. Patch records, patches and nodal flux records must exist before
 * Recovery::recover_fluxes(), which first stores the samples of every element in a patch in one
 * array, then lets each patch fit its share and hand nodal values back through add_this_flux().
 * There they are averaged for each material and flux apart. Later reads interpolate these means
 * with the shape functions. zz_L2_estimate() compares the result with the directly evaluated flux,
 * while zz_L2_weights() uses the evaluated flux alone.
 */
#include "engine/subproblem/recovery.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <string_view>

#include "common/runtime/printing.h"
#include "common/runtime/zemcerr.h"
#include "common/runtime/zemerror.h"
#include "engine/physics/elementevaluator.h"
#include "engine/physics/flux.h"
#include "engine/subproblem/csubproblem.h"

namespace zem {
namespace {

/// The powers of x and y in each term of the basis.
constexpr std::array<std::array<int, 2>, 16> powers{{{0, 0},
                                                     {1, 0},
                                                     {0, 1},
                                                     {1, 1},
                                                     {2, 0},
                                                     {0, 2},
                                                     {2, 1},
                                                     {1, 2},
                                                     {2, 2},
                                                     {3, 0},
                                                     {0, 3},
                                                     {3, 1},
                                                     {1, 3},
                                                     {3, 2},
                                                     {2, 3},
                                                     {3, 3}}};

/// The sizes of the complete bases: linear, bilinear, quadratic, biquadratic and bicubic.
constexpr std::array<int, 6> completeSizes{16, 9, 6, 4, 3, 1};

// A term whose column of samples lies within this angle of those of the terms before it is not
// determined by the samples; nor is one whose samples are negligible beside the constant's.
constexpr double dependentTerm = 1e-8;
constexpr double vanishingTerm = 1e-12;

/// The patch's samples, moved to their centre and scaled to [-1, 1], so that the fit is well
/// conditioned wherever its samples lie. The fitted polynomial is the same either way.
struct LocalCoordinates {
  // The centre is the mean of the points, and the scale the largest distance from it in x or y.
  // Points with x of 10, 12 and 17 and one common y give centre 13 and scale 4, so x becomes
  // -0.75, -0.25 and 1. z does not count towards the scale, as the basis ignores it.
  explicit LocalCoordinates(std::span<const Coord3D> points) {
    for (const Coord3D& p : points) centre += p;
    if (!points.empty()) centre *= 1.0 / std::ssize(points);
    for (const Coord3D& p : points) {
      scale = std::max({scale, std::abs(p[0] - centre[0]), std::abs(p[1] - centre[1])});
    }
    // One point, or several that coincide in x and y, would leave 0 here, and operator() divides
    // by it.
    if (scale == 0) scale = 1;
  }
  Coord3D operator()(const Coord3D& p) const { return (p - centre) * (1 / scale); }

  Coord3D centre;
  double scale = 0;
};

/// Least squares by Householder's QR of the s x n matrix P of the terms at the samples
/// (column-major), applied to the s x m values V as well. Without pivoting, the factors of the
/// leading columns are those of the whole, so one pass finds how many terms the samples determine:
/// the result is the largest complete basis of those, and the first rows of V hold its
/// coefficients.
int leastSquares(std::vector<double>& P, int s, int n, std::vector<double>& V, int m) {
  // The full length of each column, against which the loop below measures what is left of it from
  // row k down once the earlier terms are taken out.
  std::vector<double> norms(n);
  for (int k = 0; k < n; ++k) {
    for (int i = 0; i < s; ++i) norms[k] += P[k * s + i] * P[k * s + i];
    norms[k] = std::sqrt(norms[k]);
  }
  // Subtracts beta (v . column) v in rows k and below. The rows above are finished parts of the
  // triangle and must stay as they are.
  const auto reflect = [&](double* column, const double* v, int k, double beta) {
    double dot = 0;
    for (int i = k; i < s; ++i) dot += v[i] * column[i];
    for (int i = k; i < s; ++i) column[i] -= beta * dot * v[i];
  };

  std::vector<double> v(s);
  int determined = 0;
  for (int k = 0; k < std::min(n, s); ++k) {
    double alpha = 0;
    for (int i = k; i < s; ++i) alpha += P[k * s + i] * P[k * s + i];
    alpha = std::sqrt(alpha);
    // What remains from row k down is the part of the term that the earlier terms cannot express.
    // The second test is needed because a column of mere roundoff can still look independent
    // beside its own tiny length. Samples on a line of constant y have a vanishing y column, so
    // the loop stops at k = 2 with two terms determined. The negated form also stops at a NaN.
    if (!(alpha > dependentTerm * norms[k] && norms[k] > vanishingTerm * norms[0])) break;
    // With the sign opposite to the diagonal's, the subtraction from v[k] adds magnitudes: no
    // digits cancel, and length cannot become 0.
    if (P[k * s + k] > 0) alpha = -alpha;
    std::fill(v.begin(), v.end(), 0.0);
    for (int i = k; i < s; ++i) v[i] = P[k * s + i];
    v[k] -= alpha;
    double length = 0;
    for (int i = k; i < s; ++i) length += v[i] * v[i];
    // Column k is itself reflected, which leaves alpha on its diagonal and about 0 below, so v has
    // to be a copy. V must undergo the same reflections, or its rows would no longer match the
    // triangle.
    for (int j = k; j < n; ++j) reflect(&P[j * s], v.data(), k, 2 / length);
    for (int c = 0; c < m; ++c) reflect(&V[c * s], v.data(), k, 2 / length);
    determined = k + 1;
  }
  // The search finds an entry as long as there is a sample, because the first column is all ones
  // and passes the test. Five determined terms give size 4. Two give size 1, whose fit is the mean
  // of the samples.
  const int size =
      *std::ranges::find_if(completeSizes, [&](int terms) { return terms <= determined; });
  for (int c = 0; c < m; ++c) {
    double* const b = &V[c * s];
    // Back substitution from the last term up, so that each b[j] used is already a coefficient.
    // Only the leading size x size triangle is read, which is why dropping terms needs no new
    // factorization.
    for (int i = size - 1; i >= 0; --i) {
      for (int j = i + 1; j < size; ++j) b[i] -= P[j * s + i] * b[j];
      b[i] /= P[i * s + i];
    }
  }
  return size;
}

// This sum is also the stride of the stored samples: one point takes so many consecutive values.
int componentsOf(std::span<Flux* const> fluxes) {
  return std::accumulate(fluxes.begin(), fluxes.end(), 0,
                         [](int sum, const Flux* flux) { return sum + flux->ndof(); });
}

}  // namespace

double basis(int k, const Coord3D& x) {
  if (k < 0 || k >= std::ssize(powers)) throw ErrBadIndex(k);
  // An exponent of 0 gives 1 even for base 0, so term 0 is 1 everywhere, as leastSquares() relies
  // on. Term 6 has the powers 2 and 1, and is 9 * 2 = 18 at x = 3, y = 2.
  const auto power = [](double base, int exponent) {
    double result = 1;
    for (int i = 0; i < exponent; ++i) result *= base;
    return result;
  };
  return power(x[0], powers[k][0]) * power(x[1], powers[k][1]);
}

// RecoveredFlux and NodalFluxes

void RecoveredFlux::average(const DoubleVec& v) {
  // The old mean counts as `count` values: a mean of 4 from two values and a new 10 give (4 * 2 +
  // 10) / 3 = 6. The count may rise only after all components are done.
  for (std::size_t i = 0; i < value.size(); ++i) value[i] = (value[i] * count + v[i]) / (count + 1);
  ++count;
}

int NodalFluxes::mat_index(const Material* material) const {
  const auto found = std::ranges::find(materials_, material);
  return found == materials_.end() ? -1 : static_cast<int>(found - materials_.begin());
}

int NodalFluxes::flux_index(const Flux* flux) const {
  const auto found = std::ranges::find(fluxes_, flux);
  return found == fluxes_.end() ? -1 : static_cast<int>(found - fluxes_.begin());
}

void NodalFluxes::add_flux_value(const Material* material, const Flux* flux, DoubleVec value) {
  // Both must be listed before the key is formed, so that no key holds -1. The lists only grow,
  // which keeps the indices in earlier keys valid.
  if (mat_index(material) < 0) materials_.push_back(material);
  if (flux_index(flux) < 0) fluxes_.push_back(flux);
  const std::pair key{mat_index(material), flux_index(flux)};
  if (const auto found = values_.find(key); found != values_.end()) {
    found->second.average(value);
  } else {
    values_.emplace(key, RecoveredFlux(std::move(value)));
  }
}

const RecoveredFlux& NodalFluxes::recovered(const Material* material, const Flux* flux) const {
  // An unknown material or flux gives an index of -1, which no stored key has, so it ends in the
  // same error as a pair without a value.
  const auto found = values_.find({mat_index(material), flux_index(flux)});
  if (found == values_.end()) {
    throw ErrProgrammingError(concat("Nothing was recovered of ", flux->name(), " here"));
  }
  return found->second;
}

double NodalFluxes::get_flux_component(const Material* material, const Flux* flux, int i) const {
  const DoubleVec& value = recovered(material, flux).value;
  return value[checkedIndex(i, static_cast<int>(value.size()))];
}

OutputValue NodalFluxes::get_flux_output(const Material* material, const Flux* flux) const {
  OutputValue output = flux->newOutputValue();
  std::ranges::copy(recovered(material, flux).value, output.values().begin());
  return output;
}

// CSCPatch and NodalSCPatches

CSCPatch::CSCPatch(const CSubProblem& subproblem, int order, const Material* material,
                   std::span<const int> elements, std::span<const int> nodes, bool flag)
    : subproblem_(subproblem),
      order_(order),
      material_(material),
      elements_(elements.begin(), elements.end()),
      nodes_(nodes.begin(), nodes.end()),
      flag_(flag) {
  // The lookups are made only for their range check, so that a bad index fails here and not in the
  // middle of a recovery.
  const FEMesh& mesh = subproblem.mesh();
  for (int element : elements_) mesh.getElement(element);
  for (int node : nodes_) mesh.getNode(node);
}

int CSCPatch::nsamples() const {
  const FEMesh& mesh = subproblem_.mesh();
  int samples = 0;
  for (int element : elements_) samples += mesh.getElement(element).nSCpoints();
  return samples;
}

// With order 1, 5 samples give 4 terms and 3 give 3. With another order, 4 samples still give 6,
// and leastSquares() then cuts the fit to at most 4.
int CSCPatch::get_size() const {
  const int samples = nsamples();
  if (samples >= 16) return 16;
  if (samples >= 9) return 9;
  if (order_ != 1 || samples >= 6) return 6;
  return samples >= 4 ? 4 : 3;
}

void CSCPatch::recover_fluxes(Recovery& recovery, std::span<Flux* const> fluxes) const {
  const FEMesh& mesh = subproblem_.mesh();
  std::vector<Coord3D> points;
  for (int index : elements_) {
    const Element& element = mesh.getElement(index);
    for (int j = 0; j < element.nSCpoints(); ++j) {
      // The order, by element and then by point, must be that of evaluateSamples(), since the
      // points and the stored values are matched by position alone.
      points.push_back(element.from_master(element.getMasterSCpoint(j)));
    }
  }
  const LocalCoordinates local(points);

  // The terms and the values of every flux component at each sample.
  const int n = get_size(), m = componentsOf(fluxes), count = static_cast<int>(points.size());
  // Without components the stride m would be 0 and the loop over the values would not advance.
  if (count == 0 || m == 0) return;
  std::vector<double> P(count * n), V(count * m);
  int sample = 0;
  for (int index : elements_) {
    const std::span<const double> values = recovery.samples(index);
    for (std::size_t at = 0; at < values.size(); at += m, ++sample) {
      for (int t = 0; t < n; ++t) P[t * count + sample] = basis(t, local(points[sample]));
      for (int c = 0; c < m; ++c) V[c * count + sample] = values[at + c];
    }
  }
  const int size = leastSquares(P, count, n, V, m);

  std::array<double, 16> p;
  for (int index : nodes_) {
    const Node& node = mesh.getNode(index);
    // The nodes must go through the same centring and scaling as the samples, because the
    // coefficients belong to the local coordinates.
    const Coord3D x = local(node.position());
    for (int t = 0; t < size; ++t) p[t] = basis(t, x);
    int first = 0;
    for (const Flux* flux : fluxes) {
      DoubleVec value(flux->ndof());
      for (int i = 0; i < flux->ndof(); ++i) {
        // Each component has a column of `count` entries in V, of which the first `size` are now
        // its coefficients.
        const double* const coefficients = &V[(first + i) * count];
        value[i] = std::inner_product(p.begin(), p.begin() + size, coefficients, 0.0);
      }
      first += flux->ndof();
      recovery.add_this_flux(material_, flux, node, std::move(value));
    }
  }
}

const CSCPatch& NodalSCPatches::patchOf(const Material* material) const {
  // The earliest patch added wins. A later one of the same material still takes part in
  // recover_fluxes().
  for (const auto& patch : patches_) {
    if (patch->material() == material) return *patch;
  }
  throw ErrProgrammingError("Material not found");
}

std::vector<int> NodalSCPatches::get_elements_from_patch(const Material* material) const {
  return patchOf(material).get_elements();
}

std::vector<int> NodalSCPatches::get_nodes_from_patch(const Material* material) const {
  return patchOf(material).get_nodes();
}

void NodalSCPatches::mark_elements(std::vector<bool>& wanted) const {
  for (const auto& patch : patches_) {
    for (int element : patch->get_elements()) {
      wanted[checkedIndex(element, static_cast<int>(wanted.size()))] = true;
    }
  }
}

void NodalSCPatches::recover_fluxes(Recovery& recovery, std::span<Flux* const> fluxes) const {
  for (const auto& patch : patches_) patch->recover_fluxes(recovery, fluxes);
}

// Recovery

namespace {

/// The record of the node, whichever constness the map has.
template <class Records>
auto& recordOf(Records& records, int node, std::string_view what) {
  const auto found = records.find(node);
  if (found == records.end()) {
    throw ErrProgrammingError(concat("Node ", node, " has no record of ", what));
  }
  return found->second;
}

}  // namespace

NodalSCPatches& Recovery::patchRecord(int node) {
  return recordOf(patchRecords_, node, "recovery patches");
}

const NodalSCPatches& Recovery::patchRecord(int node) const {
  return recordOf(patchRecords_, node, "recovery patches");
}

NodalFluxes& Recovery::fluxRecord(int node) {
  return recordOf(fluxRecords_, node, "recovered fluxes");
}

const NodalFluxes& Recovery::fluxRecord(int node) const {
  return recordOf(fluxRecords_, node, "recovered fluxes");
}

void Recovery::init_scpatches(std::span<const int> nodes) {
  // Replacing a record also destroys the patches it owned.
  for (int node : nodes) patchRecords_.insert_or_assign(node, NodalSCPatches());
}

void Recovery::add_scpatch(int node, const Material* material, int order,
                           std::span<const int> elements, std::span<const int> nodes, bool flag) {
  NodalSCPatches& record = patchRecord(node);
  record.add_patch(std::make_unique<CSCPatch>(subproblem_, order, material, elements, nodes, flag));
}

std::vector<int> Recovery::get_elements_from_patch(int node, const Material* material) const {
  return patchRecord(node).get_elements_from_patch(material);
}

std::vector<int> Recovery::get_nodes_from_patch(int node, const Material* material) const {
  return patchRecord(node).get_nodes_from_patch(material);
}

void Recovery::init_nodalfluxes() {
  for (const FuncNode* node : subproblem_.funcnodes()) {
    fluxRecords_.insert_or_assign(node->index(), NodalFluxes());
  }
}

// On the calling thread, since a flux value may come from a property written in Python.
void Recovery::evaluateSamples(std::span<Flux* const> fluxes) {
  const FEMesh& mesh = subproblem_.mesh();
  std::vector<bool> wanted(mesh.nelements());
  // Neighbouring patches share elements. Marking them first lets each be evaluated once, however
  // many patches use it.
  for (const auto& [node, record] : patchRecords_) record.mark_elements(wanted);
  samples_.clear();
  sampleRanges_.assign(mesh.nelements(), {});
  for (int index = 0; index < mesh.nelements(); ++index) {
    if (!wanted[index]) continue;
    const Element& element = mesh.getElement(index);
    const std::size_t first = samples_.size();
    ElementEvaluator at(mesh, element);
    for (int j = 0; j < element.nSCpoints(); ++j) {
      at.moveTo(element.getMasterSCpoint(j));
      for (const Flux* flux : fluxes) {
        std::ranges::copy(flux->evaluate(at), std::back_inserter(samples_));
      }
    }
    // Offsets are kept, not pointers, since samples_ may reallocate as it grows. Four points with
    // fluxes of 3 and 1 components take 16 values.
    sampleRanges_[index] = {first, samples_.size() - first};
  }
}

std::span<const double> Recovery::samples(int element) const {
  // An element in no patch has the range {0, 0} and yields an empty span. The span points into
  // samples_, so the next evaluateSamples() invalidates it.
  const auto [first, count] = sampleRanges_[element];
  return std::span(samples_).subspan(first, count);
}

void Recovery::recover_fluxes() {
  const std::vector<Flux*> fluxes = subproblem_.all_fluxes();
  // Must come first, and with the same list of fluxes, because the patches read the stored samples
  // by position.
  evaluateSamples(fluxes);
  for (const auto& [node, record] : patchRecords_) record.recover_fluxes(*this, fluxes);
}

void Recovery::add_this_flux(const Material* material, const Flux* flux, const Node& node,
                             DoubleVec value) {
  // Throws if init_nodalfluxes() made no record for the node, so a patch may serve only the
  // subproblem's function nodes.
  fluxRecord(node.index()).add_flux_value(material, flux, std::move(value));
}

DoubleVec Recovery::get_recovered_flux(const Flux& flux, const Element& element,
                                       const MasterCoord& x) const {
  ElementEvaluator at(subproblem_.mesh(), element);
  at.moveTo(x);
  DoubleVec result(flux.ndof());
  for (int n = 0; n < element.nfuncnodes(); ++n) {
    const NodalFluxes& record = fluxRecord(element.funcnode(n).index());
    for (int i = 0; i < flux.ndof(); ++i) {
      // Reads the means of the element's own material, so at a node between two materials each
      // side keeps its own value.
      result[i] += record.get_flux_component(element.material(), &flux, i) * at.shapeValues()[n];
    }
  }
  return result;
}

void Recovery::report_recovered_fluxes(const Element& element, const Coord3D& point) const {
  const MasterCoord x = element.to_master(point);
  for (const Flux* flux : subproblem_.all_fluxes()) {
    zemcerr << flux->name() << std::endl;
    for (double component : get_recovered_flux(*flux, element, x))
      zemcerr << component << std::endl;
    zemcerr << "==========================" << std::endl;
  }
}

double Recovery::zz_L2_estimate(const Element& element, const Flux& flux) const {
  ElementEvaluator at(subproblem_.mesh(), element);
  double error = 0, norm = 0;
  // Twice the degree of the shape functions, as the integrand squares a field interpolated with
  // them.
  for (const GaussPoint& point : element.integrator(2 * element.shapefun_degree())) {
    at.moveTo(point);
    const DoubleVec recovered = get_recovered_flux(flux, element, at.mastercoord());
    const Flux::Values computed = flux.evaluate(at);
    for (int i = 0; i < flux.ndof(); ++i) {
      error += at.weight() * (recovered[i] - computed[i]) * (recovered[i] - computed[i]);
      norm += at.weight() * recovered[i] * recovered[i];
    }
  }
  // A recovered flux of 2 against a computed 1.5 throughout gives sqrt(0.25 / 4) = 0.25, whatever
  // the element's size.
  return norm == 0 ? 0 : std::sqrt(error / norm);
}

std::vector<double> Recovery::zz_L2_weights(const Flux& flux, double a, double b) const {
  const std::vector<Element*> elements = subproblem_.elements();
  if (elements.empty()) return {};
  const int order = 2 * elements.front()->shapefun_degree();
  std::vector<double> norms;
  for (const Element* element : elements) {
    ElementEvaluator at(subproblem_.mesh(), *element);
    double norm = 0;
    for (const GaussPoint& point : element->integrator(order)) {
      at.moveTo(point);
      for (double component : flux.evaluate(at)) norm += at.weight() * component * component;
    }
    norms.push_back(norm);
  }

  // minmax() returns copies, so the loop below can overwrite norms. It needs a non-empty range,
  // which the early return ensures.
  const auto [lowest, highest] = std::ranges::minmax(norms);
  // Entries from 0 to 10 with a = 0.2 and b = 0.6 give low 2 and high 6. An entry of 4 then has
  // distance 0 and weight 1/2, and one of 6 has distance 4 and weight of about 0.9999. If all
  // entries are equal, each gets 1/2.
  const double low = lowest + a * (highest - lowest), high = lowest + b * (highest - lowest);
  for (double& norm : norms) {
    const double distance = 2 * norm - (low + high);
    // A range of one norm is the limit of ever steeper steps.
    const double step = high == low ? (distance > 0) - (distance < 0)
                                    : std::erf(distance * 2.718281828459045 / (high - low));
    norm = 0.5 + 0.5 * step;
  }
  return norms;
}

}  // namespace zem
