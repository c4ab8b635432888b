// What a TIFF strip or tile's samples become after its codec: samples of whole bytes brought to
// the host's byte order, and the differences that a predictor stores summed back to samples, a row
// at a time, as libtiff gives them.
#pragma once

#include <cstdint>
#include <span>

namespace zem {

class TiffFile;

/// How a strip or tile's decoded bytes become its samples.
struct TiffSamplesOrder {
  int predictor = 1;           // 1: none; 2: horizontal differences; 3: of floating-point bytes
  int sampleBytes = 0;         // of samples of whole bytes, which may be swapped; else 0
  bool swapped = false;        // the file's byte order is not the host's
  std::uint64_t rowBytes = 0;  // of a row of the strip or tile, along which a predictor runs
  std::uint32_t perPixel = 1;  // the samples of a pixel that lie side by side in a row
};

/// The order of the current directory's samples, for a codec that uses a predictor or not.
/// Refuses a predictor that libtiff does not apply to these samples.
TiffSamplesOrder samplesOrderOf(const TiffFile& file, bool predicted);

/// Brings the rows of `samples`, whole rows of a strip or tile, to the samples that they code.
void restoreSamples(const TiffSamplesOrder& order, std::span<unsigned char> samples);

/// Brings a whole row of a strip or tile to the samples that it codes, and copies the first of
/// them, as many bytes as `kept` holds, there. The row may be left changed. Of a row under the
/// floating-point predictor, only the samples kept are put together.
void restoreRow(const TiffSamplesOrder& order, std::span<unsigned char> row,
                std::span<unsigned char> kept);

}  // namespace zem
