#include <algorithm>
#include <filesystem>
#include <fstream>

#include "common/runtime/zemerror.h"
#include "image/slice.h"
#include "image/stackfiles.h"

namespace zem {
namespace {

std::string contentsOf(const std::string& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error) throw BadSlice(error.message());
  std::string bytes(size, '\0');
  if (!std::ifstream(path, std::ios::binary).read(bytes.data(), std::ssize(bytes))) {
    throw BadSlice("it cannot be opened");
  }
  return bytes;
}

/// The first bytes tell the format, whatever the suffix.
NamedSlice decode(const std::string& path) {
  const std::string file = contentsOf(path);
  if (file.starts_with("\x89PNG")) return {"PNG", decodePNG(file)};
  if (file.starts_with("II") || file.starts_with("MM")) return {"TIFF", readTIFF(path)};
  if (file.starts_with("\xff\xd8")) return {"JPEG", readJPEG(path)};
  if (file.starts_with("BM")) return {"BMP", decodeBMP(file)};
  if (file.starts_with('P')) return {"PNM", decodePNM(file)};
  return readBySuffix(path, file);
}

NamedSlice readSlice(const std::string& path) {
  const auto refusal = [&](const char* reason) {
    return ErrUserError(concat("Cannot read the image file ", path, ": ", reason));
  };
  try {
    NamedSlice named = decode(path);
    named.slice.checkFractions();
    return named;
  } catch (const BadSlice& error) {
    throw refusal(error.what());
  } catch (const std::bad_alloc&) {
    throw refusal("it is too large");
  }
}

}  // namespace

vtkSmartPointer<vtkImageData> readStack(std::span<const std::string> files) {
  if (files.empty()) throw ErrUserError("There are no image files to read.");
  const auto [format, first] = readSlice(files[0]);
  auto data = newRGBData({first.width, first.height, static_cast<int>(files.size())});
  auto next = std::ranges::copy(first.pixels, pixelsOf(*data).begin()).out;
  for (const std::string& path : files.subspan(1)) {
    const auto [sliceFormat, slice] = readSlice(path);
    if (sliceFormat != format) {
      throw ErrUserError(concat("The image file ", path, " is ", sliceFormat, ", but ", files[0],
                                " is ", format, ": the files of a stack have one format"));
    }
    if (slice.width != first.width || slice.height != first.height) {
      throw ErrUserError(concat("The image file ", path, " has ", slice.width, " x ", slice.height,
                                " pixels, but ", files[0], " has ", first.width, " x ",
                                first.height));
    }
    next = std::ranges::copy(slice.pixels, next).out;
  }
  return data;
}

}  // namespace zem
