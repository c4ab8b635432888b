#include "image/tiffpredictors.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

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
/// byte of every sample first, and each byte as its difference from the one `stride` before.
void sumFloatBytes(unsigned char* row, std::uint64_t bytes, int sampleBytes, std::uint32_t stride,
                   std::vector<unsigned char>& planes) {
  for (std::uint64_t i = stride; i < bytes; ++i)
    row[i] = static_cast<unsigned char>(row[i] + row[i - stride]);
  planes.assign(row, row + bytes);
  const std::uint64_t count = bytes / sampleBytes;
  for (std::uint64_t sample = 0; sample < count; ++sample) {
    for (int byte = 0; byte < sampleBytes; ++byte) {
      const int significance =
          std::endian::native == std::endian::little ? sampleBytes - 1 - byte : byte;
      row[sample * sampleBytes + byte] = planes[significance * count + sample];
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
  order.predictor = predicted ? file.field(TIFFTAG_PREDICTOR) : PREDICTOR_NONE;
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
      sumFloatBytes(samples.data() + at, order.rowBytes, order.sampleBytes, order.perPixel * 1u,
                    planes);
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

}  // namespace zem
