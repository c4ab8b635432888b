// The rarer formats, which VTK's reader factory names by the file's suffix and this project
// decodes.

#include <filesystem>
#include <mutex>

#include <vtkImageReader2.h>
#include <vtkImageReader2Factory.h>

#include "image/slice.h"
#include "image/vtkcomplaints.h"

namespace zem {

SliceFormat formatBySuffix(const std::string& path) {
  // The factory's list of readers is shared, and VTK does not guard it.
  static std::mutex factory;
  const std::scoped_lock lock(factory);
  // Asked by the contents alone, the factory takes almost anything for a TGA file.
  const std::string suffix = std::filesystem::path(path).extension();
  const auto reader = vtk::TakeSmartPointer(
      suffix.empty() ? nullptr
                     : vtkImageReader2Factory::CreateImageReader2FromExtension(suffix.c_str()));
  // The TGA reader does not notice that a file is cut short.
  const bool trusted = reader && !reader->IsA("vtkTGAReader");
  bool known = false;
  if (trusted) runsCleanly(*reader, [&] { known = reader->CanReadFile(path.c_str()); });
  if (!known) throw BadSlice("its format is unknown");
  const std::string format = reader->GetDescriptiveName();
  if (reader->IsA("vtkMetaImageReader")) return {format, nullptr, readMetaImage};
  if (reader->IsA("vtkSLCReader")) return {format, decodeSLC, nullptr};
  if (reader->IsA("vtkGESignaReader")) return {format, decodeGESigna, nullptr};
  if (reader->IsA("vtkHDRReader")) return {format, decodeHDR, nullptr};
  // The factory's other formats have first bytes that the stack reader has decoded already.
  throw BadSlice("its format is unknown");
}

}  // namespace zem
