// MetaImage files, by VTK's MetaIO library, which says only on the standard error that a file ends
// before its samples do, and reads the rest as they happen to be.

#include <vtkmetaio/metaImage.h>

#include "common/runtime/printing.h"
#include "image/slice.h"

namespace zem {
namespace {

/// The largest sample of an integer type, from which it is scaled, or 0 for floating point.
/// Refuses the other types.
std::int64_t whiteOf(vtkmetaio::MET_ValueEnumType type) {
  switch (type) {
    case vtkmetaio::MET_CHAR: return std::numeric_limits<std::int8_t>::max();
    case vtkmetaio::MET_UCHAR: return std::numeric_limits<std::uint8_t>::max();
    case vtkmetaio::MET_SHORT: return std::numeric_limits<std::int16_t>::max();
    case vtkmetaio::MET_USHORT: return std::numeric_limits<std::uint16_t>::max();
    case vtkmetaio::MET_INT:
    case vtkmetaio::MET_LONG: return std::numeric_limits<std::int32_t>::max();
    case vtkmetaio::MET_UINT:
    case vtkmetaio::MET_ULONG: return std::numeric_limits<std::uint32_t>::max();
    case vtkmetaio::MET_FLOAT:
    case vtkmetaio::MET_DOUBLE: return 0;
    case vtkmetaio::MET_LONG_LONG: throw unreadableSamples("64-bit signed integers");
    case vtkmetaio::MET_ULONG_LONG: throw unreadableSamples("64-bit unsigned integers");
    default:
      throw unreadableSamples(concat("of the type ", type < vtkmetaio::MET_NUM_VALUE_TYPES
                                                         ? vtkmetaio::MET_ValueTypeName[type]
                                                         : "MET_OTHER"));
  }
}

}  // namespace

Slice readMetaImage(const std::string& path) {
  vtkmetaio::MetaImage header;
  if (!header.Read(path.c_str(), /*_readElements=*/false) || header.NDims() < 1) {
    throw BadSlice("its header is damaged");
  }
  const int* size = header.DimSize();
  const std::int64_t width = size[0], height = header.NDims() > 1 ? size[1] : 1;
  Slice::checkSize(width, height);
  std::int64_t planes = 1;
  for (int d = 2; d < header.NDims(); ++d) {
    Slice::checkSize(width * height, planes * size[d]);
    planes *= size[d];
  }
  const int components = header.ElementNumberOfChannels();
  if (components < 1 || components > 4) {
    throw BadSlice(concat("its pixels have ", components, " samples each, not 1 to 4"));
  }
  const std::int64_t white = whiteOf(header.ElementType());

  // A sample that the file lacks is left as the buffer had it, so two reads into buffers that
  // differ in every byte tell it.
  const std::size_t bytes = static_cast<std::size_t>(width * height * planes * components) *
                            vtkmetaio::MET_ValueTypeSize[header.ElementType()];
  std::vector<unsigned char> samples(bytes, 0), again(bytes, 0xff);
  vtkmetaio::MetaImage image, check;
  if (!image.Read(path.c_str(), true, samples.data()) ||
      !check.Read(path.c_str(), true, again.data()) || samples != again) {
    throw BadSlice("some of its samples are missing");
  }

  Slice slice(width, height, Slice::Rows::fromBottom);  // the first plane
  for (int y = 0; y < slice.height(); ++y) {
    const std::int64_t first = y * width * components;
    const auto sample = [&](std::size_t i) { return image.ElementData(first + i); };
    if (white == 0) {
      slice.addRowFromFractions(components, sample);
    } else {
      slice.addRow(components, white,
                   [&](std::size_t i) { return static_cast<std::int64_t>(sample(i)); });
    }
  }
  return slice;
}

}  // namespace zem
