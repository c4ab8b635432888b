/*
 * Lets Python read a nodal equation's index through ndq_index.
 */
#include "SWIG3D/frame/module.h"
#include "engine/mesh/freedom.h"

namespace zem {

ZEM_MODULE(nodalequation_mod, m) { m.type<NodalEquation>().def("ndq_index", &NodalEquation::ndq_index); }

}  // namespace zem
