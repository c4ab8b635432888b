#include "engine/physics/smallsystem.h"

#include "SWIG3D/frame/module.h"
#include "engine/tensors/fieldindex.h"

namespace zem {

/// get_NAME and add_NAME. Getting an entry counts as writing it, as adding zero would.
static void vectorElement(Class<SmallSystem>& type, const std::string& name, double& (SmallSystem::*entry)(int)) {
  type.def("get_" + name, [entry](SmallSystem& s, IndexP& row) { return (s.*entry)(row->integer()); })
      .def("add_" + name, [entry](SmallSystem& s, IndexP& row, double x) { (s.*entry)(row->integer()) += x; });
}

ZEM_MODULE(smallsystem_mod, m) {
  auto type = m.type<SmallSystem>().init<int, int>().destructor();
  vectorElement(type, "flux_vector_element", &SmallSystem::flux_vector_element);
  vectorElement(type, "force_vector_element", &SmallSystem::force_vector_element);
  vectorElement(type, "offset_vector_element", &SmallSystem::offset_vector_element);
}

}  // namespace zem
