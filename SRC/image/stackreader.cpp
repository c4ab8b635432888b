#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <numeric>
#include <variant>

#include <cxxabi.h>
#include <oneapi/tbb/enumerable_thread_specific.h>

#include "common/runtime/parallel.h"
#include "common/runtime/regularfile.h"
#include "common/runtime/zemerror.h"
#include "image/slice.h"
#include "image/stackfiles.h"

namespace zem {

void readFile(const std::string& path, std::string& bytes) {
  try {
    readRegularFile(path, bytes);
  } catch (const UnreadableFile& error) {
    throw BadSlice(error.what());
  }
}

std::string contentsOfFile(const std::string& path) {
  std::string bytes;
  readFile(path, bytes);
  return bytes;
}

SliceFormat formatOf(const std::string& path, std::string_view file) {
  // The decoders of the formats that their first bytes tell, whatever the suffix.
  using Decoder = void (*)(std::string_view, Slice&);
  const auto of = [](std::string name, Decoder decoder) -> SliceFormat {
    return {std::move(name), decoder, nullptr};
  };
  if (file.starts_with("\x89PNG")) return of("PNG", decodePNG);
  if (file.starts_with("II") || file.starts_with("MM")) return of("TIFF", decodeTIFF);
  if (file.starts_with("\xff\xd8")) return of("JPEG", decodeJPEG);
  if (file.starts_with("BM")) return of("BMP", decodeBMP);
  if (file.size() > 1 && file[0] == 'P' && '1' <= file[1] && file[1] <= '7') {
    return of("PNM", decodePNM);  // of which only the binary greys and colours are read
  }
  return formatByVTK(path, file);
}

void SliceFormat::decode(const std::string& path, std::string_view file, Slice& slice) const {
  if (fromBytes) return fromBytes(file, slice);
  fromPath(path, file, slice);
}

namespace {

ErrUserError refusal(const std::string& path, std::string_view reason) {
  return ErrUserError(concat("Cannot read the image file ", path, ": ", reason));
}

/// What the files of a stack must share with its first.
struct FirstFile {
  const std::string& path;
  const std::string& format;
  SliceSize size;
};

/// A file that could not be read for want of memory or descriptors, which says nothing of the file:
/// read on fewer threads at once, it may be read.
struct Shortage {
  /// ErrResourceShortage's words, for want of descriptors; empty for want of memory.
  std::string descriptors;
  /// The bytes of the file, and whether they were in memory when memory ran short.
  std::uint64_t fileSize = 0;
  bool decoding = false;
  /// The size of its picture, where the file's header had told it.
  SliceSize size{};
};

/// The size of the file, or 0 if it cannot be told.
std::uint64_t fileSize(const std::string& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  return error ? 0 : size;
}

/// Megabytes, or gigabytes from 10 of them, with one decimal.
std::string megabytes(std::uint64_t bytes) {
  const bool giga = bytes >= 10000000000;
  const std::uint64_t tenths = bytes / (giga ? 100000000 : 100000);
  return concat(tenths / 10, '.', tenths % 10, giga ? " GB" : " MB");
}

/// The refusal of a file that ran short even when read alone.
ErrResourceShortage shortOnOneThread(const std::string& path, const Shortage& shortage) {
  if (!shortage.descriptors.empty()) {
    return ErrResourceShortage(concat(shortage.descriptors, ", even reading one file at a time"));
  }
  std::string needs = concat("its ", megabytes(shortage.fileSize), " in memory");
  if (shortage.decoding) {
    needs += shortage.size.width > 0 ? concat(" and room to decode ", shortage.size.width, " x ",
                                              shortage.size.height, " pixels")
                                     : std::string(" and room to decode it");
  }
  return ErrResourceShortage(
      concat("Cannot read the image file ", path,
             ": memory ran short, even reading one file at a time: it needs ", needs));
}

/// Reads the file into `bytes`, whose room is used again, decodes it into `slice`, and returns
/// its format's name. The file must be of the first's format and size, if there is a first.
/// Throws Shortage when memory or descriptors run short, and frees `bytes` then.
std::string readSlice(const std::string& path, std::string& bytes, Slice& slice,
                      const FirstFile* first = nullptr) {
  bool decoding = false;
  try {
    readFile(path, bytes);
    decoding = true;
    const SliceFormat format = formatOf(path, bytes);
    if (first && format.name != first->format) {
      throw ErrUserError(concat("The image file ", path, " is ", format.name, ", but ", first->path,
                                " is ", first->format, ": the files of a stack have one format"));
    }
    format.decode(path, bytes, slice);
    slice.finish();
    return format.name;
  } catch (const BadSlice& error) {
    throw refusal(path, error.what());
  } catch (const std::bad_alloc&) {
    Shortage shortage{
        {}, decoding ? bytes.size() : fileSize(path), decoding, first ? first->size : slice.size()};
    bytes = {};
    throw shortage;
  } catch (const ErrResourceShortage& error) {
    bytes = {};
    throw Shortage{error.summary()};
  } catch (const OtherSize& other) {
    throw ErrUserError(concat("The image file ", path, " has ", other.size.width, " x ",
                              other.size.height, " pixels, but ", first->path, " has ",
                              first->size.width, " x ", first->size.height));
  }
}

/// Reads the planes of a stack after its first, on as many threads as can each hold a decoder, and
/// refuses the stack for its first bad file, as if they were read in turn: a file after one known
/// to be bad is not read. A file short of memory or descriptors on several threads is read again
/// on half as many, and is refused only when it is short on one: on any number of cores, the
/// refusal is the same.
class PlaneReader {
public:
  PlaneReader(std::span<const std::string> files, const FirstFile& first, std::span<Pixel> pixels)
      : files_(files), first_(first), pixels_(pixels), outcomes_(files.size()) {}

  void read() {
    std::vector<std::size_t> left(files_.size() - 1);
    std::iota(left.begin(), left.end(), std::size_t{1});
    for (std::size_t threads = loopConcurrency(); !left.empty(); threads /= 2) {
      if (threads <= 1) return readInTurn(left);
      readAtOnce(left, threads);
      left = stillShort();
    }
    refuseFirstBad();
  }

private:
  /// The files of `left`, on up to `threads` threads, each file on one. After a file that runs
  /// short, no more are begun, so that the next round starts soon on fewer threads.
  void readAtOnce(std::span<const std::size_t> left, std::size_t threads) {
    std::atomic<std::size_t> next = 0;
    std::atomic<bool> ranShort = false;
    tbb::enumerable_thread_specific<std::string> fileBytes;
    const std::size_t lanes = std::min(threads, left.size());
    parallelFor(lanes, 1, [&](std::size_t) {
      for (std::size_t k;
           !ranShort.load(std::memory_order_relaxed) && (k = next++) < left.size();) {
        if (!readPlane(left[k], fileBytes.local())) ranShort = true;
      }
    });
  }

  /// The files of `left` in their order, on the calling thread, up to the first that is refused.
  void readInTurn(std::span<const std::size_t> left) {
    std::string bytes;
    for (const std::size_t z : left) {
      if (z > firstBad_) break;
      readPlane(z, bytes);
      if (const auto* shortage = std::get_if<Shortage>(&outcomes_[z])) {
        throw shortOnOneThread(files_[z], *shortage);
      }
      if (z == firstBad_) break;
    }
    refuseFirstBad();
  }

  /// Reads plane z, unless a file before it is known to be bad. False if it ran short.
  bool readPlane(std::size_t z, std::string& bytes) {
    if (z > firstBad_.load(std::memory_order_relaxed)) return true;
    outcomes_[z] = Read{};
    try {
      Slice plane(pixels_.subspan(z * plane_, plane_), first_.size);
      readSlice(files_[z], bytes, plane, &first_);
    } catch (abi::__forced_unwind&) {
      throw;
    } catch (const Shortage& shortage) {
      outcomes_[z] = shortage;
      return false;
    } catch (...) {
      outcomes_[z] = std::current_exception();
      for (std::size_t bad = firstBad_; z < bad && !firstBad_.compare_exchange_weak(bad, z);) {
      }
    }
    return true;
  }

  /// The files before the first bad one that ran short or were not begun, in their order.
  std::vector<std::size_t> stillShort() const {
    std::vector<std::size_t> left;
    for (std::size_t z = 1; z < std::min(firstBad_.load(), files_.size()); ++z) {
      if (!std::holds_alternative<Read>(outcomes_[z])) left.push_back(z);
    }
    return left;
  }

  void refuseFirstBad() const {
    if (firstBad_ < files_.size()) std::rethrow_exception(std::get<2>(outcomes_[firstBad_]));
  }

  struct NotBegun {};
  struct Read {};
  using Outcome = std::variant<NotBegun, Read, std::exception_ptr, Shortage>;

  std::span<const std::string> files_;
  const FirstFile& first_;
  std::span<Pixel> pixels_;
  std::size_t plane_ = static_cast<std::size_t>(first_.size.width) * first_.size.height;
  std::vector<Outcome> outcomes_;
  std::atomic<std::size_t> firstBad_ = files_.size();
};

vtkSmartPointer<vtkImageData> newStackData(std::span<const std::string> files, SliceSize size) {
  try {
    return newRGBData({size.width, size.height, static_cast<int>(files.size())});
  } catch (const ErrResourceShortage& error) {
    const std::string named = files.size() == 1
                                  ? concat("the image file ", files[0])
                                  : concat("the image files ", files[0], " to ", files.back());
    throw ErrResourceShortage(concat(error.summary(), ", from ", named));
  }
}

}  // namespace

vtkSmartPointer<vtkImageData> readStack(std::span<const std::string> files) {
  if (files.empty()) throw ErrUserError("There are no image files to read.");
  // The first file alone, into memory that grows with its rows, since until it is read whole
  // nothing but its header vouches for the size of the stack.
  std::string bytes;
  Slice slice;
  const std::string format = [&] {
    try {
      return readSlice(files[0], bytes, slice);
    } catch (const Shortage& shortage) {
      throw shortOnOneThread(files[0], shortage);
    }
  }();
  const FirstFile first{files[0], format, slice.size()};
  const auto data = newStackData(files, first.size);
  const std::span<Pixel> pixels = pixelsOf(*data);
  std::ranges::copy(slice.pixels(), pixels.begin());
  slice = {};
  bytes = {};

  // The others side by side, each straight into its plane.
  PlaneReader(files, first, pixels).read();
  return data;
}

}  // namespace zem
