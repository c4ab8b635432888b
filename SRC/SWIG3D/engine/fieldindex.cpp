/*
 * Publishes field indices and iterators to Python under many class names, though C++ has one index
 * type and one iterator type behind them. The helper kind declares a named class and hangs it
 * below its ancestors, and the factories pass the components, plane and numbering that set one
 * name apart from another. Indices are declared first, then the iterators that name them as
 * ancestors, then the handles IndexP and IteratorP, which forward to an index or iterator.
 */
#include "engine/tensors/fieldindex.h"

#include <initializer_list>

#include "SWIG3D/frame/module.h"

namespace zem {
namespace {

using Axes = SequenceArgument<"Type error in vector<int>* typemap. Python sequence of Ints required.">;
using Names = std::initializer_list<const char*>;
// A numbering, which is a separate constructor argument from OUT_OF_PLANE; the out-of-plane vector
// iterator is given both.
constexpr auto outOfPlane = FieldIndex::Numbering::outOfPlane;
constexpr auto scalar = Components::scalar(), vector = Components::vector(), tensor = Components::symTensor();

/// To Python each kind of index or iterator is a class; here all are FieldIndex or FieldIterator.
template <class T>
Class<T> kind(Module& m, const char* name, Names indexKinds = {}) {
  auto type = m.type<T>(name).template derives<FieldIndex>();
  // Without this step a named iterator class would not have FieldIterator as an ancestor, where
  // next, end and cloneIterator are declared.
  if constexpr (std::same_as<T, FieldIterator>) type.template derives<FieldIterator>();
  // Ancestors are given by name because several Python classes share one C++ type, so the type
  // alone cannot tell which is meant.
  for (const char* ancestor : indexKinds) type.template derivesNamed<FieldIndex>(ancestor);
  return type;
}

template <class T, class... Arguments>
auto maker(Arguments... arguments) {
  // Captures by value, because the arguments are gone by the time Python calls the factory. For
  // example, maker<FieldIterator>(tensor, IN_PLANE) yields a closure that builds a new
  // FieldIterator(tensor, IN_PLANE) at each call.
  return [=] { return std::make_unique<T>(arguments...); };
}

void declareIndices(Module& m) {
  m.type<FieldIndex>()
      .destructor()
      .repr()
      .def("shortstring", &FieldIndex::shortstring)
      .def("components", &FieldIndex::components)
      .def("set", &FieldIndex::set, takes<2, Axes>)
      .def("in_plane", &FieldIndex::in_plane)
      .def("integer", &FieldIndex::integer);
  kind<FieldIndex>(m, "ScalarFieldIndex").factory(maker<FieldIndex>(scalar)).repr();
  kind<FieldIndex>(m, "VectorFieldIndex")
      .factory([](int c) { return std::make_unique<FieldIndex>(vector, c); })
      .repr();
  // Takes the same single int as VectorFieldIndex, but adds the numbering, which a plain init
  // could not supply.
  kind<FieldIndex>(m, "OutOfPlaneVectorFieldIndex", {"VectorFieldIndex"})
      .factory([](int c) { return std::make_unique<FieldIndex>(vector, c, outOfPlane); })
      .repr();
  kind<FieldIndex>(m, "SymTensorIndex")
      .init<int, int>()
      .repr()
      .def("row", &FieldIndex::row)
      .def("col", &FieldIndex::col)
      .def("diagonal", &FieldIndex::diagonal);
  kind<FieldIndex>(m, "OutOfPlaneSymTensorIndex", {"SymTensorIndex"})
      .factory([](int i, int j) { return std::make_unique<FieldIndex>(i, j, outOfPlane); })
      .repr();
}

void declareIterators(Module& m) {
  // cloneIterator returns by value, so Python gets a copy of the iterator at its present place.
  m.type<FieldIterator>()
      .derives<FieldIndex>()
      .def("next", &FieldIterator::operator++)
      .def("end", &FieldIterator::end)
      .def("cloneIterator", [](const FieldIterator& iterator) { return iterator; });
  kind<FieldIterator>(m, "ScalarFieldIterator", {"ScalarFieldIndex"}).factory(maker<FieldIterator>(scalar));
  kind<FieldIterator>(m, "VectorFieldIterator", {"VectorFieldIndex"}).factory(maker<FieldIterator>(vector));
  kind<FieldIterator>(m, "OutOfPlaneVectorFieldIterator", {"OutOfPlaneVectorFieldIndex", "VectorFieldIndex"})
      .factory(maker<FieldIterator>(vector, OUT_OF_PLANE, outOfPlane));
  kind<FieldIterator>(m, "SymTensorIterator", {"SymTensorIndex"}).factory(maker<FieldIterator>(tensor)).repr();
  // Comes below SymTensorIterator as well as SymTensorIndex, and differs from the former in its
  // factory only by the extra IN_PLANE.
  kind<FieldIterator>(m, "SymTensorInPlaneIterator", {"SymTensorIndex"})
      .derivesNamed<FieldIterator>("SymTensorIterator")
      .factory(maker<FieldIterator>(tensor, IN_PLANE));
  kind<FieldIterator>(m, "SymTensorOutOfPlaneIterator", {"SymTensorIndex"})
      .derivesNamed<FieldIterator>("SymTensorIterator")
      .factory(maker<FieldIterator>(tensor, OUT_OF_PLANE));
  // Has no factory, unlike the iterators above, so this line only gives the class its name and
  // ancestors.
  kind<FieldIterator>(m, "OutOfPlaneSymTensorIterator", {"OutOfPlaneSymTensorIndex", "SymTensorIndex"});
}

void declareHandles(Module& m) {
  // These lambdas go through the arrow to the index that the handle points to, whereas cloneIndex
  // is the handle's own method.
  m.type<IndexP>()
      .destructor()
      .repr()
      .def("shortstring", [](IndexP& index) { return index->shortstring(); })
      .def("components", [](IndexP& index) { return index->components(); })
      .def("set", [](IndexP& index, std::span<const int> axes) { index->set(axes); }, takes<2, Axes>)
      .def("in_plane", [](IndexP& index) { return index->in_plane(); })
      .def("integer", [](IndexP& index) { return index->integer(); })
      .def("cloneIndex", &IndexP::cloneIndex);
  m.type<IteratorP>()
      .derives<IndexP>()
      .destructor()
      .repr()
      .def("next", &IteratorP::next)
      .def("end", &IteratorP::end)
      .def("cloneIterator", &IteratorP::cloneIterator);
}

}  // namespace

ZEM_MODULE(fieldindex_mod, m) {
  declareIndices(m);
  declareIterators(m);
  declareHandles(m);
  m.def("getSymTensorIterator", getSymTensorIterator);
}

}  // namespace zem
