// Writing a text file, with its failure reported.
#pragma once

#include <fstream>
#include <string>

#include "common/runtime/zemerror.h"

namespace zem {

/// Creates the file, or truncates it unless the mode is `app`, and calls write(stream) to fill it.
/// Throws ErrUserError if the file cannot be opened or written.
template <class Write>
void writeFile(const std::string& path, Write write, std::ios::openmode mode = std::ios::trunc) {
  std::ofstream file(path, mode);
  if (file) write(file);
  file.close();
  if (!file) throw ErrUserError(concat("Cannot write the file ", path));
}

}  // namespace zem
