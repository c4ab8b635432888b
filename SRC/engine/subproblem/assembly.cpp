// The two passes over a subproblem's elements: assembly before a solve, and post-processing after.
//
// Assembly first lays out the matrices, from the degrees of freedom of the elements, and then
// integrates the elements on all cores, straight into them. The layout is kept for the next
// assembly, which lays it out again only if an element touches other rows or columns. The elements
// come in blocks of neighbours in their order, which one thread takes in turn, and the blocks in
// colours, none of which has two blocks that share a node. So no two threads ever add to one row,
// or perturb the values that another reads, and the colours, taken one after the other, fix the
// order in which each entry is summed: any number of threads gives the same bits.
//
// The elements whose material has a property written in Python are not among the blocks: they
// follow them on the calling thread, one at a time and in their order. Python runs one thread at a
// time anyway, and a property that it computes keeps what its begin_element noted for the points of
// that element, since no other element's Python can run in between. Which elements those are
// depends only on their materials, so the order of the sums still does not depend on the threads.
// Each block's work is isolated, so that a thread that waits inside a property for a parallel loop
// of its own takes up no other block meanwhile, with this one's scratch half used.
//
// An assembly that ends in an error or a stop leaves the system as it found it.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <functional>
#include <numeric>

#include <oneapi/tbb/enumerable_thread_specific.h>

#include "common/progress/progressscope.h"
#include "common/python/pythonlock.h"
#include "common/runtime/parallel.h"
#include "common/runtime/scopeexit.h"
#include "engine/linalg/cnonlinearsolver.h"
#include "engine/linalg/sparsitypattern.h"
#include "engine/material/elementsystems.h"
#include "engine/subproblem/csubproblem.h"
#include "engine/subproblem/linearizedsystem.h"

namespace zem {

/// The elements of one loop, the bulk or the interface, that have a material: those that are
/// assembled on all cores, in colours, and those whose material calls into Python.
struct ElementLoop {
  std::vector<const Element*> elements;  ///< with a material, in their order
  std::vector<std::size_t> native;       ///< positions in `elements`, in their order
  std::vector<std::size_t> python;       ///< the others
  /// The blocks of each, in their order. Block b is native[b * blockSize] and those that follow.
  std::vector<std::vector<std::size_t>> colours;
  /// With those that have none, and for the interface those of the whole mesh.
  std::size_t total = 0;
  std::string_view message;  ///< of the progress
};

/// The layout of the system's matrices, and the order of the elements. It holds as long as the
/// elements, their materials' equations and the numbering do, which its incidence tells.
struct AssemblyPlan {
  /// Gathers the elements and what each touches, in a pass on all cores.
  AssemblyPlan(const CSubProblem& subproblem, const std::vector<Element*>& bulk,
               const std::vector<Element*>& interface);
  /// Colours the elements and lays out the pattern.
  void layOut();
  /// Whether the other has the same elements, which touch the same rows and columns, and whose
  /// materials call into Python as these do.
  bool sameIncidence(const AssemblyPlan& other) const;

  std::array<ElementLoop, 2> loops;
  SparsityPattern pattern;

private:
  void add(const CSubProblem& subproblem, ElementLoop& loop, const std::vector<Element*>& all,
           std::size_t total);
  static void splitByMaterial(ElementLoop& loop);
  void colour(ElementLoop& loop, std::size_t first) const;

  Incidence items_;
  std::vector<int> rowGroups_;
  int ngroups_ = 0;
};

namespace {

/// Elements that one thread takes in their order, and finds most of their nodes in its cache.
constexpr std::size_t blockSize = 64;

/// One thread's scratch.
struct Worker {
  Worker(const CSubProblem& subproblem, const CNonlinearSolver& solver,
         const SparsityPattern& pattern)
      : systems(subproblem, solver), scatter(pattern) {}

  ElementSystems systems;
  ElementScatter scatter;
};

}  // namespace

AssemblyPlan::AssemblyPlan(const CSubProblem& subproblem, const std::vector<Element*>& bulk,
                           const std::vector<Element*>& interface)
    : rowGroups_(subproblem.mesh2subpEqnMap().range(), -1) {
  loops[0].message = "{} elements";
  loops[1].message = "{} edges";
  add(subproblem, loops[0], bulk, bulk.size());
  add(subproblem, loops[1], interface, subproblem.mesh().nedgements());
}

void AssemblyPlan::layOut() {
  std::size_t first = 0;
  for (ElementLoop& loop : loops) {
    colour(loop, first);
    first += loop.elements.size();
  }
  pattern = SparsityPattern(rowGroups_, ngroups_, items_);
}

bool AssemblyPlan::sameIncidence(const AssemblyPlan& other) const {
  const auto sameElements = [](const ElementLoop& a, const ElementLoop& b) {
    return a.total == b.total && a.elements == b.elements && a.python == b.python;
  };
  return sameElements(loops[0], other.loops[0]) && sameElements(loops[1], other.loops[1]) &&
         rowGroups_ == other.rowGroups_ && items_ == other.items_;
}

void AssemblyPlan::add(const CSubProblem& subproblem, ElementLoop& loop,
                       const std::vector<Element*>& all, std::size_t total) {
  loop.total = total;
  const std::size_t first = items_.size();
  for (const Element* element : all) {
    if (!element->material()) continue;
    loop.elements.push_back(element);
    items_.groupStarts.push_back(items_.groupStarts.back() + element->nfuncnodes());
    items_.columnStarts.push_back(items_.columnStarts.back() + element->ndof());
  }
  items_.groups.resize(items_.groupStarts.back());
  items_.columns.resize(items_.columnStarts.back());
  splitByMaterial(loop);

  parallelFor(loop.elements.size(), 64, [&](std::size_t e) {
    const Element& element = *loop.elements[e];
    const std::span<int> groups(&items_.groups[items_.groupStarts[first + e]],
                                element.nfuncnodes());
    for (int n = 0; n < element.nfuncnodes(); ++n) groups[n] = element.funcnode(n).index();
    const PerLocalDoF<int> dofmap = element.localDoFmap();
    std::ranges::transform(dofmap, &items_.columns[items_.columnStarts[first + e]],
                           [&](int dof) { return subproblem.mesh2subpDoFMap().find(dof); });
    // Elements that share a node write the same group to its rows.
    for (const Equation* equation : subproblem.active_equations(*element.material())) {
      const PerLocalDoF<int> eqnmap = element.localEqnMap(*equation);
      for (std::size_t i = 0; i < eqnmap.size(); ++i) {
        const int row = subproblem.mesh2subpEqnMap().find(eqnmap[i]);
        if (row == DoFMap::unmapped) continue;
        std::atomic_ref(rowGroups_[row])
            .store(groups[i / equation->ndof()], std::memory_order_relaxed);
      }
    }
  });
  if (!items_.groups.empty()) ngroups_ = std::max(ngroups_, std::ranges::max(items_.groups) + 1);
}

/// Elements come in runs of one material, and a material asks only its few properties.
void AssemblyPlan::splitByMaterial(ElementLoop& loop) {
  const Material* last = nullptr;
  bool callsPython = false;
  for (std::size_t e = 0; e < loop.elements.size(); ++e) {
    const Material* const material = loop.elements[e]->material();
    if (material != std::exchange(last, material)) callsPython = material->callsPython();
    (callsPython ? loop.python : loop.native).push_back(e);
  }
}

/// Greedily, in the blocks' order: each takes the first colour that none of its nodes has yet.
void AssemblyPlan::colour(ElementLoop& loop, std::size_t first) const {
  using Word = std::uint64_t;
  constexpr int wordBits = 64;
  int words = 1;
  std::vector<Word> taken(std::size_t(ngroups_) * words);  // the colours at each node
  const auto forEachNode = [&](std::size_t block, const auto& visit) {
    const std::size_t end = std::min(loop.native.size(), (block + 1) * blockSize);
    for (std::size_t i = block * blockSize; i < end; ++i) {
      for (const int g : items_.groupsOf(first + loop.native[i])) visit(std::size_t(g));
    }
  };
  for (std::size_t block = 0; block * blockSize < loop.native.size(); ++block) {
    int colour = -1;
    for (int w = 0; colour < 0; ++w) {
      if (w == words) {  // every colour so far meets this block
        std::vector<Word> wider(std::size_t(ngroups_) * (words + 1));
        for (int g = 0; g < ngroups_; ++g) {
          std::copy_n(&taken[std::size_t(g) * words], words, &wider[std::size_t(g) * (words + 1)]);
        }
        taken = std::move(wider);
        ++words;
      }
      Word near = 0;
      forEachNode(block, [&](std::size_t g) { near |= taken[g * words + w]; });
      if (~near != 0) colour = w * wordBits + std::countr_one(near);
    }
    forEachNode(block, [&](std::size_t g) {
      taken[g * words + colour / wordBits] |= Word{1} << colour % wordBits;
    });
    if (colour >= std::ssize(loop.colours)) loop.colours.resize(colour + 1);
    loop.colours[colour].push_back(block);
  }
}

std::unique_ptr<LinearizedSystem> CSubProblem::new_linear_system(double time) {
  mesh().housekeeping();
  return std::make_unique<LinearizedSystem>(*this, time);
}

std::shared_ptr<const AssemblyPlan> CSubProblem::assemblyPlan() const {
  auto fresh = std::make_shared<AssemblyPlan>(*this, elements(), edgements());
  if (!assemblyPlan_ || !assemblyPlan_->sameIncidence(*fresh)) {
    assemblyPlan_ = nullptr;  // before the new one takes its memory
    fresh->layOut();
    assemblyPlan_ = std::move(fresh);
  }
  return assemblyPlan_;
}

namespace {

/// One element's terms, added to the system, and counted once they are.
void assembleElement(const CSubProblem& subproblem, const ElementLoop& loop, std::size_t e,
                     Worker& worker, LinearizedSystem& system, ProgressScope& progress) {
  progress.throwIfStopped();
  loop.elements[e]->make_linear_system(subproblem, worker.systems, worker.scatter, system);
  progress.advance();
}

void assembleInColours(const ElementLoop& loop, tbb::enumerable_thread_specific<Worker>& workers,
                       const auto& assemble) {
  for (const std::vector<std::size_t>& colour : loop.colours) {
    parallelFor(colour.size(), 1, [&](std::size_t k) {
      const std::size_t begin = colour[k] * blockSize;
      const std::size_t end = std::min(loop.native.size(), begin + blockSize);
      isolated([&] {
        Worker& worker = workers.local();
        for (std::size_t i = begin; i < end; ++i) assemble(loop, loop.native[i], worker);
      });
    });
  }
}

/// On the calling thread, which holds the interpreter lock only while a property calls into Python,
/// so that other Python threads run in between.
void assembleInOrder(const ElementLoop& loop, tbb::enumerable_thread_specific<Worker>& workers,
                     const auto& assemble) {
  if (loop.python.empty()) return;
  Worker& worker = workers.local();
  for (const std::size_t e : loop.python) assemble(loop, e, worker);
}

}  // namespace

void CSubProblem::make_linear_system(LinearizedSystem& system,
                                     const CNonlinearSolver& solver) const {
  ProgressScope progress("Building linear system", 0);
  const std::shared_ptr<const AssemblyPlan> plan = assemblyPlan();
  const PyUnlock unlocked;  // while it waits for the threads, and between calls into Python
  tbb::enumerable_thread_specific<Worker> workers(
      [&] { return Worker(*this, solver, plan->pattern); });
  const auto assemble = [&](const ElementLoop& loop, std::size_t e, Worker& worker) {
    assembleElement(*this, loop, e, worker, system, progress);
  };

  system.beginAssembly(plan->pattern, solver.needsJacobian());
  ScopeExit abandon([&] { system.abandonAssembly(); });
  for (const ElementLoop& loop : plan->loops) {
    progress.nextLoop(loop.total, loop.message);
    if (loop.total > loop.elements.size()) progress.advance(loop.total - loop.elements.size());
    assembleInColours(loop, workers, assemble);
    assembleInOrder(loop, workers, assemble);
  }
  progress.throwIfStopped();
  abandon.dismiss();
  system.endAssembly();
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
  columns_.resize(dofmap.size());
  std::ranges::transform(dofmap, columns_.begin(),
                         [&](int dof) { return subproblem.mesh2subpDoFMap().find(dof); });
  order_.resize(columns_.size());
  std::iota(order_.begin(), order_.end(), 0);
  std::ranges::sort(order_, {}, [&](int k) { return columns_[k]; });
  places_.resize(element.nfuncnodes() * columns_.size());
  for (int n = 0; n < element.nfuncnodes(); ++n) {
    pattern_.findPlaces(element.funcnode(n).index(), columns_, order_,
                        std::span(places_).subspan(n * columns_.size(), columns_.size()));
  }
  // A missing place is -1, the only negative one: the sign survives an or of them all.
  complete_ = std::reduce(places_.begin(), places_.end(), 0, std::bit_or()) >= 0;
}

ElementPlaces ElementScatter::places(const CSubProblem& subproblem, const Element& element,
                                     const Equation& equation) {
  const PerLocalDoF<int> eqnmap = element.localEqnMap(equation);
  meshRows_.assign(eqnmap.begin(), eqnmap.end());
  rows_.resize(meshRows_.size());
  std::ranges::transform(meshRows_, rows_.begin(),
                         [&](int eqn) { return subproblem.mesh2subpEqnMap().find(eqn); });
  return {meshRows_, rows_, places_, static_cast<int>(columns_.size()), equation.ndof(), complete_};
}

// On the calling thread, element after element, since any property may post-process in Python.
void CSubProblem::post_process() {
  ProgressScope progress("Postprocessing", 0);
  // The interface elements outside the subproblem count as done at once, as in assembly.
  const auto loop = [&](const std::vector<Element*>& elements, std::size_t total,
                        std::string_view pattern) {
    progress.nextLoop(total, pattern);
    if (total > elements.size()) progress.advance(total - elements.size());
    for (const Element* element : elements) {
      element->post_process(*this);
      progress.advance();
    }
  };
  const std::vector<Element*> bulk = elements();
  loop(bulk, bulk.size(), "{} elements");
  loop(edgements(), mesh().nedgements(), "{} edges");
}

void Element::post_process(CSubProblem& subproblem) const {
  if (const Material* const substance = material()) substance->post_process(subproblem, *this);
}

}  // namespace zem
