/*
 * Lets libtiff read a TIFF held in memory and works out how the current directory's strips or
 * tiles are laid out and how much of each the picture needs. Libtiff reaches the bytes through the
 * static TiffBytes callbacks, whose handle is the TiffFile's own `bytes_`. Its errors, and the
 * warnings that count as errors, end in onError, which throws nothing but keeps the first; check
 * throws it once control is back from libtiff. The layout methods read the tags of the current
 * directory, so choosePage has to come before them where the picture is not in the first.
 */
#include "image/tifffile.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <new>

#include "image/slice.h"
#include "image/tiffmessages.h"

namespace zem {
namespace {

TiffBytes& bytesOf(thandle_t handle) { return *static_cast<TiffBytes*>(handle); }

}  // namespace

tmsize_t TiffBytes::read(thandle_t handle, void* into, tmsize_t size) {
  TiffBytes& bytes = bytesOf(handle);
  // A seek may have left `at` past the end, so it is capped first, or the unsigned subtraction
  // would wrap. In a file of 100 bytes, a read of 20 at 90 gives 10, and one at 120 gives 0.
  const std::uint64_t left =
      bytes.file.size() - std::min<std::uint64_t>(bytes.at, bytes.file.size());
  const std::size_t count = std::min<std::uint64_t>(std::max<tmsize_t>(size, 0), left);
  if (count == 0) return 0;
  std::copy_n(bytes.file.data() + bytes.at, count, static_cast<char*>(into));
  bytes.at += count;
  return static_cast<tmsize_t>(count);
}

toff_t TiffBytes::seek(thandle_t handle, toff_t offset, int whence) {
  TiffBytes& bytes = bytesOf(handle);
  // A sum that would wrap round gives -1 and leaves the position as it was.
  const toff_t from = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? bytes.at : bytes.file.size();
  // Past the end is allowed, as in a file; reading there gives nothing.
  if (offset > std::numeric_limits<toff_t>::max() - from) return static_cast<toff_t>(-1);
  return bytes.at = from + offset;
}

toff_t TiffBytes::size(thandle_t handle) { return bytesOf(handle).file.size(); }

// The 1 tells libtiff that the bytes are mapped. They stay the caller's and are not copied, so
// they must outlive the TiffFile.
int TiffBytes::map(thandle_t handle, void** base, toff_t* size) {
  *base = const_cast<char*>(bytesOf(handle).file.data());  // libtiff does not write to a read file
  *size = bytesOf(handle).file.size();
  return 1;
}

// Libtiff keeps the addresses of `bytes_` and of this object, which is why a TiffFile can't be
// copied. `tiff_` is declared last, so it is closed while the members that its callbacks use still
// exist.
TiffFile::TiffFile(std::string_view file) : bytes_{file} {
  const std::unique_ptr<TIFFOpenOptions, decltype(&TIFFOpenOptionsFree)> options(
      TIFFOpenOptionsAlloc(), TIFFOpenOptionsFree);
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), onError, this);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), onWarning, this);
  tiff_.reset(TIFFClientOpenExt(std::string(tiffHandleName).c_str(), "r", &bytes_, TiffBytes::read,
                                TiffBytes::write, TiffBytes::seek, TiffBytes::close,
                                TiffBytes::size, TiffBytes::map, TiffBytes::unmap, options.get()));
  check(tiff_ != nullptr);
}

std::optional<TiffEntry> TiffFile::entryOf(std::uint16_t tag) const {
  return tiffEntryOf(bytes_.file, TIFFIsBigTIFF(tiff_.get()), TIFFCurrentDirOffset(tiff_.get()),
                     tag);
}

// A complaint throws even if the call succeeded. It is never cleared, so every later check throws
// it too.
void TiffFile::check(bool succeeded) const {
  if (shortOfMemory_) throw std::bad_alloc();
  if (!complaint_.empty()) throw BadSlice(complaint_);
  if (!succeeded) throw BadSlice("it is damaged");
}

// With a thumbnail in directory 0 and the picture in directory 1, `pages` is 1 and `first` is 1.
// Directory 0 needs no call, as the constructor has read it.
void TiffFile::choosePage() {
  const TiffDirectories directories = walkTiffDirectories(bytes_.file);
  if (directories.pages > 1) throw severalPictures(directories.pages, "pages");
  if (directories.first > 0) check(TIFFSetDirectory(tiff_.get(), directories.first));
}

std::uint32_t TiffFile::striles() const {
  return tiled() ? TIFFNumberOfTiles(tiff_.get()) : TIFFNumberOfStrips(tiff_.get());
}

// Strips are numbered on from one plane to the next, hence the remainder. With 100 rows in strips
// of 30, a plane has 4 strips, so strip 7 is the second plane's last: it starts at row 90 and has
// 10 rows. The height and the rows per strip must not be 0, as both divide.
std::uint32_t TiffFile::rowsOf(std::uint32_t strile) const {
  if (tiled()) return field<std::uint32_t>(TIFFTAG_TILELENGTH);
  const std::uint32_t height = field<std::uint32_t>(TIFFTAG_IMAGELENGTH),
                      rows = std::min(field<std::uint32_t>(TIFFTAG_ROWSPERSTRIP), height),
                      first = strile % ((height + rows - 1) / rows) * rows;
  return std::min(rows, height - first);
}

std::uint64_t TiffFile::pixelsOf(std::uint32_t strile) const {
  const std::uint64_t across =
      field<std::uint32_t>(tiled() ? TIFFTAG_TILEWIDTH : TIFFTAG_IMAGEWIDTH);
  return across * rowsOf(strile);
}

std::uint64_t TiffFile::decodedSize(std::uint32_t strile) const {
  return tiled() ? TIFFTileSize64(tiff_.get()) : TIFFVStripSize64(tiff_.get(), rowsOf(strile));
}

std::uint64_t TiffFile::mostDecodedSize() const {
  return tiled() ? TIFFTileSize64(tiff_.get()) : TIFFStripSize64(tiff_.get());
}

int TiffFile::predictor() const {
  switch (field(TIFFTAG_COMPRESSION)) {
    case COMPRESSION_LZW:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
    case COMPRESSION_LZMA:
    case COMPRESSION_ZSTD: return field(TIFFTAG_PREDICTOR);
    // Libtiff complains of the tag for the others, or reads it from the state of another codec.
    default: return PREDICTOR_NONE;
  }
}

StrilePart TiffFile::partOf(std::uint32_t strile, bool cutRows) const {
  TIFF* tiff = tiff_.get();
  const std::uint32_t width = field<std::uint32_t>(TIFFTAG_IMAGEWIDTH);
  if (!tiled()) {
    // `cutRows` changes nothing for strips, which are as wide as the picture.
    const std::uint64_t rowBytes = TIFFScanlineSize64(tiff), whole = decodedSize(strile);
    return {rowBytes ? whole / rowBytes : 0, rowBytes, rowBytes, width, true};
  }
  const std::uint32_t height = field<std::uint32_t>(TIFFTAG_IMAGELENGTH),
                      across = field<std::uint32_t>(TIFFTAG_TILEWIDTH),
                      down = field<std::uint32_t>(TIFFTAG_TILELENGTH);
  if (across == 0 || down == 0 || width == 0 || height == 0) return {0, 0, 0, 0, true};
  const bool together = field(TIFFTAG_PLANARCONFIG) == PLANARCONFIG_CONTIG;
  // YCbCr subsampled in blocks, as it is stored unless libjpeg brings it to RGB.
  std::uint16_t blockAcross = 1, blockDown = 1;
  if (field(TIFFTAG_PHOTOMETRIC) == PHOTOMETRIC_YCBCR && together &&
      !(field(TIFFTAG_COMPRESSION) == COMPRESSION_JPEG &&
        field<int>(TIFFTAG_JPEGCOLORMODE) == JPEGCOLORMODE_RGB)) {
    TIFFGetFieldDefaulted(tiff, TIFFTAG_YCBCRSUBSAMPLING, &blockAcross, &blockDown);
  }
  const bool blocks = blockAcross > 1 || blockDown > 1;
  // For a picture of 1000 by 700 in tiles of 256 by 256, there are 4 across and 3 down. Tile 11
  // starts at 768, 512, so the picture holds 232 pixels of each of its first 188 rows.
  const std::uint64_t tilesAcross = (std::uint64_t{width} + across - 1) / across,
                      tilesDown = (std::uint64_t{height} + down - 1) / down,
                      tile = strile % (tilesAcross * tilesDown), left = tile % tilesAcross * across,
                      top = tile / tilesAcross * down;
  const std::uint64_t unit = blocks ? blockDown : 1;
  const std::uint64_t rows = std::min<std::uint64_t>(down, height - top);
  StrilePart part;
  part.rowBytes =
      blocks ? TIFFVTileSize64(tiff, static_cast<std::uint32_t>(unit)) : TIFFTileRowSize64(tiff);
  // Rounded up, since a row of blocks that the picture holds only in part is still needed.
  part.rows = (rows + unit - 1) / unit;
  part.keptBytes = part.rowBytes, part.keptPixels = across;
  const std::uint32_t pixels =
      static_cast<std::uint32_t>(std::min<std::uint64_t>(across, width - left));
  if (cutRows && !blocks) {
    const std::uint64_t pixelBits = std::uint64_t{field(TIFFTAG_BITSPERSAMPLE)} *
                                    (together ? field(TIFFTAG_SAMPLESPERPIXEL) : 1);
    // Rounded up to whole bytes: 232 pixels of 8-bit RGB side by side keep 696 bytes of 768, and
    // 10 pixels of 1 bit keep 2.
    part.keptBytes = std::min(part.rowBytes, (pixels * pixelBits + 7) / 8);
    part.keptPixels = pixels;
    part.rowsWhole = part.keptBytes < part.rowBytes && predictor() == PREDICTOR_FLOATINGPOINT;
  }
  part.whole = part.rows * unit >= down && part.keptBytes == part.rowBytes;
  return part;
}

std::uint64_t TiffFile::mostDecodedPart() const {
  // The first tile has as many of the picture's rows, and as much of its width, as any.
  return tiled() ? partOf(0, true).decoded() : mostDecodedSize();
}

// The result points into the file or into `reversed`, so `reversed` must stay alive and unchanged
// while it is used.
std::string_view TiffFile::codedBytes(std::uint32_t strile, std::string& reversed) const {
  TIFF* tiff = tiff_.get();
  const std::string_view stored =
      bytes_.file.substr(TIFFGetStrileOffset(tiff, strile), TIFFGetStrileByteCount(tiff, strile));
  if (field(TIFFTAG_FILLORDER) != FILLORDER_LSB2MSB) return stored;
  reversed.assign(stored);
  TIFFReverseBits(reinterpret_cast<std::uint8_t*>(reversed.data()),
                  static_cast<tmsize_t>(reversed.size()));
  return reversed;
}

// Returning 1 tells libtiff that the message is dealt with, so its global handler isn't called.
int TiffFile::onError(TIFF*, void* self, const char*, const char* format, va_list arguments) {
  auto& file = *static_cast<TiffFile*>(self);
  if (file.shortOfMemory_ || !file.complaint_.empty()) return 1;
  // Nothing may unwind through libtiff, and where memory runs short the reason may not fit.
  try {
    // Built apart from `complaint_`, which thus stays empty if memory runs out here.
    std::string reason = reasonOfTiffComplaint(format, arguments);
    if (tiffComplaintTellsOfShortMemory(reason)) {
      file.shortOfMemory_ = true;
    } else {
      file.complaint_ = std::move(reason);
    }
  } catch (const std::bad_alloc&) {
    file.shortOfMemory_ = true;
  }
  return 1;
}

// `decoding_` affects which warnings refuse the file; the others are dropped silently.
int TiffFile::onWarning(TIFF* tiff, void* self, const char* module, const char* format,
                        va_list arguments) {
  if (!tiffWarningRefuses(format, static_cast<TiffFile*>(self)->decoding_)) return 1;
  return onError(tiff, self, module, format, arguments);
}

}  // namespace zem
