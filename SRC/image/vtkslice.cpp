// The rarer formats, which VTK's readers tell by their first bytes or by the file's suffix, and
// this project decodes.

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>
#include <vtkGESignaReader.h>
#include <vtkHDRReader.h>
#include <vtkImageReader2.h>
#include <vtkImageReader2Factory.h>
#include <vtkSLCReader.h>

#include "common/runtime/immortal.h"
#include "common/runtime/lock.h"
#include "common/runtime/zemerror.h"
#include "image/slice.h"
#include "image/vtkcomplaints.h"

namespace zem {
namespace {

/// Whether the file begins with SLC's magic number, 11111, as its reader takes it: a decimal
/// number after blanks, as scanf reads one.
bool beginsWithSLCNumber(std::string_view file) {
  file.remove_prefix(std::min(file.find_first_not_of(" \t\n\v\f\r"), file.size()));
  if (file.starts_with('+')) file.remove_prefix(1);
  int number = 0;
  return std::from_chars(file.data(), file.data() + file.size(), number).ec == std::errc() &&
         number == 11111;
}

/// The reader of the formats whose first bytes tell them, as their readers check them, whatever
/// the file's name: a scanner names its GE Signa files I.001, I.002 and so on. Null for others.
vtkSmartPointer<vtkImageReader2> readerByFirstBytes(std::string_view file) {
  if (file.starts_with("IMGF")) return vtkSmartPointer<vtkGESignaReader>::New();
  if (file.starts_with("#?")) return vtkSmartPointer<vtkHDRReader>::New();
  if (beginsWithSLCNumber(file)) return vtkSmartPointer<vtkSLCReader>::New();
  return nullptr;
}

bool shortOfDescriptors(int error) { return error == EMFILE || error == ENFILE || error == ENOMEM; }

/// Throws ErrResourceShortage if the reader that said that it does not read the file, `error` the
/// errno that it left, could not open it for want of descriptors or memory.
void checkOpenable(const std::string& path, int error) {
  if (!shortOfDescriptors(error)) {
    // The reader's own words may have been lost; a descriptor may be free again by now, when
    // another thread has closed one.
    const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor >= 0) {
      close(descriptor);
      return;
    }
    if (!shortOfDescriptors(errno)) return;
    error = errno;
  }
  throw ErrResourceShortage(
      concat("Cannot open the file ", path, ": ", std::system_category().message(error)));
}

/// The reader that the factory knows by the file's suffix, if it reads the file. Null for others.
vtkSmartPointer<vtkImageReader2> readerBySuffix(const std::string& path) {
  // Asked by the contents alone, the factory takes almost anything for a TGA file.
  const std::string suffix = std::filesystem::path(path).extension();
  const auto reader = vtk::TakeSmartPointer(
      suffix.empty() ? nullptr
                     : vtkImageReader2Factory::CreateImageReader2FromExtension(suffix.c_str()));
  // The TGA reader does not notice that a file is cut short.
  const bool trusted = reader && !reader->IsA("vtkTGAReader");
  bool known = false;
  int error = 0;
  if (trusted) {
    runsCleanly(*reader, [&] {
      errno = 0;
      known = reader->CanReadFile(path.c_str());
      error = errno;
    });
  }
  if (trusted && !known) checkOpenable(path, error);
  return known ? reader : nullptr;
}

// The factory's list of readers is shared, and VTK does not guard it.
Immortal<RecordLock> factory;

}  // namespace

SliceFormat formatByVTK(const std::string& path, std::string_view file) {
  const KeyHolder key(*factory);
  vtkSmartPointer<vtkImageReader2> reader = readerByFirstBytes(file);
  if (!reader) reader = readerBySuffix(path);
  if (!reader) throw BadSlice("its format is unknown");
  const std::string format = reader->GetDescriptiveName();
  if (reader->IsA("vtkMetaImageReader")) return {format, nullptr, readMetaImage};
  if (reader->IsA("vtkSLCReader")) return {format, decodeSLC, nullptr};
  if (reader->IsA("vtkGESignaReader")) return {format, decodeGESigna, nullptr};
  if (reader->IsA("vtkHDRReader")) return {format, decodeHDR, nullptr};
  // The factory's other formats have first bytes that the stack reader has decoded already.
  throw BadSlice("its format is unknown");
}

}  // namespace zem
