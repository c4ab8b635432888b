/*
 * Lets Python call writeTextFile, converting its first argument as a file name.
 */
#include "common/runtime/writefile.h"

#include "SWIG3D/frame/module.h"

namespace zem {

ZEM_MODULE(writefile_mod, m) {
  m.def("writeTextFile", writeTextFile, takes<1, FileName>);
}

}  // namespace zem
