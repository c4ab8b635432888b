#include "engine/skeleton/skeletonfilter.h"

#include "SWIG3D/common/IO/vtkhandle.h"
#include "engine/skeleton/cskeleton2.h"

namespace zem {
namespace {

template <class Filter, class... Parameters>
void filterType(Module& m) {
  m.type<Filter>().template derives<SkeletonFilter>().template init<Parameters...>();
}

/// Frees it once no draw through it and no call of it runs: a draw writes its map of cells.
void freeFilter(SkeletonFilter* filter) {
  if (filter) frame::freeHeld(filter->ownHold(), Hold::meshes, [filter] { delete filter; });
}

}  // namespace

ZEM_MODULE(skeletonfilter_mod, m) {
  filterType<NotFilter, SkeletonFilter&>(m);
  filterType<XorFilter, SkeletonFilter&, SkeletonFilter&>(m);
  filterType<UnionFilter, SkeletonFilter&, SkeletonFilter&>(m);
  filterType<IntersectionFilter, SkeletonFilter&, SkeletonFilter&>(m);
  filterType<ElementQualityFilter, double, double, double>(m);
  filterType<ShapeEnergyFilter, double, double>(m);
  filterType<HomogeneityFilter, double, double>(m);
  filterType<MaterialFilter, std::string>(m);
  filterType<SelectedElementFilter>(m);
  filterType<ElementGroupFilter, std::string>(m);
  filterType<NullFilter>(m);

  m.type<SkeletonFilter>()
      .destructor(freeFilter)
      .def("__eq__", &SkeletonFilter::operator==)
      .def("setSource", &SkeletonFilter::setSource)
      .def("setModified", &SkeletonFilter::setModified)
      .def("getCellIndex", &SkeletonFilter::getCellIndex)
      .def("postcompute", &SkeletonFilter::postcompute)
      .def("acceptable", &SkeletonFilter::acceptable)
      // Only a sheriff: a deputy's homogeneities are its sheriff's business.
      .def("precompute", [](SkeletonFilter& f, const CSkeleton& skeleton) { f.precompute(skeleton); });

  m.def("getSkeletonFilters", getSkeletonFilters, returns<ListOf<Face>>);
}

}  // namespace zem
