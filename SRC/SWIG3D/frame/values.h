// The values that cross as objects of the application layer, not as pointer strings. Their kinds
// name the application layer's classes.
#pragma once

#include "SWIG3D/frame/arguments.h"
#include "SWIG3D/frame/results.h"
#include "common/values/geometry.h"

namespace zem {

class CColor;

template <>
inline constexpr std::string_view pythonName<Coord3D> = "Coord";
template <>
inline constexpr std::string_view pythonName<ICoord3D> = "ICoord";
template <>
inline constexpr std::string_view pythonName<CRectangularPrism> = "CRectangularPrism";

/// Items 0, 1 and 2 of any sequence. Anything else raises TypeError(complaint).
Coord3D pointFromItems(PyObject* sequence, const char* complaint);

/// The same with the usual complaint.
template <>
struct FromPython<Coord3D> {
  static Coord3D convert(const Argument& argument);
  static constexpr std::string_view kind() { return "(d,d,d)"; }
};

/// The attributes x, y and z.
template <>
struct FromPython<ICoord3D> {
  static ICoord3D convert(const Argument& argument);
  static constexpr std::string_view kind() { return "iPoint"; }
};

/// A Coord3D from the attributes x, y and z.
struct PointAttributes {
  static Coord3D convert(const Argument& argument);
  static constexpr std::string_view kind() { return "Point"; }
};

/// A Point.
template <>
struct ToPython<Coord3D> {
  static PyRef convert(const Coord3D& p);
};

/// An iPoint.
template <>
struct ToPython<ICoord3D> {
  static PyRef convert(const ICoord3D& p);
};

/// The attribute "name" of an instance of the Python class EnumBase.
struct EnumName {
  static std::string convert(const Argument& argument);
  static constexpr std::string_view kind() { return "EnumBase"; }
};

/// An opaque colour, from the methods getRed, getGreen and getBlue.
template <>
struct FromPython<CColor> {
  static CColor convert(const Argument& argument);
  static constexpr std::string_view kind() { return "RGBColor"; }
};

/// An RGBColor, which has no alpha.
template <>
struct ToPython<CColor> {
  static PyRef convert(const CColor& color);
};

}  // namespace zem
