/*
 * Binds ZEMImage3D and newImageFromData for Python. Most methods are bound directly, while local
 * argument types convert sequences of integers to bytes and sequences of file names, colorAt
 * serves indexing by voxel, and freeImage takes the place of a plain delete.
 */
#include "image/zemimage3d.h"

#include "SWIG3D/common/voxelconversions.h"

namespace zem {
namespace {

/// Any integer, modulo 256.
struct LowByte {
  // For example, 300 becomes 44 and -1 becomes 255.
  static unsigned char convert(const Argument& argument) {
    return static_cast<unsigned char>(integerFrom(argument.object));
  }
};

using Bytes = SequenceArgument<
    "Type error in vector<unsigned short>* typemap.  Python sequence of Ints required.", LowByte>;
using FileNames =
    SequenceArgument<"Type error in vector<string>* typemap. Python sequence of Strings required.",
                     FileName>;

// Each coordinate goes through itemIndex with the size of its own axis before the image is
// indexed.
CColor colorAt(const ZEMImage3D& image, const ICoord3D& v) {
  return image[ICoord3D::generate([&](int i) { return itemIndex(v[i], image.sizeInPixels()[i]); })];
}

/// Frees it once no call of it and no draw of it runs: a draw reads its data.
void freeImage(ZEMImage3D* image) {
  // The hold is reached through the image itself, so null must be turned away before ownHold is
  // called.
  if (image) frame::freeHeld(image->ownHold(), Hold::meshes, [image] { delete image; });
}

}  // namespace

ZEM_MODULE(zemimage3d_mod, m) {
  using Image = ZEMImage3D;
  // Positions in takes count from one: in the constructor, 2 is the span of strings between the
  // string and the Coord3D.
  m.type<Image>()
      .derives<ImageBase>()
      .init<std::string, std::span<const std::string>, const Coord3D&>(takes<2, FileNames>)
      .destructor(freeImage)
      .def("clone", &Image::clone)
      .def("save", &Image::save, takes<2, FileName>)
      .def("name", &Image::name)
      .def("rename", &Image::rename)
      .def("_getTimeStamp", &Image::_getTimeStamp)

      .def("getMicrostructure", &Image::getMicrostructure)
      .def("setMicrostructure", &Image::setMicrostructure, nullable<2>)
      .def("removeMicrostructure", &Image::removeMicrostructure)

      .def("__getitem__", colorAt)
      .def("getPixels", &Image::getPixels)
      .def("pixelFromPoint", &Image::pixelFromPoint)
      .def("pixelInBounds", &Image::pixelInBounds)
      .def("compare", &Image::compare)

      .def("gray", &Image::gray)
      .def("threshold", &Image::threshold)
      .def("blur", &Image::blur)
      .def("medianFilter", &Image::medianFilter)
      .def("dim", &Image::dim)
      .def("fade", &Image::fade)
      .def("negate", &Image::negate)
      .def("normalize", &Image::normalize)
      .def("contrast", &Image::contrast)
      .def("flip", &Image::flip)
      .def("permuteAxes", &Image::permuteAxes);

  m.def("newImageFromData", newImageFromData, takes<4, Bytes>);
}

}  // namespace zem
