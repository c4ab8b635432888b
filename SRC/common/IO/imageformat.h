// The file formats in which a canvas is saved.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include <vtkSmartPointer.h>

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

  /// Draws the window, which needs a display, and writes it. Throws ErrUserError if it cannot
  /// write, and ErrResourceShortage, writing nothing, if VTK reports the draw as failed.
  void saveCanvas(vtkRenderWindow& window, const std::string& filename) const;

private:
  const Kind* kind_;
  int quality_;
};

}  // namespace zem
