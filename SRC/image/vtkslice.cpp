// The files of the rarer formats, by VTK's readers.

#include <filesystem>

#include <vtkDataArray.h>
#include <vtkImageReader2.h>
#include <vtkImageReader2Factory.h>
#include <vtkPointData.h>

#include "image/slice.h"
#include "image/vtkcomplaints.h"

namespace zem {
namespace {

/// A warning fails it too: the JPEG reader only warns when it makes up the pixels that are missing.
Slice readWith(vtkImageReader2& reader, const std::string& path, int mostComponents) {
  reader.SetFileName(path.c_str());
  if (!runsCleanly(reader, [&] { reader.UpdateInformation(); })) throw BadSlice("it is damaged");
  const int* extent = reader.GetDataExtent();
  Slice slice(extent[1] - extent[0] + 1, extent[3] - extent[2] + 1, Slice::Rows::fromBottom);
  if (!runsCleanly(reader, [&] { reader.Update(); })) throw BadSlice("it is damaged");

  vtkDataArray* samples = reader.GetOutput()->GetPointData()->GetScalars();
  if (!samples || samples->GetNumberOfTuples() < std::int64_t{slice.width()} * slice.height()) {
    throw BadSlice("it is damaged");
  }
  const int components = samples->GetNumberOfComponents();
  const bool fractions =
      samples->GetDataType() == VTK_FLOAT || samples->GetDataType() == VTK_DOUBLE;
  if (components > mostComponents ||
      (!fractions && samples->GetDataTypeMax() > VTK_UNSIGNED_INT_MAX)) {
    throw BadSlice("its pixels are not greys or RGB of integers up to 32 bits or floats");
  }
  for (int y = 0; y < slice.height(); ++y) {
    const auto sample = [&](int i) {
      return samples->GetComponent(y * slice.width() + i / components, i % components);
    };
    if (fractions) {
      slice.addRowFromFractions(components, sample);
    } else {
      slice.addRow(components, static_cast<std::int64_t>(samples->GetDataTypeMax()), sample);
    }
  }
  return slice;
}

}  // namespace

NamedSlice readBySuffix(const std::string& path, std::string_view file) {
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
  if (reader->IsA("vtkMetaImageReader")) return {format, readMetaImage(path)};
  if (reader->IsA("vtkSLCReader")) return {format, decodeSLC(file)};
  if (reader->IsA("vtkGESignaReader")) return {format, decodeGESigna(file)};
  return {format, readWith(*reader, path, 4)};
}

}  // namespace zem
