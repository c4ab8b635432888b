#include "SWIG3D/frame/values.h"

#include "common/runtime/zemerror.h"
#include "common/values/ccolor.h"

namespace zem {
namespace {

/// All three components are fetched before any is converted.
using Components = std::array<PyRef, 3>;

Components coordinateAttributes(PyObject* object) {
  return {attributeOf(object, "x"), attributeOf(object, "y"), attributeOf(object, "z")};
}

template <class Point>
Point pointFrom(const Components& components) {
  return Point::generate(
      [&](int i) { return numberFrom<typename Point::Scalar>(components[i].get()); });
}

/// An instance of the class, a namedtuple of three fields that adds no state, holding the three
/// numbers. It is made as the tuple type makes an instance of a subclass, which is all that a
/// namedtuple's __new__ does: a selection's list of millions of voxels would spend most of its time
/// in that Python function. Holding only numbers, it can be in no cycle, and the collector is not
/// made to visit it again and again while such a list grows.
PyRef tripleOf(PyObject* klass, PyRef x, PyRef y, PyRef z) {
  auto* const type = reinterpret_cast<PyTypeObject*>(klass);
  if (!PyType_Check(klass) || !PyType_IsSubtype(type, &PyTuple_Type)) {
    return checked(PyObject_CallFunctionObjArgs(klass, x.get(), y.get(), z.get(), nullptr));
  }
  PyObject* const triple = checked(type->tp_alloc(type, 3)).release();
  PyTuple_SET_ITEM(triple, 0, x.release());
  PyTuple_SET_ITEM(triple, 1, y.release());
  PyTuple_SET_ITEM(triple, 2, z.release());
  if (PyObject_IS_GC(triple)) PyObject_GC_UnTrack(triple);
  return PyRef::steal(triple);
}

}  // namespace

std::string EnumName::convert(const Argument& argument) {
  static PythonName klass("radare.common.enum", "EnumBase");
  const int isInstance = PyObject_IsInstance(argument.object, klass.get());
  if (isInstance < 0) throw PythonError();
  if (!isInstance) {
    throwTypeError("Type error in std::string *enum2string typemap, argument was not an enum.");
  }
  return stringFrom(attributeOf(argument.object, "name").get());
}

Coord3D pointFromItems(PyObject* sequence, const char* complaint) {
  Components items;
  for (int i = 0; i < 3; ++i) {
    items[i] = PyRef::steal(PySequence_GetItem(sequence, i));
    if (!items[i]) throwTypeError(complaint);
  }
  return pointFrom<Coord3D>(items);
}

Coord3D FromPython<Coord3D>::convert(const Argument& argument) {
  return pointFromItems(
      argument.object,
      "Type error in Coord *Point typemap.  Argument must have 0, 1, and 2 components.");
}

ICoord3D FromPython<ICoord3D>::convert(const Argument& argument) {
  return pointFrom<ICoord3D>(coordinateAttributes(argument.object));
}

Coord3D PointAttributes::convert(const Argument& argument) {
  return pointFrom<Coord3D>(coordinateAttributes(argument.object));
}

PyRef ToPython<Coord3D>::convert(const Coord3D& p) {
  static PythonName point("radare.common.primitives", "Point");
  return tripleOf(point.get(), checked(PyFloat_FromDouble(p[0])), checked(PyFloat_FromDouble(p[1])),
                  checked(PyFloat_FromDouble(p[2])));
}

PyRef ToPython<ICoord3D>::convert(const ICoord3D& p) {
  static PythonName iPoint("radare.common.primitives", "iPoint");
  return tripleOf(iPoint.get(), checked(PyInt_FromLong(p[0])), checked(PyInt_FromLong(p[1])),
                  checked(PyInt_FromLong(p[2])));
}

CColor FromPython<CColor>::convert(const Argument& argument) {
  const auto call = [&](const char* method) {
    PyObject* result = PyObject_CallMethod(argument.object, const_cast<char*>(method), nullptr);
    PyErr_Clear();
    return PyRef::steal(result);
  };
  const PyRef red = call("getRed"), green = call("getGreen"), blue = call("getBlue");
  if (!red || !green || !blue) throwTypeError("Error in CColor typemap. Expected a Color");
  return {floatFrom(red.get()), floatFrom(green.get()), floatFrom(blue.get())};
}

PyRef ToPython<CColor>::convert(const CColor& color) {
  static PythonName rgbColor("radare.common.color", "RGBColor");
  const auto [red, green, blue] = color.rgb();
  return checked(PyObject_CallFunction(rgbColor.get(), const_cast<char*>("ddd"), red, green, blue));
}

}  // namespace zem
