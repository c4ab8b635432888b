#include "common/IO/imageformat.h"

#include <vtkBMPWriter.h>
#include <vtkErrorCode.h>
#include <vtkJPEGWriter.h>
#include <vtkNew.h>
#include <vtkPNGWriter.h>
#include <vtkPNMWriter.h>
#include <vtkPostScriptWriter.h>
#include <vtkRenderWindow.h>
#include <vtkTIFFWriter.h>
#include <vtkWindowToImageFilter.h>

#include "common/runtime/writefile.h"

namespace zem {
namespace {

template <class Writer>
vtkSmartPointer<vtkImageWriter> newWriter([[maybe_unused]] int quality) {
  auto writer = vtkSmartPointer<Writer>::New();
  if constexpr (requires { writer->SetQuality(quality); }) writer->SetQuality(quality);
  return writer;
}

constexpr ImageFormat::Kind table[] = {
    {"BMPImageFormat", "bmp", newWriter<vtkBMPWriter>},
    {"EPSImageFormat", "eps", newWriter<vtkPostScriptWriter>},
    {"JPEGImageFormat", "jpg", newWriter<vtkJPEGWriter>, true},
    {"PNGImageFormat", "png", newWriter<vtkPNGWriter>},
    {"PNMImageFormat", "pnm", newWriter<vtkPNMWriter>},
    {"TIFFImageFormat", "tif", newWriter<vtkTIFFWriter>},
};

}  // namespace

std::span<const ImageFormat::Kind> ImageFormat::kinds() { return table; }

vtkSmartPointer<vtkImageWriter> ImageFormat::writer() const { return kind_->newWriter(quality_); }

void ImageFormat::saveCanvas(vtkRenderWindow& window, const std::string& filename) const {
  window.Render();
  vtkNew<vtkWindowToImageFilter> picture;
  picture->SetInput(&window);
  picture->ShouldRerenderOff();
  picture->Update();

  writeFile(filename, [](std::ostream&) {});  // not every writer owns up to a file it cannot open
  const vtkSmartPointer<vtkImageWriter> output = writer();
  output->SetInputConnection(picture->GetOutputPort());
  output->SetFileName(filename.c_str());
  output->Write();
  if (output->GetErrorCode() != vtkErrorCode::NoError) {
    throw ErrUserError(concat("Cannot write the file ", filename));
  }
}

}  // namespace zem
