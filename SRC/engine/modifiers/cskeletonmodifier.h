// The roots of every skeleton modifier. A modifier turns a skeleton into an improved one; the
// application runs every loop of repeated modification itself, and frees a modifier through its
// root. A modifier owns neither the targets nor the criterion that it was given.
#pragma once

#include "common/python/pyref.h"

namespace zem {

class CSkeletonBase;

class CSkeletonModifierBase {
public:
  CSkeletonModifierBase() = default;
  virtual ~CSkeletonModifierBase() = default;
  CSkeletonModifierBase(const CSkeletonModifierBase&) = delete;
  CSkeletonModifierBase& operator=(const CSkeletonModifierBase&) = delete;

  /// The kind of progress bar that the application shows while the modifier runs.
  const char* get_progressbar_type() const { return "continuous"; }
  /// Takes an object of the application's. No modifier uses it.
  virtual void postProcess(PyObject*) {}
  /// Frees what the modifier cached during its last application.
  virtual void cleanUp() {}
};

class CSkeletonModifier : public CSkeletonModifierBase {
public:
  /// The resulting skeleton, never null, which the caller owns: a new skeleton derived from
  /// `skeleton`, or a new deputy of it. A modifier keeps nothing of one application for the next.
  virtual CSkeletonBase* apply(CSkeletonBase* skeleton) = 0;
};

}  // namespace zem
