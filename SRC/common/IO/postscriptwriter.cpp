#include "common/IO/postscriptwriter.h"

#include <algorithm>
#include <utility>

#include <vtkObjectFactory.h>

namespace zem {

vtkStandardNewMacro(TitledPostScriptWriter);

void TitledPostScriptWriter::setTitle(std::string title) {
  std::ranges::replace_if(
      title, [](char c) { return c == '\n' || c == '\r'; }, ' ');
  title_ = std::move(title);
}

void TitledPostScriptWriter::WriteFileHeader(ostream* file, vtkImageData* data, int extent[6]) {
  if (title_.empty()) {
    vtkPostScriptWriter::WriteFileHeader(file, data, extent);
    return;
  }
  // The header names the picture by the file name that the writer is at.
  char* const written = std::exchange(InternalFileName, title_.data());
  vtkPostScriptWriter::WriteFileHeader(file, data, extent);
  InternalFileName = written;
}

}  // namespace zem
