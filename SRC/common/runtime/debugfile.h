// The debug file, whose lines tell where in the source they were written. Any thread may use it.
#pragma once

#include <string>
#include <string_view>

namespace zem {

/// Creates or empties the file, in place of any that is open. Throws ErrUserError if it cannot.
void openDebugFile_(const std::string& name);

/// Writes the text, after "file(line):" if the text before it ended a line. Does nothing while no
/// file is open.
void writeDebugFile_(std::string_view text, std::string_view file, int line);

void closeDebugFile_();

}  // namespace zem
