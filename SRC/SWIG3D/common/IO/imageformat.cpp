/*
 * Binds one C++ class under many Python names: ImageFormat, BitmapImageFormat and one for each
 * entry of ImageFormat::kinds(), which derives from both.
 */
#include "common/IO/imageformat.h"

#include "SWIG3D/frame/module.h"

namespace zem {

ZEM_MODULE(imageformat_mod, m) {
  m.type<ImageFormat>().destructor().def("suffix", &ImageFormat::suffix);
  m.type<ImageFormat>("BitmapImageFormat").derives<ImageFormat>();
  for (const ImageFormat::Kind& kind : ImageFormat::kinds()) {
    Class<ImageFormat> type = m.type<ImageFormat>(kind.classname);
    type.derives<ImageFormat>().derivesNamed<ImageFormat>("BitmapImageFormat");
    if (kind.hasQuality) {
      // The factory keeps a reference to its kind, so the entries of kinds() have to outlive the
      // module's bindings.
      type.factory([&kind](int quality) { return std::make_unique<ImageFormat>(kind, quality); });
    } else {
      type.factory([&kind] { return std::make_unique<ImageFormat>(kind); });
    }
  }
}

}  // namespace zem
