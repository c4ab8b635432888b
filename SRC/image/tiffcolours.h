// The colours of a TIFF file's samples: which kinds are read here from the samples that libtiff
// decodes, and how a row of them becomes a row of a slice.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "image/slice.h"

namespace zem {

class TiffFile;

/// Refuses the samples that are not read: integers of no bits or of more than 32, or of other
/// sizes than 8, 16 and 32 bits if signed; floating-point numbers of other sizes than 32 and 64
/// bits; untyped and complex ones.
void checkSampleType(int format, int bits);

/// "unsigned integers", "signed integers" or "floating-point numbers".
const char* typeOf(int format);

/// The words for colours of a kind that libtiff converts, such as "CMYK colours".
std::string coloursOfKind(int photometric);

/// The kind of colour that libtiff decodes the samples to, which it may convert from the file's.
/// It brings YCbCr coded as JPEG to RGB, if asked: that changes the sizes that libtiff gives of
/// strips and tiles, which the checks before decoding use, so this is asked first of all.
int chooseDecodedColours(TiffFile& file);

/// Where the samples of one row lie, as libtiff decodes them, for each channel of a colour, grey
/// or red, green and blue: that of pixel x is sample `first + x * step` of its row.
struct RowSamples {
  std::array<const unsigned char*, 3> rows{};
  std::array<std::size_t, 3> first{};
  std::size_t step = 1;
};

/// What a sample means.
enum class Meaning { grey, greyFromWhite, paletteIndex, rgb };

/// How a pixel's samples give its colour: a grey from its first, counted up from black or down
/// from white, a colour of a palette that its first indexes, or red, green and blue from its first
/// three. The others, such as alpha, are dropped, never multiplied in. Integers are scaled from
/// their range by 255 / m and rounded down, as the slice's own rows are, whatever their size, and
/// floating-point numbers run from 0 to 1.
class Colours {
public:
  /// For indices, `palette` holds the red, green and blue of each, as bytes. Samples `together`
  /// are all those of a pixel side by side; otherwise each is in a plane of its own.
  Colours(Meaning meaning, int format, int bits, int perPixel, bool together,
          const std::array<std::vector<unsigned char>, 3>& palette = {});

  /// How many of a pixel's samples make its colour, 1 or 3, and which of them gives each channel
  /// of the colour.
  int samples() const { return samples_; }
  int sampleOf(int channel) const { return samples_ == 1 ? 0 : channel; }

  void addRow(Slice& slice, const RowSamples& row, std::size_t width);

private:
  template <class Use>
  void withIntegers(const Use& use) const;
  template <int channels, class Read, class Colour>
  void fillBytes(const RowSamples& row, std::size_t width, const Read& read, const Colour& colour);
  template <class Read>
  void addFractions(Slice& slice, const RowSamples& row, const Read& read) const;

  int samples_, channels_, format_, bits_, perPixel_;
  bool asTheyAre_, inverted_;
  std::vector<unsigned char> table_;  // for integers of up to 16 bits
  std::uint32_t channelStride_ = 0;   // of the table
  std::vector<unsigned char> bytes_;  // the colours of a row
};

/// How the samples give colours, if libtiff decodes them to greys, indices of a palette or RGB,
/// which are read here; nothing for the other kinds of colour, which libtiff converts. Refuses
/// what neither reads.
std::optional<Colours> coloursOf(const TiffFile& file, int photometric, int format, int bits);

}  // namespace zem
