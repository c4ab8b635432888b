/*
 * Binds the diagonal preconditioner, which Python builds from a sparse matrix.
 */
#include "engine/linalg/diagpre.h"

#include "SWIG3D/frame/module.h"

namespace zem {

ZEM_MODULE(diagpre_mod, m) {
  m.type<DiagPreconditionerCore>().derives<PreconditionerBase>().init<const SparseMat&>();
}

}  // namespace zem
