#include <algorithm>
#include <atomic>
#include <exception>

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

/// Reads the file into `bytes`, whose room is used again, decodes it into `slice`, and returns
/// its format's name. The file must be of the first's format and size, if there is a first.
std::string readSlice(const std::string& path, std::string& bytes, Slice& slice,
                      const FirstFile* first = nullptr) {
  try {
    readFile(path, bytes);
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
    throw refusal(path, "it is too large");
  } catch (const OtherSize& other) {
    throw ErrUserError(concat("The image file ", path, " has ", other.size.width, " x ",
                              other.size.height, " pixels, but ", first->path, " has ",
                              first->size.width, " x ", first->size.height));
  }
}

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
  const std::string format = readSlice(files[0], bytes, slice);
  const FirstFile first{files[0], format, slice.size()};
  const auto data = newStackData(files, first.size);
  const std::span<Pixel> pixels = pixelsOf(*data);
  const std::size_t planeSize = slice.pixels().size();
  std::ranges::copy(slice.pixels(), pixels.begin());
  slice = {};
  bytes = {};

  // The others side by side, each straight into its plane. The stack is refused for its first bad
  // file, as if they were read in turn: a file after one known to be bad is not read.
  std::vector<std::exception_ptr> refusals(files.size());
  std::atomic<std::size_t> firstBad = files.size();
  tbb::enumerable_thread_specific<std::string> fileBytes;
  parallelFor(files.size() - 1, 1, [&](std::size_t i) {
    const std::size_t z = i + 1;
    if (z > firstBad.load(std::memory_order_relaxed)) return;
    try {
      Slice plane(pixels.subspan(z * planeSize, planeSize), first.size);
      readSlice(files[z], fileBytes.local(), plane, &first);
    } catch (abi::__forced_unwind&) {
      throw;
    } catch (...) {
      refusals[z] = std::current_exception();
      for (std::size_t bad = firstBad; z < bad && !firstBad.compare_exchange_weak(bad, z);) {
      }
    }
  });
  if (firstBad < files.size()) std::rethrow_exception(refusals[firstBad]);
  return data;
}

}  // namespace zem
