#include "common/IO/imageformat.h"

#include <vtkBMPWriter.h>
#include <vtkErrorCode.h>
#include <vtkImageData.h>
#include <vtkJPEGWriter.h>
#include <vtkNew.h>
#include <vtkPNGWriter.h>
#include <vtkPNMWriter.h>
#include <vtkPointData.h>
#include <vtkRenderWindow.h>
#include <vtkTIFFWriter.h>
#include <vtkUnsignedCharArray.h>

#include "common/IO/displayconnection.h"
#include "common/IO/drawingroom.h"
#include "common/IO/postscriptwriter.h"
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
    {"EPSImageFormat", "eps", newWriter<TitledPostScriptWriter>},
    {"JPEGImageFormat", "jpg", newWriter<vtkJPEGWriter>, true},
    {"PNGImageFormat", "png", newWriter<vtkPNGWriter>},
    {"PNMImageFormat", "pnm", newWriter<vtkPNMWriter>},
    {"TIFFImageFormat", "tif", newWriter<vtkTIFFWriter>},
};

/// The picture that the window shows, as RGB rows from the bottom up, read from its front buffer.
/// Only the window is read: no renderer in it changes, not even one drawn off, as a window of saves
/// holds those of other canvases, whose own threads may be working with them meanwhile.
vtkSmartPointer<vtkImageData> pictureIn(vtkRenderWindow& window) {
  const int* const size = window.GetSize();
  const int width = size[0], height = size[1];
  vtkNew<vtkUnsignedCharArray> pixels;
  window.GetPixelData(0, 0, width - 1, height - 1, 1, pixels, 0);
  auto picture = vtkSmartPointer<vtkImageData>::New();
  picture->SetDimensions(width, height, 1);
  picture->GetPointData()->SetScalars(pixels);
  return picture;
}

}  // namespace

std::span<const ImageFormat::Kind> ImageFormat::kinds() { return table; }

vtkSmartPointer<vtkImageWriter> ImageFormat::writer() const { return kind_->newWriter(quality_); }

vtkSmartPointer<vtkImageData> ImageFormat::drawCanvas(vtkRenderWindow& window) const {
  const DrawingComplaints complaints;
  window.Render();
  // A server that went during the draw drew nothing; and Mesa, asked for the pixels then, makes
  // frame buffers of the size that the lost connection never told, up to a GiB.
  checkDisplay(window.GetGenericDisplayId());
  const vtkSmartPointer<vtkImageData> picture = pictureIn(window);
  checkDisplay(window.GetGenericDisplayId());
  complaints.check();  // a frame buffer that could not be made reads back black
  return picture;
}

void ImageFormat::writePicture(vtkImageData& picture, const std::string& filename) const {
  // The file is made first, so that one that cannot be written is refused before anything is.
  // The writer is given a scratch file, never the file itself: some remove what they could not
  // write, lose the reason, or seek back, which a pipe cannot.
  ReplacementFile file(filename);
  ScratchFile scratch(filename);
  const vtkSmartPointer<vtkImageWriter> output = writer();
  if (auto* const postscript = TitledPostScriptWriter::SafeDownCast(output)) {
    postscript->setTitle(filename);
  }
  output->SetInputData(&picture);
  output->SetFileName(scratch.path().c_str());
  const bool written = [&] {
    const DrawingComplaints writing;  // not every failure leaves an error code
    output->Write();
    try {
      writing.check();
    } catch (const ErrResourceShortage&) {
      return false;
    }
    return output->GetErrorCode() == vtkErrorCode::NoError;
  }();
  if (!written) scratch.fail();
  scratch.checkWhole();
  file.copyFrom(scratch.descriptor());
  file.commit();
}

}  // namespace zem
