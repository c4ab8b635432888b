// The file formats in which a canvas is saved.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include <vtkSmartPointer.h>

class vtkImageData;
class vtkImageWriter;
class vtkRenderWindow;

namespace zem {

class ImageFormat {
public:
  /// A row of the table of formats.
  struct Kind {
    std::string_view classname, suffix;
    vtkSmartPointer<vtkImageWriter> (*newWriter)(int quality);
    bool hasQuality = false;
  };
  static std::span<const Kind> kinds();

  /// `kind` is one of kinds(). The quality, of a kind that has one, goes from 0 to 100.
  explicit ImageFormat(const Kind& kind, int quality = 100) : kind_(&kind), quality_(quality) {}

  /// Without the dot.
  std::string_view suffix() const { return kind_->suffix; }
  vtkSmartPointer<vtkImageWriter> writer() const;

  /// Draws the window, which needs a display, and reads its picture. Throws ErrResourceShortage if
  /// VTK reports the draw as failed.
  vtkSmartPointer<vtkImageData> drawCanvas(vtkRenderWindow& window) const;
  /// Writes a picture that drawCanvas() read. Throws ErrUserError if it cannot, and
  /// ErrResourceShortage if the process or the system runs short of descriptors or memory for the
  /// file, which says nothing of the window that drew it.
  void writePicture(vtkImageData& picture, const std::string& filename) const;

private:
  const Kind* kind_;
  int quality_;
};

}  // namespace zem
