#include "image/tiffpredictors.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include <boost/container/small_vector.hpp>
#include <tiffio.h>

#include "common/runtime/printing.h"
#include "image/slice.h"
#include "image/tiffcolours.h"
#include "image/tifffile.h"

namespace zem {
namespace {

template <class T>
T load(const unsigned char* at) {
  T value;
  std::memcpy(&value, at, sizeof(T));
  return value;
}

template <class T>
void store(unsigned char* at, T value) {
  std::memcpy(at, &value, sizeof(T));
}

void swapBytes(std::span<unsigned char> samples, int sampleBytes) {
  for (std::size_t at = 0; at + sampleBytes <= samples.size(); at += sampleBytes) {
    std::reverse(samples.begin() + at, samples.begin() + at + sampleBytes);
  }
}

/// Each sample of a row is stored as its difference from the one `stride` before it, modulo its
/// size.
template <class T>
void sumDifferences(unsigned char* row, std::uint64_t samples, std::uint32_t stride) {
  for (std::uint64_t i = stride; i < samples; ++i) {
    store<T>(row + i * sizeof(T), static_cast<T>(load<T>(row + i * sizeof(T)) +
                                                 load<T>(row + (i - stride) * sizeof(T))));
  }
}

/// The floating-point predictor stores a row's samples as planes of bytes, the most significant
/// byte of every sample first, and each byte as its difference from the one `stride` before. Sums
/// the differences, so that the row holds the planes.
void sumPlanes(std::span<unsigned char> row, std::uint32_t stride) {
  for (std::uint64_t i = stride; i < row.size(); ++i)
    row[i] = static_cast<unsigned char>(row[i] + row[i - stride]);
}

/// The first samples of a row's planes, in the host's byte order, as many as `samples` holds.
void gatherSamples(std::span<const unsigned char> planes, int sampleBytes,
                   std::span<unsigned char> samples) {
  const std::uint64_t count = planes.size() / sampleBytes, kept = samples.size() / sampleBytes;
  for (std::uint64_t sample = 0; sample < kept; ++sample) {
    for (int byte = 0; byte < sampleBytes; ++byte) {
      const int significance =
          std::endian::native == std::endian::little ? sampleBytes - 1 - byte : byte;
      samples[sample * sampleBytes + byte] = planes[significance * count + sample];
    }
  }
}

/// Adds each of `bytes`, a whole number of pixels, to the sum of its sample's class in a pixel. The
/// sums are kept in registers: a sum in memory would wait for its own last store at every byte.
template <std::size_t stride>
void addUpClasses(std::span<const unsigned char> bytes, std::span<std::uint64_t> sums) {
  std::array<std::uint64_t, stride> added{};
  for (std::size_t at = 0; at + stride <= bytes.size(); at += stride) {
    for (std::size_t of = 0; of < stride; ++of) added[of] += bytes[at + of];
  }
  for (std::size_t of = 0; of < stride; ++of) sums[of] += added[of];
}

/// The same for pixels of any number of samples.
void addUpClasses(std::span<const unsigned char> bytes, std::span<std::uint64_t> sums) {
  switch (sums.size()) {
    case 1: return addUpClasses<1>(bytes, sums);
    case 2: return addUpClasses<2>(bytes, sums);
    case 3: return addUpClasses<3>(bytes, sums);
    case 4: return addUpClasses<4>(bytes, sums);
    default:
      for (std::size_t of = 0; of < sums.size(); ++of) {
        std::uint64_t added = 0;
        for (std::size_t at = of; at < bytes.size(); at += sums.size()) added += bytes[at];
        sums[of] += added;
      }
  }
}

}  // namespace

TiffSamplesOrder samplesOrderOf(const TiffFile& file, bool predicted) {
  TiffSamplesOrder order;
  const int bits = file.field(TIFFTAG_BITSPERSAMPLE);
  if (bits == 16 || bits == 24 || bits == 32 || bits == 64) order.sampleBytes = bits / 8;
  order.swapped = TIFFIsByteSwapped(file.tiff()) != 0;
  TIFF* tiff = file.tiff();
  order.rowBytes = file.tiled() ? TIFFTileRowSize64(tiff) : TIFFScanlineSize64(tiff);
  order.perPixel = file.field(TIFFTAG_PLANARCONFIG) == PLANARCONFIG_CONTIG
                       ? file.field(TIFFTAG_SAMPLESPERPIXEL)
                       : 1;
  order.predictor = predicted ? file.predictor() : PREDICTOR_NONE;
  switch (order.predictor) {
    case PREDICTOR_NONE: break;
    case PREDICTOR_HORIZONTAL:
      if (bits != 8 && bits != 16 && bits != 32 && bits != 64) {
        throw BadSlice(concat("its samples of ", bits,
                              " bits are coded as differences, which only samples of 8, 16, 32 "
                              "or 64 bits can be"));
      }
      break;
    case PREDICTOR_FLOATINGPOINT:
      if (const int format = file.field(TIFFTAG_SAMPLEFORMAT); format != SAMPLEFORMAT_IEEEFP) {
        throw BadSlice(concat("its samples are ", typeOf(format),
                              ", but are coded as differences of floating-point numbers"));
      }
      if (order.sampleBytes < 2) {
        throw BadSlice(concat("its samples of ", bits,
                              " bits are coded as differences of floating-point numbers, which "
                              "only floating-point numbers of 16, 24, 32 or 64 bits can be"));
      }
      break;
    default:
      throw BadSlice(
          concat("its samples are coded by predictor ", order.predictor, ", which is unknown"));
  }
  return order;
}

void restoreSamples(const TiffSamplesOrder& order, std::span<unsigned char> samples) {
  if (order.predictor == PREDICTOR_FLOATINGPOINT) {
    // Its bytes are in the order of significance, whatever the file's.
    std::vector<unsigned char> planes;
    for (std::uint64_t at = 0; at + order.rowBytes <= samples.size(); at += order.rowBytes) {
      const std::span<unsigned char> row = samples.subspan(at, order.rowBytes);
      sumPlanes(row, order.perPixel);
      planes.assign(row.begin(), row.end());
      gatherSamples(planes, order.sampleBytes, row);
    }
    return;
  }
  if (order.swapped && order.sampleBytes > 1) swapBytes(samples, order.sampleBytes);
  if (order.predictor != PREDICTOR_HORIZONTAL) return;
  const int size = order.sampleBytes ? order.sampleBytes : 1;
  const std::uint64_t count = order.rowBytes / size;
  for (std::uint64_t at = 0; at + order.rowBytes <= samples.size(); at += order.rowBytes) {
    unsigned char* row = samples.data() + at;
    switch (size) {
      case 1: sumDifferences<std::uint8_t>(row, count, order.perPixel); break;
      case 2: sumDifferences<std::uint16_t>(row, count, order.perPixel); break;
      case 4: sumDifferences<std::uint32_t>(row, count, order.perPixel); break;
      default: sumDifferences<std::uint64_t>(row, count, order.perPixel); break;
    }
  }
}

void restoreRow(const TiffSamplesOrder& order, std::span<unsigned char> row,
                std::span<unsigned char> kept) {
  if (order.predictor != PREDICTOR_FLOATINGPOINT) {
    TiffSamplesOrder ofRow = order;
    ofRow.rowBytes = row.size();
    restoreSamples(ofRow, row);
    std::copy_n(row.begin(), kept.size(), kept.begin());
    return;
  }
  // A byte of the planes is the sum of the row's differences up to it in its class of the stride,
  // so of each plane the bytes past those of the kept samples are only added up. A plane holds a
  // whole number of pixels, so a byte's class is that of its sample.
  const int sampleBytes = order.sampleBytes;
  const std::uint32_t stride = order.perPixel;
  const std::uint64_t count = row.size() / sampleBytes, keptCount = kept.size() / sampleBytes;
  boost::container::small_vector<std::uint64_t, 4> sums(stride, 0);
  for (int plane = 0; plane < sampleBytes; ++plane) {
    const unsigned char* bytes = row.data() + plane * count;
    const int byte = std::endian::native == std::endian::little ? sampleBytes - 1 - plane : plane;
    for (std::uint64_t sample = 0, of = 0; sample < keptCount; ++sample) {
      sums[of] += bytes[sample];
      kept[sample * sampleBytes + byte] = static_cast<unsigned char>(sums[of]);
      if (++of == stride) of = 0;
    }
    addUpClasses({bytes + keptCount, bytes + count}, {sums.data(), sums.size()});
  }
}

}  // namespace zem
