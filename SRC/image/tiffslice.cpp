// TIFF files. Libtiff reads their directories; their strips and tiles of no compression, PackBits,
// LZW, Deflate, LZMA and ZSTD are decoded here, and those of the rarer codecs by libtiff, and their
// rows are put together here; libtiff's own conversion to RGBA is left the kinds of colour other
// than grey, palette and RGB. VTK's reader gives wrong pixels, without a word, for files that have
// one bit or 48 to the pixel, grey with alpha, separate planes or JPEG compression, or rows and
// columns swapped.
//
// The decoder's parts, each in a file of its own: the open file and the layout of its strips or
// tiles (tifffile.h), the walk of its directories (tiffdirectories.h), what libtiff's messages
// mean (tiffmessages.h), the bounds on what decoding may cost and their checks (tiffbounds.h, and
// tiffstreams.cpp for the streams of libtiff's codecs), the codecs decoded here (tiffcodecs.h) and
// their predictors (tiffpredictors.h), the kinds of colour (tiffcolours.h), and the rows
// (tiffrows.h).

#include "image/slice.h"
#include "image/tiffbounds.h"
#include "image/tiffcolours.h"
#include "image/tifffile.h"
#include "image/tiffrows.h"

namespace zem {

void decodeTIFF(std::string_view bytes, Slice& picture) {
  TiffFile file(bytes);
  file.choosePage();
  file.startDecoding();
  const std::int64_t width = file.field<std::uint32_t>(TIFFTAG_IMAGEWIDTH),
                     height = file.field<std::uint32_t>(TIFFTAG_IMAGELENGTH);
  const Placing& placing = placingOf(file.field(TIFFTAG_ORIENTATION));
  if (placing.rowsAreColumns) {
    picture.begin(height, width, Slice::Rows::fromTop);
  } else {
    picture.begin(width, height, Slice::Rows::fromTop);
  }
  // Rows as they are stored, which, unless they are the picture's from the top, are placed.
  Slice turned;
  const bool asStored = placing.orientation == ORIENTATION_TOPLEFT;
  Slice& stored = asStored ? picture : turned;
  if (!asStored) stored.begin(width, height, Slice::Rows::fromTop);
  const int bits = file.field(TIFFTAG_BITSPERSAMPLE), format = file.field(TIFFTAG_SAMPLEFORMAT);
  checkSampleType(format, bits);
  if (const auto depth = file.field<std::uint32_t>(TIFFTAG_IMAGEDEPTH); depth > 1) {
    throw severalPictures(depth, "planes");
  }
  // Before the checks, which measure strips and tiles by libtiff's sizes of what it decodes.
  const int photometric = chooseDecodedColours(file);
  checkStrilesAreInTheFile(file);
  checkCodecRoom(file);
  checkStreamsEnd(file);
  if (std::optional<Colours> colours = coloursOf(file, photometric, format, bits)) {
    readTiffSamples(file, stored, *colours);
  } else {
    readTiffConverted(file, stored, format, bits);
  }
  if (!asStored) place(stored, placing, picture);
}

}  // namespace zem
