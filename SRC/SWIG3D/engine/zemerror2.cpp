/*
 * Registers a group of native error classes with Python, listing after each class the types of its
 * arguments. Two of them also get a method that reads back a detail of the error.
 */
#include "SWIG3D/common/errortype.h"
#include "engine/zemerror.h"

namespace zem {

ZEM_MODULE(zemerror2_mod, m) {
  using std::string;
  errorType<ErrNoSuchField, string>(m);
  errorType<ErrDuplicateField, string, string, string>(m);
  errorType<ErrNoSuchProperty, string, string>(m);
  errorType<ErrPropertyMissing, string, string, string>(m);
  errorType<ErrBadMaterial, string>(m).def("materialName", &ErrBadMaterial::materialName);
  errorType<ErrRedundantProperty, string>(m).def("get_tag", &ErrRedundantProperty::get_tag);
  // The third argument may be left out or None, which gives an empty optional.
  errorType<ErrConvergenceFailure, string, int, std::optional<double>>(m,
                                                                      takes<3, OptionalNumber>);
  errorType<ErrTimeStepTooSmall, double>(m);
  errorType<ErrInvalidDestination>(m);
  errorType<ErrInstabilityError, string>(m);
  errorType<ErrHomogeneityNotCalculable>(m);
}

}  // namespace zem
