/*
 * Binds the image base's size and update calls; Python can neither make nor free one here.
 */
#include "common/voxels/imagebase.h"

#include "SWIG3D/frame/module.h"

namespace zem {

ZEM_MODULE(imagebase_mod, m) {
  m.type<ImageBase>()
      .def("size", &ImageBase::size)
      .def("sizeInPixels", &ImageBase::sizeInPixels)
      .def("setSize", &ImageBase::setSize)
      .def("update", &ImageBase::update);
}

}  // namespace zem
