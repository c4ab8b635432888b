#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include <vtkBMPWriter.h>
#include <vtkJPEGWriter.h>
#include <vtkPNGWriter.h>
#include <vtkPNMWriter.h>
#include <vtkTIFFWriter.h>

#include "common/IO/postscriptwriter.h"
#include "common/progress/progressscope.h"
#include "common/runtime/writefile.h"
#include "image/stackfiles.h"
#include "image/vtkcomplaints.h"

namespace zem {
namespace {

template <class Writer>
vtkSmartPointer<vtkImageWriter> newWriter() {
  return vtkSmartPointer<Writer>::New();
}

const std::map<std::string, vtkSmartPointer<vtkImageWriter> (*)()> writers = {
    {"bmp", newWriter<vtkBMPWriter>},          {"jpg", newWriter<vtkJPEGWriter>},
    {"png", newWriter<vtkPNGWriter>},          {"pnm", newWriter<vtkPNMWriter>},
    {"ps", newWriter<TitledPostScriptWriter>}, {"tiff", newWriter<vtkTIFFWriter>}};

vtkSmartPointer<vtkImageWriter> writerFor(const std::string& format) {
  const auto found = writers.find(format);
  if (found == writers.end()) throw ErrUserError("Unrecognized image format!");
  return found->second();
}

/// Whether printf would take one int and nothing else for this format, and pad it within reason.
bool takesOneInt(std::string_view format) {
  // Passes up to `most` characters of the set, and tells how many.
  const auto skip = [&](std::string_view set, std::size_t most) {
    const std::size_t count = std::min({format.find_first_not_of(set), format.size(), most});
    format.remove_prefix(count);
    return count;
  };
  int conversions = 0;
  for (std::size_t at; (at = format.find('%')) != format.npos;) {
    format.remove_prefix(at + 1);
    if (skip("%", 1)) continue;
    skip("-+ #0", format.size());
    skip("0123456789", 2);
    if (skip(".", 1)) skip("0123456789", 2);
    if (!skip("diouxX", 1)) return false;
    ++conversions;
  }
  return conversions == 1;
}

std::string fileName(const std::string& pattern, int z) {
  if (!takesOneInt(pattern)) {
    throw ErrUserError(
        concat("The file pattern ", pattern, " must have one integer conversion, such as %03d"));
  }
  std::string name(std::snprintf(nullptr, 0, pattern.c_str(), z), '\0');
  std::snprintf(name.data(), name.size() + 1, pattern.c_str(), z);
  return name;
}

}  // namespace

void writeStack(vtkImageData& data, const std::string& pattern, const std::string& format) {
  const vtkSmartPointer<vtkImageWriter> writer = writerFor(format);
  auto* const postscript = TitledPostScriptWriter::SafeDownCast(writer);
  ICoord3D counts;
  data.GetDimensions(counts.data());
  // One slice at a time, since the TIFF writer would put a whole stack into one file. Each is
  // written beside its file, and none is put in place before all are written: a save that fails
  // or is stopped leaves the files that were there as they were, not some of them replaced by a
  // new stack. The writer is given a scratch file, never a slice's own: some remove what they
  // could not write, lose the reason, or seek back, which a pipe cannot.
  // The files that are parked hold no descriptor; their group holds their folder's, and outlives
  // them.
  ParkingGroup parking;
  std::vector<std::unique_ptr<ReplacementFile>> files;
  std::unique_ptr<ScratchFile> scratch;
  const auto writeSlice = [&](int z) {
    const auto slice = newRGBData({counts[0], counts[1], 1});
    const std::span<Pixel> pixels = pixelsOf(*slice);
    std::ranges::copy(pixelsOf(data).subspan(z * pixels.size(), pixels.size()), pixels.begin());

    const std::string name = fileName(pattern, z);
    auto file = std::make_unique<ReplacementFile>(name);
    if (scratch) {
      scratch->clear(name);
    } else {
      scratch = std::make_unique<ScratchFile>(name);
    }
    if (postscript) postscript->setTitle(name);
    writer->SetInputData(slice);
    writer->SetFileName(scratch->path().c_str());
    if (!runsCleanly(*writer, [&] { writer->Write(); })) scratch->fail();
    scratch->checkWhole();
    file->copyFrom(scratch->descriptor());
    file->finish();
    files.push_back(std::move(file));
  };
  ProgressScope progress("Saving images", counts[2], "{} files");
  for (int z = 0; z < counts[2]; ++z) {
    progress.throwIfStopped();
    try {
      writeSlice(z);
    } catch (const ErrResourceShortage&) {
      // The files that are written hold a descriptor each while they have no name: given one,
      // they let go of it. The scratch file is made again, in case the writer removed it.
      const bool freesSome =
          std::ranges::any_of(files, [](const auto& file) { return file->descriptor() >= 0; });
      if (!freesSome) throw;
      for (const auto& file : files) file->park(parking);
      scratch.reset();
      writeSlice(z);
    }
    progress.advance();
  }
  for (const auto& file : files) file->commit();
}

}  // namespace zem
