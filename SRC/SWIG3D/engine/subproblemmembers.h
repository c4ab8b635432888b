// The data members that the module of every kind of subproblem shows under that kind's name.
#pragma once

#include "SWIG3D/frame/module.h"
#include "engine/subproblem/csubproblem.h"

namespace zem {

template <class Kind>
Class<Kind> subproblemType(Module& m) {
  // A lock's state cannot be copied, so setting it changes nothing.
  const auto setLock = [](Kind&, const Lock& lock) -> const Lock& { return lock; };
  return m.type<Kind>()
      .member("precomputeRequired", &Kind::precomputeRequired)
      .member("consistency", &Kind::consistency)
      .readonly("precomputeLock", &Kind::precomputeLock)
      .def("precomputeLock_set", setLock);
}

template <class Kind>
Class<Kind> subproblemKind(Module& m) {
  return subproblemType<Kind>(m).template derives<CSubProblem>();
}

}  // namespace zem
