#include "common/IO/imageformat.h"

#include <cerrno>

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

#include "common/IO/drawingroom.h"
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
  const DrawingComplaints complaints;
  window.Render();
  vtkNew<vtkWindowToImageFilter> picture;
  picture->SetInput(&window);
  picture->ShouldRerenderOff();
  picture->Update();
  complaints.check();  // a frame buffer that could not be made reads back black

  // Not every writer owns up to a file that it cannot open, so it is made first.
  ReplacementFile file(filename);
  const vtkSmartPointer<vtkImageWriter> output = writer();
  output->SetInputConnection(picture->GetOutputPort());
  output->SetFileName(file.temporaryPath().c_str());
  errno = 0;
  output->Write();
  if (const unsigned long code = output->GetErrorCode(); code != vtkErrorCode::NoError) {
    // A writer that ran out of room says so, but not why: the system said why to it. Some say
    // that when they could not open the file, or lose the reason; opening the file again tells it.
    file.failAsReopened(code == vtkErrorCode::OutOfDiskSpaceError ? errno : 0);
  }
  file.commit();
}

}  // namespace zem
