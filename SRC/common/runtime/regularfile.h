// Reading a file that a user names, which may be anything that has a name.
#pragma once

#include <stdexcept>
#include <string>

namespace zem {

/// Why a file cannot be read, in words that follow its name and a colon.
struct UnreadableFile : std::runtime_error {
  using runtime_error::runtime_error;
};

/// The bytes of a regular file, to its end, into `bytes`, whose room it uses again. Anything else
/// (a folder, a pipe, a device) is refused at once, since reading it could wait for ever or never
/// end. Throws UnreadableFile for a file that cannot be read, "it is too large" for one larger than
/// a string; ErrResourceShortage, which names the file, when the process has no descriptor left
/// or the system no memory for the opening; std::bad_alloc when memory cannot hold the bytes.
void readRegularFile(const std::string& path, std::string& bytes);

}  // namespace zem
