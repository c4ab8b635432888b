/*
 * Declares handles for the VTK classes that scripts meet, with a few small queries on them, and
 * binds free functions for data arrays, versions and start-up. Most queries go through
 * VtkHandle::as, which throws on an empty handle; `equals` and `null` read the pointer itself and
 * so accept one.
 */
#include "common/IO/vtkutils.h"

#include <vtkActor.h>
#include <vtkActorCollection.h>
#include <vtkCell.h>
#include <vtkDoubleArray.h>
#include <vtkIdList.h>
#include <vtkIntArray.h>
#include <vtkPlane.h>
#include <vtkPoints.h>
#include <vtkUnstructuredGrid.h>
#include <vtkVersion.h>

#include "SWIG3D/common/IO/vtkhandle.h"

namespace zem {

/// A float or an int, but not a long.
struct PlainNumber {
  static double convert(const Argument& argument) {
    // A bool passes as well, being a subclass of int: True becomes 1.0.
    if (!PyFloat_Check(argument.object) && !PyInt_Check(argument.object)) {
      throwTypeError("Error in vector<double>* typemap.  Expected a sequence of numbers.");
    }
    return floatFrom(argument.object);
  }
};

using Numbers = SequenceArgument<"Error in vector<double>* typemap. Expected a sequence of numbers!",
                                 PlainNumber>;

template <class Array>
static void arrayType(Module& m) {
  // Counts tuples, not single values: an array of 4 tuples with 3 components each has size 4, not
  // 12.
  handleType<Array>(m).def("size",
                           [](const VtkHandle& h) { return h.as<Array>().GetNumberOfTuples(); });
}

static vtkIdType idAt(const VtkHandle& handle, int i) {
  vtkIdList& ids = handle.as<vtkIdList>();
  // GetId does no range check of its own, so the index goes through itemIndex with the list's
  // length first.
  return ids.GetId(itemIndex(i, ids.GetNumberOfIds()));
}

ZEM_MODULE(vtkutils_mod, m) {
  handleType<vtkActorCollection>(m).def("hasActor", [](const VtkHandle& h, vtkActor& actor) {
    return h.as<vtkActorCollection>().IsItemPresent(&actor) != 0;
  });
  // Compares identity, not content. HandleOf lets an empty handle in as argument 2, so two empty
  // handles are equal, and an empty one differs from a full one.
  handleType<vtkActor>(m).def(
      "equals", [](const VtkHandle& a, const VtkHandle& b) { return a.object == b.object; },
      takes<2, HandleOf<vtkActor>>);
  // Must not use `as`, which would throw for the very handle this reports on.
  handleType<vtkCell>(m).def("null", [](const VtkHandle& h) { return !h.object; });
  handleType<vtkIdList>(m)
      .def("size", [](const VtkHandle& h) { return h.as<vtkIdList>().GetNumberOfIds(); })
      .def("__getitem__", idAt);
  handleType<vtkPlane>(m);
  handleType<vtkPoints>(m);
  handleType<vtkUnstructuredGrid>(m);
  arrayType<vtkIntArray>(m);
  arrayType<vtkDataArray>(m);
  arrayType<vtkDoubleArray>(m);

  m.def("fillDataArray", fillDataArray, takes<1, Numbers>);
  m.def("getDataArrayRange", getDataArrayRange);
  m.def("cell2coord", cell2coord);
  m.def("vtkMajorVersion", vtkVersion::GetVTKMajorVersion);
  m.def("vtkMinorVersion", vtkVersion::GetVTKMinorVersion);
  m.def("vtkBuildVersion", vtkVersion::GetVTKBuildVersion);
  m.def("initialize_vtk", initialize_vtk);
  m.def("initialize_X11", initialize_X11);
}

}  // namespace zem
