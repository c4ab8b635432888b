// The rows of a TIFF file's picture: from the strips or tiles that libtiff decodes, or from its
// conversion of the kinds of colour that are not read here, and placed as its orientation says.
#pragma once

#include "image/slice.h"
#include "image/tiffcolours.h"

namespace zem {

class TiffFile;

/// How an orientation tag places the rows that the file stores, the first from a corner of the
/// picture: whether they are the picture's columns, and whether the stored rows, and the samples
/// along each, run against the picture's left-to-right and top-to-bottom.
struct Placing {
  int orientation;
  bool rowsAreColumns, rowsReversed, samplesReversed;
};

/// The placing of an orientation tag's value. Throws BadSlice for another value.
const Placing& placingOf(int orientation);

/// Puts the picture that the stored rows show into `picture`, whose size is known already, from
/// its top row down.
void place(Slice& stored, const Placing& placing, Slice& picture);

/// The rows a band at a time: those of a strip, or of a row of tiles. Each strip or tile of a
/// band is decoded once, of all samples of a pixel or of each plane that holds a sample of a
/// colour, a tile only as far as the picture holds it, then each row is put together from them
/// and handed to the slice.
void readTiffSamples(const TiffFile& file, Slice& slice, Colours& colours);

/// Colours of other kinds than grey, palette or RGB, which libtiff brings to 8-bit RGBA, a band
/// of rows at a time, so that memory grows with what is decoded. It does so as the rows of a
/// slice are read, from 8-bit samples only, but for its YCbCr subsampled 4 x 4, whose right and
/// bottom pixels it gets wrong. Where their codec is decoded here, and for tiles of any codec,
/// libtiff converts the strips and tiles decoded here, each of which it is handed as its own
/// reading would hand it, but for the rows and columns of a tile past the picture.
void readTiffConverted(TiffFile& file, Slice& slice, int format, int bits);

}  // namespace zem
