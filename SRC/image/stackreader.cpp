#include <algorithm>
#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/runtime/scopeexit.h"
#include "common/runtime/zemerror.h"
#include "image/slice.h"
#include "image/stackfiles.h"

namespace zem {

std::string contentsOfFile(const std::string& path) {
  // Not blocking, since opening a pipe waits for a writer; fstat then tells what was opened.
  const auto failure = [] { return BadSlice(std::system_category().message(errno)); };
  const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) throw failure();
  const ScopeExit close([&] { ::close(descriptor); });
  struct stat status {};
  if (fstat(descriptor, &status) != 0) throw failure();
  if (!S_ISREG(status.st_mode)) throw BadSlice("it is not a regular file");
  // One byte more than its size, to see its end, or that it has grown.
  std::string bytes(static_cast<std::size_t>(status.st_size) + 1, '\0');
  std::size_t size = 0;
  for (;;) {
    if (size == bytes.size()) bytes.resize(2 * size);
    const ssize_t count = read(descriptor, bytes.data() + size, bytes.size() - size);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) throw failure();
    if (count == 0) break;
    size += count;
  }
  bytes.resize(size);
  return bytes;
}

namespace {

/// The first bytes tell the format, whatever the suffix.
NamedSlice decode(const std::string& path) {
  const std::string file = contentsOfFile(path);
  if (file.starts_with("\x89PNG")) return {"PNG", decodePNG(file)};
  if (file.starts_with("II") || file.starts_with("MM")) return {"TIFF", decodeTIFF(file)};
  if (file.starts_with("\xff\xd8")) return {"JPEG", decodeJPEG(file)};
  if (file.starts_with("BM")) return {"BMP", decodeBMP(file)};
  if (file.size() > 1 && file[0] == 'P' && '1' <= file[1] && file[1] <= '7') {
    return {"PNM", decodePNM(file)};  // of which only the binary greys and colours are read
  }
  return readBySuffix(path, file);
}

NamedSlice readSlice(const std::string& path) {
  const auto refusal = [&](const char* reason) {
    return ErrUserError(concat("Cannot read the image file ", path, ": ", reason));
  };
  try {
    NamedSlice named = decode(path);
    named.slice.finish();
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
  const auto data = [&] {
    try {
      return newRGBData({first.width(), first.height(), static_cast<int>(files.size())});
    } catch (const ErrResourceShortage& error) {
      const std::string named = files.size() == 1
                                    ? concat("the image file ", files[0])
                                    : concat("the image files ", files[0], " to ", files.back());
      throw ErrResourceShortage(concat(error.summary(), ", from ", named));
    }
  }();
  auto next = std::ranges::copy(first.pixels(), pixelsOf(*data).begin()).out;
  for (const std::string& path : files.subspan(1)) {
    const auto [sliceFormat, slice] = readSlice(path);
    if (sliceFormat != format) {
      throw ErrUserError(concat("The image file ", path, " is ", sliceFormat, ", but ", files[0],
                                " is ", format, ": the files of a stack have one format"));
    }
    if (slice.width() != first.width() || slice.height() != first.height()) {
      throw ErrUserError(concat("The image file ", path, " has ", slice.width(), " x ",
                                slice.height(), " pixels, but ", files[0], " has ", first.width(),
                                " x ", first.height()));
    }
    next = std::ranges::copy(slice.pixels(), next).out;
  }
  return data;
}

}  // namespace zem
