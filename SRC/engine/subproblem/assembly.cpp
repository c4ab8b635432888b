// The two passes over a subproblem's elements: assembly before a solve, and post-processing after.
//
// Assembly first lays out the matrices, from the degrees of freedom of the elements, and then
// integrates the elements on all cores, straight into them. The elements come in colours, none of
// which has two elements that share a node. So no two threads ever add to one row, or perturb the
// values that another reads, and the colours, taken one after the other, fix the order in which
// each entry is summed: any number of threads gives the same bits.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <numeric>

#include <oneapi/tbb/enumerable_thread_specific.h>

#include "common/progress/progressscope.h"
#include "common/python/errorbridge.h"
#include "common/python/pythonlock.h"
#include "common/runtime/parallel.h"
#include "common/runtime/scopeexit.h"
#include "engine/linalg/cnonlinearsolver.h"
#include "engine/linalg/sparsitypattern.h"
#include "engine/material/elementsystems.h"
#include "engine/subproblem/csubproblem.h"
#include "engine/subproblem/linearizedsystem.h"

namespace zem {
namespace {

/// Elements in one colour that one thread takes at a time.
constexpr std::size_t elementGrain = 4;

/// The subproblem's numbers of an element's degrees of freedom, or -1 for those outside it.
void subproblemColumns(const CSubProblem& subproblem, std::span<const int> dofmap,
                       std::vector<int>& columns) {
  columns.resize(dofmap.size());
  std::ranges::transform(dofmap, columns.begin(),
                         [&](int dof) { return subproblem.mesh2subpDoFMap().find(dof); });
}

/// The groups of an element's rows: the numbers of its function nodes.
void nodeGroups(const Element& element, std::vector<int>& groups) {
  groups.resize(element.nfuncnodes());
  for (int n = 0; n < element.nfuncnodes(); ++n) groups[n] = element.funcnode(n).index();
}

/// The elements of one loop, the bulk or the interface, that have a material, in colours.
struct ElementLoop {
  std::vector<const Element*> elements;           ///< with a material, in their order
  std::vector<std::vector<std::size_t>> colours;  ///< indices into `elements`, in their order
  std::size_t total = 0;                          ///< with those that have none
  std::string_view pattern;
};

/// The layout of the system's matrices, and the order of the elements.
struct AssemblyPlan {
  AssemblyPlan(const CSubProblem& subproblem, const std::vector<Element*>& bulk,
               const std::vector<Element*>& interface);

  std::array<ElementLoop, 2> loops;
  SparsityPattern pattern;

private:
  void add(const CSubProblem& subproblem, ElementLoop& loop, const std::vector<Element*>& all);
  void colour(ElementLoop& loop, std::size_t first) const;

  Incidence items_;
  std::vector<int> rowGroups_;
  int ngroups_ = 0;
};

AssemblyPlan::AssemblyPlan(const CSubProblem& subproblem, const std::vector<Element*>& bulk,
                           const std::vector<Element*>& interface)
    : rowGroups_(subproblem.mesh2subpEqnMap().range(), -1) {
  loops[0].pattern = "{} elements";
  loops[1].pattern = "{} edges";
  add(subproblem, loops[0], bulk);
  add(subproblem, loops[1], interface);
  std::size_t first = 0;
  for (ElementLoop& loop : loops) {
    colour(loop, first);
    first += loop.elements.size();
  }
  pattern = SparsityPattern(std::move(rowGroups_), ngroups_, items_);
}

void AssemblyPlan::add(const CSubProblem& subproblem, ElementLoop& loop,
                       const std::vector<Element*>& all) {
  loop.total = all.size();
  std::vector<int> groups, columns;
  for (const Element* element : all) {
    const Material* const material = element->material();
    if (!material) continue;
    loop.elements.push_back(element);
    nodeGroups(*element, groups);
    const PerLocalDoF<int> dofmap = element->localDoFmap();
    subproblemColumns(subproblem, {dofmap.data(), dofmap.size()}, columns);
    items_.add(groups, columns);
    for (const int group : groups) ngroups_ = std::max(ngroups_, group + 1);
    for (const Equation* equation : subproblem.active_equations(*material)) {
      const PerLocalDoF<int> eqnmap = element->localEqnMap(*equation);
      for (std::size_t i = 0; i < eqnmap.size(); ++i) {
        const int row = subproblem.mesh2subpEqnMap().find(eqnmap[i]);
        if (row != DoFMap::unmapped) rowGroups_[row] = groups[i / equation->ndof()];
      }
    }
  }
}

/// Greedily, in the elements' order: each takes the first colour that none of its nodes has yet.
void AssemblyPlan::colour(ElementLoop& loop, std::size_t first) const {
  using Word = std::uint64_t;
  constexpr int wordBits = 64;
  int words = 1;
  std::vector<Word> taken(std::size_t(ngroups_) * words);  // the colours at each node
  for (std::size_t e = 0; e < loop.elements.size(); ++e) {
    const std::span<const int> groups = items_.groupsOf(first + e);
    int colour = -1;
    for (int w = 0; colour < 0; ++w) {
      if (w == words) {  // every colour so far meets this element
        std::vector<Word> wider(std::size_t(ngroups_) * (words + 1));
        for (int g = 0; g < ngroups_; ++g) {
          std::copy_n(&taken[std::size_t(g) * words], words, &wider[std::size_t(g) * (words + 1)]);
        }
        taken = std::move(wider);
        ++words;
      }
      Word near = 0;
      for (const int g : groups) near |= taken[std::size_t(g) * words + w];
      if (~near != 0) colour = w * wordBits + std::countr_one(near);
    }
    for (const int g : groups) {
      taken[std::size_t(g) * words + colour / wordBits] |= Word{1} << colour % wordBits;
    }
    if (colour >= std::ssize(loop.colours)) loop.colours.resize(colour + 1);
    loop.colours[colour].push_back(e);
  }
}

/// One thread's scratch.
struct Worker {
  Worker(const CSubProblem& subproblem, const CNonlinearSolver& solver,
         const SparsityPattern& pattern)
      : systems(subproblem, solver), scatter(pattern) {}

  ElementSystems systems;
  ElementScatter scatter;
};

}  // namespace

std::unique_ptr<LinearizedSystem> CSubProblem::new_linear_system(double time) {
  mesh().housekeeping();
  return std::make_unique<LinearizedSystem>(*this, time);
}

void CSubProblem::make_linear_system(LinearizedSystem& system,
                                     const CNonlinearSolver& solver) const {
  ProgressScope progress("Building linear system", 0);
  const AssemblyPlan plan(*this, elements(), edgements());
  const PyUnlock unlocked;  // for the threads that call properties written in Python
  tbb::enumerable_thread_specific<Worker> workers(
      [&] { return Worker(*this, solver, plan.pattern); });

  system.beginAssembly(plan.pattern, solver.needsJacobian());
  const ScopeExit end([&] { system.endAssembly(); });
  try {
    for (const ElementLoop& loop : plan.loops) {
      progress.nextLoop(loop.total, loop.pattern);
      if (loop.total > loop.elements.size()) progress.advance(loop.total - loop.elements.size());
      for (const std::vector<std::size_t>& colour : loop.colours) {
        parallelRanges(colour.size(), elementGrain, [&](std::size_t begin, std::size_t end) {
          Worker& worker = workers.local();
          try {
            for (std::size_t k = begin; k < end; ++k) {
              progress.throwIfStopped();
              loop.elements[colour[k]]->make_linear_system(*this, worker.systems, worker.scatter,
                                                           system);
            }
          } catch (const PythonError&) {
            throw CarriedPythonError();
          }
          progress.advance(end - begin);
        });
      }
    }
  } catch (const CarriedPythonError& error) {
    error.raise();
  }
  progress.throwIfStopped();
}

void Element::make_linear_system(const CSubProblem& subproblem, ElementSystems& workspace,
                                 ElementScatter& scatter, LinearizedSystem& system) const {
  const Material* const substance = material();
  if (!substance) return;

  ElementEvaluator at(subproblem.mesh(), *this);
  substance->begin_element(subproblem, *this);
  const int order = substance->integrationOrder(subproblem, *this);
  workspace.begin(*substance, at);
  for (const GaussPoint& point : integrator(order)) {
    at.moveTo(point);
    substance->make_linear_system(at, system.time(), workspace);
  }
  substance->end_element(subproblem, *this);

  scatter.begin(subproblem, *this, at.dofmap());
  for (const Equation* equation : workspace.equations()) {
    system.insert(workspace.rows(*equation), scatter.places(subproblem, *this, *equation));
  }
}

void ElementScatter::begin(const CSubProblem& subproblem, const Element& element,
                           std::span<const int> dofmap) {
  subproblemColumns(subproblem, dofmap, columns_);
  order_.resize(columns_.size());
  std::iota(order_.begin(), order_.end(), 0);
  std::ranges::sort(order_, {}, [&](int k) { return columns_[k]; });
  places_.resize(element.nfuncnodes() * columns_.size());
  for (int n = 0; n < element.nfuncnodes(); ++n) {
    pattern_.findPlaces(element.funcnode(n).index(), columns_, order_,
                        std::span(places_).subspan(n * columns_.size(), columns_.size()));
  }
}

ElementPlaces ElementScatter::places(const CSubProblem& subproblem, const Element& element,
                                     const Equation& equation) {
  const PerLocalDoF<int> eqnmap = element.localEqnMap(equation);
  meshRows_.assign(eqnmap.begin(), eqnmap.end());
  rows_.resize(meshRows_.size());
  std::ranges::transform(meshRows_, rows_.begin(),
                         [&](int eqn) { return subproblem.mesh2subpEqnMap().find(eqn); });
  return {meshRows_, rows_, places_, static_cast<int>(columns_.size()), equation.ndof()};
}

void CSubProblem::post_process() {
  ProgressScope progress("Postprocessing", 0);
  const auto loop = [&](const std::vector<Element*>& elements, std::string_view pattern) {
    progress.nextLoop(elements.size(), pattern);
    for (const Element* element : elements) {
      element->post_process(*this);
      progress.advance();
    }
  };
  loop(elements(), "{} elements");
  loop(edgements(), "{} edges");
}

void Element::post_process(CSubProblem& subproblem) const {
  if (const Material* const substance = material()) substance->post_process(subproblem, *this);
}

}  // namespace zem
