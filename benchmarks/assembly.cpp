// Assembly, solution and flux recovery of a two-phase cube of n³ grid cubes, in ten-node
// tetrahedra.
#include <Python.h>

#include <array>
#include <chrono>
#include <iomanip>
#include <optional>
#include <utility>

#include <benchmark/benchmark.h>
#include <oneapi/tbb/global_control.h>

#include "common/python/pythonlock.h"
#include "common/runtime/parallel.h"
#include "common/runtime/printing.h"
#include "engine/linalg/diagpre.h"
#include "engine/linalg/multiplier.h"
#include "engine/material/pypropertywrapper.h"
#include "engine/property/elasticity/elasticity.h"
#include "heap.h"
#include "orientationmap/orientmapproperty.h"
#include "support/solvefixtures.h"

namespace zem {
namespace {

enum Physics { heat, elastic };

Analysis analysisOf(const Composite& cube, Physics physics) {
  return cube.stretched(physics == heat ? Unknown{cube.temperature, cube.heatEquation}
                                        : Unknown{cube.displacement, cube.forceBalance});
}

void assemble(benchmark::State& state, Physics physics) {
  const Composite cube(static_cast<int>(state.range()), 2);
  Analysis analysis = analysisOf(cube, physics);
  for (auto _ : state) analysis.assemble();
}
BENCHMARK_CAPTURE(assemble, heat, heat)->Arg(20)->Arg(40)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(assemble, elastic, elastic)->Arg(20)->Arg(40)->Unit(benchmark::kMillisecond);

/// A new system's first assembly, which lays out its matrix too: in a fresh process, as
/// benchmarks/against_peer runs it, what an analysis pays.
void firstAssembly(benchmark::State& state, Physics physics) {
  const Composite cube(static_cast<int>(state.range()), 2);
  for (auto _ : state) {
    state.PauseTiming();
    Analysis analysis = analysisOf(cube, physics);
    state.ResumeTiming();
    analysis.assemble();
  }
  state.counters["elements"] = cube.mesh->nelements();
  state.counters["peak_MB"] = peakResidentMB();
}
BENCHMARK_CAPTURE(firstAssembly, heat, heat)
    ->Arg(20)
    ->Arg(32)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(firstAssembly, elastic, elastic)
    ->Arg(20)
    ->Arg(32)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

/// The same mesh all of one cubic crystal, whose every voxel has an orientation of its own: the
/// stiffness turns at each integration point.
void assembleGrains(benchmark::State& state) {
  Composite cube(static_cast<int>(state.range()), 2);
  OrientMap map(cube.microstructure->sizeInPixels(), cube.microstructure->size());
  int grain = 0;
  for (const ICoord3D& v : cube.microstructure->voxels()) {
    ++grain;
    map.setAngle(v,
                 COrientBunge(0.1 * (grain % 61), 0.05 * (grain % 59), 0.1 * (grain % 53)).abg());
  }
  registerOrientMap(cube.microstructure->name(), map);
  TestMaterial crystal;
  auto& stiffness = crystal.add<CAnisoElasticity>("Elasticity", python("None"), "elasticity",
                                                  Cijkl::cubic(4, 2, 3));
  crystal.add<OrientationMapProp>("Orientation", "grains");
  stiffness.require_field(cube.displacement);
  crystal.material.registerFlux(stiffness, cube.stress);
  for (Element* element : cube.mesh->elements())
    cube.mesh->setMaterial(*element, &crystal.material);

  Analysis analysis = analysisOf(cube, elastic);
  for (auto _ : state) analysis.assemble();
}
BENCHMARK(assembleGrains)->Arg(20)->Arg(40)->Unit(benchmark::kMillisecond);

constexpr const char* pythonConductivity = R"(
from radare.engine.problem import Temperature
from radare.engine.propertyregistration import PythonProperty

class Conductivity(PythonProperty):
    def constant_in_space(self):
        return True

    def integration_order(self, subproblem, element):
        return element.shapefun_degree()

    def flux_matrix(self, mesh, element, node, flux, point, time, system):
        row = flux.iterator_all()
        while not row.end():
            system.add_stiffness_matrix_element(row, Temperature, Temperature.componenttype(), node,
                                                -node.dshapefunction(row.integer(), point))
            row.next()
)";

/// Heat on 10³ cubes, 35% of whose elements (where x < 0.35, or x < 0.45 and y < 0.5) have a
/// conductivity written in Python beside the native one, on so many threads. Those are assembled
/// on the calling thread, after the others.
void assemblePartlyInPython(benchmark::State& state) {
  python(concat("eval(compile('''", pythonConductivity, "''', 'laws', 'exec'))"));
  Composite cube(10, 2,
                 [](const Coord3D& p) { return p[0] < 0.35 || (p[0] < 0.45 && p[1] < 0.5); });
  auto& written = static_cast<PyFluxProperty&>(*cube.inclusion.properties.emplace_back(
      std::make_unique<PyFluxProperty>(python("Conductivity()"), anyRegistration(), "k")));
  cube.inclusion.material.add1Property(written);
  cube.inclusion.material.registerPropertyType(written, "PythonConductivity");
  written.require_field(cube.temperature);
  cube.inclusion.material.registerFlux(written, cube.heatFlux);
  Analysis analysis = analysisOf(cube, heat);
  const tbb::global_control threads(tbb::global_control::max_allowed_parallelism,
                                    static_cast<std::size_t>(state.range()));
  for (auto _ : state) analysis.assemble();
  int inPython = 0;
  for (const Element* element : cube.mesh->elements()) {
    inPython += element->material() == &cube.inclusion.material;
  }
  state.counters["in_Python"] = double(inPython) / cube.mesh->nelements();
}
BENCHMARK(assemblePartlyInPython)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(7)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

/// The application layer's assemble of a heat analysis of n³ cubes of one material, run from
/// Python: the holds, the worker and the checks that it adds to the assembly that `assemble` times.
void assembleInPython(benchmark::State& state) {
  constexpr int batch = 20;
  const int n = static_cast<int>(state.range());
  const PyLock lock;
  const std::string setup = concat(
      "from radare.SWIG.engine import cskeleton2, femesh, masterelement\n"
      "from radare.SWIG.engine.elements import tet10\n"
      "from radare.common.microstructure import Microstructure\n"
      "from radare.engine import problem, properties\n"
      "from radare.engine.analysis import Analysis, onPlane\n"
      "from radare.engine.materialmanager import Material\n"
      "tet10.tet10_4init()\n"
      "sample = Microstructure('assembled', (8, 8, 8), (1.0, 1.0, 1.0))\n"
      "copper = Material('assembled copper', [properties.isotropicConductivity('k', 2.0)])\n"
      "copper.assignToAllPixels(sample)\n"
      "skeleton = cskeleton2.newCSkeleton(sample, (False, False, False))\n"
      "skeleton.createPointGrid(",
      n, ", ", n, ", ", n,
      ")\n"
      "skeleton.createTetra(cskeleton2.Arrangement('middling'), ",
      n, ", ", n, ", ", n,
      ")\n"
      "mesh = femesh.FEMesh(skeleton)\n"
      "skeleton.populate_femesh(mesh, masterelement.getMasterElementByName('TET4_10'))\n"
      "heat = Analysis(mesh, [(problem.Temperature, problem.Heat_Eqn)])\n"
      "heat.fix(problem.Temperature, 0, onPlane(0, 0.0), 0.0)\n"
      "heat.fix(problem.Temperature, 0, onPlane(0, 1.0), 1.0)\n"
      "heat.assemble()\n");
  const std::string assemble = concat("for _ in xrange(", batch, "): heat.assemble()\n");
  PyObject* const globals = PyDict_New();
  PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins());
  const auto run = [&](const std::string& script) {
    PyObject* const result = PyRun_String(script.c_str(), Py_file_input, globals, globals);
    if (!result) {
      PyErr_Print();
      state.SkipWithError("the script failed");
    }
    Py_XDECREF(result);
    return result != nullptr;
  };
  if (run(setup)) {
    while (state.KeepRunningBatch(batch)) {
      if (!run(assemble)) break;
    }
  }
  run("del heat, mesh, copper\nskeleton.destroy()\nsample.destroy()\n");
  Py_DECREF(globals);
}
BENCHMARK(assembleInPython)->Arg(1)->Arg(10)->UseRealTime()->Unit(benchmark::kMicrosecond);

/// The partition, the views and conjugate gradients, on n³ cubes and so many threads. The peak is
/// the process's, so run it alone; the assembled system alone held `assembled_MB`, and a product
/// reads `product_MB`.
void solve(benchmark::State& state, Physics physics) {
  const Composite cube(static_cast<int>(state.range(0)), 2);
  Analysis analysis = analysisOf(cube, physics);
  analysis.assemble();
  state.counters["assembled_MB"] = residentMB();
  const tbb::global_control threads(tbb::global_control::max_allowed_parallelism,
                                    static_cast<std::size_t>(state.range(1)));
  for (auto _ : state) state.counters["iterations"] = analysis.solve(1e-10).iterations;
  state.counters["peak_MB"] = peakResidentMB();
  state.counters["product_MB"] = Multiplier(analysis.system->K_MCK()).bytes() / 1e6;
  state.SetLabel(concat(std::setprecision(11), "u.K.u = ", analysis.energy()));
}
// A second round would start from the solution.
void sizesAndThreads(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"n", "threads"})->ArgsProduct({{20, 32}, {1, 8}})->Iterations(1);
  benchmark->UseRealTime()->Unit(benchmark::kMillisecond);
}
BENCHMARK_CAPTURE(solve, heat, heat)->Apply(sizesAndThreads);
BENCHMARK_CAPTURE(solve, elastic, elastic)->Apply(sizesAndThreads);

/// The thread counts of the solver's benchmarks: 1, 2, 4, 8 and every core.
void coreCounts(benchmark::internal::Benchmark* benchmark) {
  const int cores = loopArena().max_concurrency();
  for (const int threads : {1, 2, 4, 8}) {
    if (threads < cores) benchmark->Args({32, threads});
  }
  benchmark->Args({32, cores})->ArgNames({"n", "threads"})->Iterations(1);
  benchmark->UseRealTime()->Unit(benchmark::kMillisecond);
}

/// Conjugate gradients with Jacobi's preconditioner on the system of `solve`, from its start to
/// 1e-10, on so many threads: the call that the solver's own benchmark times, preconditioner and
/// all, without the views and the maps of the free degrees of freedom.
void cg(benchmark::State& state, Physics physics) {
  const Composite cube(static_cast<int>(state.range(0)), 2);
  Analysis analysis = analysisOf(cube, physics);
  analysis.assemble();
  auto [K, b, start, dofs] = analysis.solvable();
  const tbb::global_control threads(tbb::global_control::max_allowed_parallelism,
                                    static_cast<std::size_t>(state.range(1)));
  for (auto _ : state) {
    DoubleVec x = start;
    const SolverResult result = solveCG(K, b, DiagPreconditionerCore(K), 20000, 1e-10, x);
    state.counters["iterations"] = result.iterations;
    state.SetLabel(concat(std::setprecision(17), "|x| = ", x.norm()));
  }
}
BENCHMARK_CAPTURE(cg, heat, heat)->Apply(coreCounts);
BENCHMARK_CAPTURE(cg, elastic, elastic)->Apply(coreCounts);

/// Where the time of `cg` goes. Its setup (the multiplier and the preconditioner), then each of
/// the three passes of its iterations timed alone over a hundred of them, in microseconds an
/// iteration and in the GB/s of the matrix and the vectors (8 bytes a row each) that it reads and
/// writes. Beside them, on the same blocks of rows: a pass that reads as many bytes as the product
/// does (`read`), one that writes a vector from two others (`triad`), and one that does nothing
/// (`empty`).
void cgPasses(benchmark::State& state, Physics physics) {
  const Composite cube(static_cast<int>(state.range(0)), 2);
  Analysis analysis = analysisOf(cube, physics);
  analysis.assemble();
  const auto [K, b, start, dofs] = analysis.solvable();
  const tbb::global_control threads(tbb::global_control::max_allowed_parallelism,
                                    static_cast<std::size_t>(state.range(1)));
  using Clock = std::chrono::steady_clock;
  struct Pass {
    const char* name;
    double vectors, matrixBytes = 0, seconds = 0;
  };
  const auto timed = [](Pass& pass, const auto& work) {
    const auto begin = Clock::now();
    work();
    pass.seconds += std::chrono::duration<double>(Clock::now() - begin).count();
  };
  for (auto _ : state) {
    Pass setup{"setup", 0};
    std::optional<Multiplier> multiplier;
    std::optional<DiagPreconditionerCore> M;
    timed(setup, [&] {
      multiplier.emplace(K);
      M.emplace(K);
    });
    const RowPartition& rows = multiplier->rows();
    const std::size_t n = b.size();
    const double readBytes = static_cast<double>(multiplier->bytes());
    std::array passes{Pass{"turn", 3},    Pass{"product", 2, readBytes},
                      Pass{"advance", 8}, Pass{"read", 0, readBytes},
                      Pass{"triad", 3},   Pass{"empty", 0}};
    auto& [turn, product, advance, read, triad, empty] = passes;

    // As solveCG goes: Jacobi's step is taken in the pass that updates r.
    constexpr int iterations = 100;
    const DoubleVec& inverseDiagonal = *M->inverseDiagonal();
    DoubleVec x = start, r = b, z(n), p(n), q(n);
    K.axpy(-1, x, r);
    double rho = M->applyAndDot(r, z, r, rows), previousRho = 1;
    for (int iteration = 0; iteration < iterations; ++iteration) {
      const double beta = rho / std::exchange(previousRho, rho);
      timed(turn, [&] { rows.forRows([&](std::size_t i) { p[i] = z[i] + beta * p[i]; }); });
      double alpha = 0;
      timed(product, [&] { alpha = rho / multiplier->multiplyAndDot(p, q, p); });
      timed(advance, [&] {
        rho = rows.sumsOfRows<2>([&](std::size_t i) {
          x[i] += alpha * p[i];
          const double component = r[i] -= alpha * q[i];
          const double preconditioned = z[i] = component * inverseDiagonal[i];
          return std::array{component * component, component * preconditioned};
        })[1];
      });
    }

    const std::vector<double> bytes(static_cast<std::size_t>(readBytes / sizeof(double)), 1);
    std::vector<std::size_t> starts;
    for (std::size_t k = 0; k <= rows.blocks(); ++k) {
      starts.push_back(k * bytes.size() / rows.blocks());
    }
    const RowPartition readBlocks(std::move(starts));
    for (int iteration = 0; iteration < iterations; ++iteration) {
      timed(read, [&] {
        readBlocks.forBlocks([&](std::size_t k) {
          // Enough running sums that the additions keep up with the memory.
          std::array<double, 16> lanes{};
          for (std::size_t i = readBlocks.firstRow(k);
               i + lanes.size() <= readBlocks.firstRow(k + 1); i += lanes.size()) {
            for (std::size_t lane = 0; lane < lanes.size(); ++lane) lanes[lane] += bytes[i + lane];
          }
          benchmark::DoNotOptimize(lanes);
        });
      });
      timed(triad, [&] { rows.forRows([&](std::size_t i) { z[i] = p[i] + 0.5 * q[i]; }); });
      timed(empty, [&] { rows.forBlocks([](std::size_t) {}); });
    }

    state.counters["setup_ms"] = 1e3 * setup.seconds;
    for (const Pass& pass : passes) {
      state.counters[concat(pass.name, "_us")] = 1e6 * pass.seconds / iterations;
      const double moved = pass.matrixBytes + pass.vectors * sizeof(double) * n;
      if (moved > 0)
        state.counters[concat(pass.name, "_GBps")] = moved * iterations / pass.seconds / 1e9;
    }
  }
}
BENCHMARK_CAPTURE(cgPasses, heat, heat)->Apply(coreCounts);
BENCHMARK_CAPTURE(cgPasses, elastic, elastic)->Apply(coreCounts);

/// Recovery of the heat flux at every node, from the patch of each material around it.
void recover(benchmark::State& state) {
  const Composite cube(static_cast<int>(state.range()), 2);
  Analysis analysis = analysisOf(cube, heat);
  analysis.assemble();
  analysis.solve(1e-10);
  cube.mesh->setCurrentSubProblem(analysis.subproblem.get());
  addPatchesAroundNodes(*analysis.subproblem);
  Recovery& recovery = analysis.subproblem->recovery();
  for (auto _ : state) {
    recovery.init_nodalfluxes();
    recovery.recover_fluxes();
  }
  state.counters["elements"] = cube.mesh->nelements();
}
BENCHMARK(recover)->Arg(10)->Arg(20)->Arg(30)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zem
