#include "engine/IO/gridsource.h"

#include "SWIG3D/common/IO/vtkhandle.h"
#include "engine/mesh/femesh.h"
#include "engine/skeleton/skeletonfilter.h"

namespace zem {
namespace {

/// A setter of the source that the handle holds, which holds the source whole, so that no draw of
/// it runs meanwhile.
template <auto set>
struct Setter;

template <class Source, class Value, void (Source::*set)(Value)>
struct Setter<set> {
  static void call(VtkHandle& handle, Value value) { (handle.as<Source>().*set)(value); }
};

/// The setters that both kinds of source have.
template <class Source>
Class<VtkHandle> sourceType(Module& m) {
  return handleType<Source, GridSource>(m)
      .def("setSkeleton", Setter<&Source::Setskeleton>::call, nullable<2>)
      .def("setFilter", Setter<&Source::SetFilter>::call, nullable<2>);
}

}  // namespace

ZEM_MODULE(gridsource_mod, m) {
  m.def("newMeshGridSource", newMeshGridSource);
  m.def("newSkeletonGridSource", newSkeletonGridSource);
  sourceType<MeshGridSource>(m)
      .def("setMesh", Setter<&MeshGridSource::Setmesh>::call, nullable<2>)
      .def("setEnhancement", Setter<&MeshGridSource::SetEnhancement>::call)
      .def("setTime", Setter<&MeshGridSource::Settime>::call);
  sourceType<SkeletonGridSource>(m);
}

}  // namespace zem
