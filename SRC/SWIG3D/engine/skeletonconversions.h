// What the modules over skeletons share: their lists, tuples and iterators.
#pragma once

#include <vtkCell.h>
#include <vtkIdList.h>

#include "SWIG3D/common/IO/vtkhandle.h"
#include "SWIG3D/common/voxelconversions.h"
#include "engine/skeleton/cskeleton2.h"

namespace zem {

// Lists of objects, for a span or a vector of pointers
using NodeVector = ListArgument<"Error in CSkeletonNodeVector* typemap.  Python list required.", ShadowObject>;
using SegmentVector = ListArgument<"Error in CSkeletonSegmentVector* typemap.  Python list required.", ShadowObject>;
using FaceVector = ListArgument<"Error in CSkeletonFaceVector* typemap.  Python list required.", ShadowObject>;

/// A Coord3D from a tuple of three numbers.
using PositionTuple = TupleArgument<"Type error in doubleDIMArray typemap. Python tuple required.">;

/// Any range of objects, as a list of their Python faces.
using ObjectList = ListOf<Face>;

/// The same as an OrderedSet, in uid order.
struct ObjectSet {
  static PyRef convert(const auto& objects) {
    return OrderedSetOf<Face>::convert(UidSet<CSkeletonSelectable>(objects.begin(), objects.end()));
  }
};

/// A place in one of a skeleton's ranges of objects. It throws where it would read beyond the range,
/// or from a skeleton that is gone.
template <auto range>
class SkeletonIterator {
public:
  /// Held as the skeleton's objects are, through the pointer string of the skeleton's call that
  /// handed it out.
  static constexpr bool heldThroughOwner = true;
  static constexpr bool changesOnlyItself = true;
  static constexpr unsigned holdParts = Hold::skeletons;

  static SkeletonIterator begin(const CSkeletonBase& skeleton) { return {skeleton, 0}; }
  static SkeletonIterator end(const CSkeletonBase& skeleton) {
    return {skeleton, (skeleton.*range)().size()};
  }

  static void declare(Module& m) {
    m.type<SkeletonIterator>()
        .def("notEqual", &SkeletonIterator::notEqual)
        .def("increment", &SkeletonIterator::increment)
        .def("dereference", &SkeletonIterator::dereference);
  }

private:
  SkeletonIterator(const CSkeletonBase& skeleton, std::size_t place)
      : skeleton_(&skeleton.sheriffSkeleton()), place_(place) {}

  bool notEqual(const SkeletonIterator& other) const {
    return place_ != other.place_ || skeleton_.get() != other.skeleton_.get();
  }
  auto* dereference() const {
    const auto objects = (skeleton_.require("iterator's skeleton").*range)();
    if (place_ >= objects.size()) throw ErrProgrammingError("The iterator is at its end");
    return objects[place_];
  }
  void increment() {
    dereference();
    ++place_;
  }

  WeakRef<CSkeletonBase> skeleton_;
  std::size_t place_;
};

using CSkeletonNodeIterator = SkeletonIterator<&CSkeletonBase::nodes>;
using CSkeletonSegmentIterator = SkeletonIterator<&CSkeletonBase::segments>;
using CSkeletonFaceIterator = SkeletonIterator<&CSkeletonBase::faces>;
using CSkeletonElementIterator = SkeletonIterator<&CSkeletonBase::elements>;

template <>
inline constexpr std::string_view pythonName<CSkeletonNodeIterator> = "CSkeletonNodeIterator";
template <>
inline constexpr std::string_view pythonName<CSkeletonSegmentIterator> = "CSkeletonSegmentIterator";
template <>
inline constexpr std::string_view pythonName<CSkeletonFaceIterator> = "CSkeletonFaceIterator";
template <>
inline constexpr std::string_view pythonName<CSkeletonElementIterator> = "CSkeletonElementIterator";

}  // namespace zem
