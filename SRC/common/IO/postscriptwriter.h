// PostScript pictures that are written to one file for another.
#pragma once

#include <string>

#include <vtkPostScriptWriter.h>

namespace zem {

/// VTK's PostScript writer, whose header gives the picture the title that it is given, rather
/// than the name of the file that it writes: a save writes it to a scratch file first.
class TitledPostScriptWriter : public vtkPostScriptWriter {
public:
  static TitledPostScriptWriter* New();
  vtkTypeMacro(TitledPostScriptWriter, vtkPostScriptWriter);

  /// Empty: the name of the file that it writes, as VTK's own writer does. A line break would end
  /// the header's comment and put the rest of the name into the program, so each is a space.
  void setTitle(std::string title);

protected:
  TitledPostScriptWriter() = default;
  void WriteFileHeader(ostream* file, vtkImageData* data, int extent[6]) override;

private:
  std::string title_;
};

}  // namespace zem
