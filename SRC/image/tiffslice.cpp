// TIFF files, by libtiff. VTK's reader gives wrong pixels, without a word, for files that have one
// bit or 48 to the pixel, grey with alpha, separate planes or JPEG compression.

#include <concepts>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <memory>
#include <type_traits>

#include <tiffio.h>

#include "common/runtime/printing.h"
#include "image/slice.h"

namespace zem {
namespace {

/// An open file, which keeps libtiff's first complaint.
class TiffFile {
public:
  explicit TiffFile(const std::string& path) {
    const std::unique_ptr<TIFFOpenOptions, decltype(&TIFFOpenOptionsFree)> options(
        TIFFOpenOptionsAlloc(), TIFFOpenOptionsFree);
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), onError, this);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), onWarning, this);
    tiff_.reset(TIFFOpenExt(path.c_str(), "rm", options.get()));
    check(tiff_ != nullptr);
  }

  Slice read() {
    Slice slice(field<std::uint32_t>(TIFFTAG_IMAGEWIDTH), field<std::uint32_t>(TIFFTAG_IMAGELENGTH),
                Slice::Rows::fromTop);
    const int bits = field(TIFFTAG_BITSPERSAMPLE), format = field(TIFFTAG_SAMPLEFORMAT);
    checkSampleType(format, bits);
    if (hasPlainRows() &&
        readRowsOfAny<std::uint8_t, std::uint16_t, std::uint32_t, std::int8_t, std::int16_t,
                      std::int32_t, float, double>(slice, format, bits)) {
      return slice;
    }
    if (format != SAMPLEFORMAT_UINT) {
      throw BadSlice("its samples are signed or floating-point, but not in rows from the top left");
    }
    readConverted(slice);
    return slice;
  }

private:
  template <class T = std::uint16_t>
  T field(std::uint32_t tag) const {
    T value = 0;
    TIFFGetFieldDefaulted(tiff_.get(), tag, &value);
    return value;
  }

  /// Refuses the samples that neither reading takes: integers of more than 32 bits, or of other
  /// sizes than 8, 16 and 32 bits if signed; floating-point numbers of other sizes than 32 and 64
  /// bits; untyped and complex ones.
  static void checkSampleType(int format, int bits) {
    const char* unread = nullptr;
    switch (format) {
      case SAMPLEFORMAT_UINT:
        if (bits > 32) unread = "unsigned integers";
        break;
      case SAMPLEFORMAT_INT:
        if (bits != 8 && bits != 16 && bits != 32) unread = "signed integers";
        break;
      case SAMPLEFORMAT_IEEEFP:
        if (bits != 32 && bits != 64) unread = "floating-point numbers";
        break;
      case SAMPLEFORMAT_VOID: unread = "untyped data"; break;
      case SAMPLEFORMAT_COMPLEXINT: unread = "complex integers"; break;
      case SAMPLEFORMAT_COMPLEXIEEEFP: unread = "complex floating-point numbers"; break;
      default: throw unreadableSamples(concat("of the unknown format ", format));
    }
    if (unread) throw unreadableSamples(concat(bits, "-bit ", unread));
  }

  /// Whether the file is rows of grey or RGB pixels, from the top left.
  bool hasPlainRows() const {
    const int colors =
        field(TIFFTAG_SAMPLESPERPIXEL) < 3 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB;
    return field(TIFFTAG_PHOTOMETRIC) == colors && !TIFFIsTiled(tiff_.get()) &&
           field(TIFFTAG_PLANARCONFIG) == PLANARCONFIG_CONTIG &&
           field(TIFFTAG_ORIENTATION) == ORIENTATION_TOPLEFT;
  }

  template <class Sample>
  static constexpr int sampleFormat = std::floating_point<Sample>    ? SAMPLEFORMAT_IEEEFP
                                      : std::signed_integral<Sample> ? SAMPLEFORMAT_INT
                                                                     : SAMPLEFORMAT_UINT;

  /// Whether the samples are of one of these types, whose rows it has then read.
  template <class... Samples>
  bool readRowsOfAny(Slice& slice, int format, int bits) {
    const auto readIfOf = [&]<class Sample>(std::type_identity<Sample>) {
      const bool fits = format == sampleFormat<Sample> && bits == 8 * int{sizeof(Sample)};
      if (fits) readRows<Sample>(slice);
      return fits;
    };
    return (readIfOf(std::type_identity<Samples>()) || ...);
  }

  template <class Sample>
  void readRows(Slice& slice) {
    const int components = field(TIFFTAG_SAMPLESPERPIXEL);
    std::vector<Sample> samples(static_cast<std::size_t>(slice.width()) * components);
    const auto sample = [&](std::size_t i) { return samples[i]; };
    for (int row = 0; row < slice.height(); ++row) {
      check(TIFFReadScanline(tiff_.get(), samples.data(), row) == 1);
      if constexpr (std::floating_point<Sample>) {
        slice.addRowFromFractions(components, sample);
      } else {
        slice.addRow(components, std::numeric_limits<Sample>::max(), sample);
      }
    }
  }

  /// Any other layout, which libtiff brings to 8-bit RGBA by its own rounding.
  void readConverted(Slice& slice) {
    const int width = slice.width();
    std::vector<std::uint32_t> raster(std::size_t(width) * slice.height());
    check(TIFFReadRGBAImageOriented(tiff_.get(), width, slice.height(), raster.data(),
                                    ORIENTATION_TOPLEFT, /*stopOnError=*/1));
    for (int row = 0; row < slice.height(); ++row) {
      const std::uint32_t* abgr = raster.data() + std::size_t(row) * width;
      slice.addRow(3, 255, [&](std::size_t i) { return abgr[i / 3] >> 8 * (i % 3) & 0xff; });
    }
  }

  void check(bool succeeded) const {
    if (!complaint_.empty()) throw BadSlice(complaint_);
    if (!succeeded) throw BadSlice("it is damaged");
  }

  static int onError(TIFF*, void* self, const char*, const char* format, va_list arguments) {
    char text[256];
    std::vsnprintf(text, sizeof text, format, arguments);
    if (std::string& first = static_cast<TiffFile*>(self)->complaint_; first.empty()) first = text;
    return 1;
  }

  // While the file is being opened, warnings are about odd tags, which sound files have too.
  // Afterwards they are about pixels that a decompressor had to make up.
  static int onWarning(TIFF* tiff, void* self, const char* module, const char* format,
                       va_list arguments) {
    const bool opened = static_cast<TiffFile*>(self)->tiff_ != nullptr;
    const bool cutShort = std::string_view(format).starts_with("IO error");
    return opened || cutShort ? onError(tiff, self, module, format, arguments) : 1;
  }

  std::string complaint_;
  std::unique_ptr<TIFF, decltype(&TIFFClose)> tiff_{nullptr, TIFFClose};
};

}  // namespace

Slice readTIFF(const std::string& path) { return TiffFile(path).read(); }

}  // namespace zem
