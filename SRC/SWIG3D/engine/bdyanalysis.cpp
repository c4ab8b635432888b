/*
 * Lets Python call integrateFlux and averageField directly, with no argument conversions stated
 * here.
 */
#include "engine/subproblem/bdyanalysis.h"

#include "SWIG3D/frame/module.h"

namespace zem {

ZEM_MODULE(bdyanalysis_mod, m) {
  m.def("integrateFlux", integrateFlux);
  m.def("averageField", averageField);
}

}  // namespace zem
