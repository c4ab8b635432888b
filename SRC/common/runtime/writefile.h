// Writing a whole file so that a failure leaves the file that was there as it was.
#pragma once

#include <functional>
#include <ios>
#include <optional>
#include <ostream>
#include <string>

#include <sys/stat.h>

#include "common/runtime/zemerror.h"

namespace zem {

/// A file written under a temporary name beside `path` (in its folder, with its suffix), which
/// takes the place of the file there only when commit() is called, with that file's mode, or with
/// the usual mode under the umask if there was none. Until then, and whatever fails, the file at
/// `path` stays as it was, and the temporary file is removed with this object. A symbolic link is
/// followed, and it is the file that it points at that is replaced. Something at `path` that is
/// not a regular file, such as /dev/null, is written in place, and so is a file that may be written
/// in a folder where no file may be made: a save that fails may then leave it cut short.
class ReplacementFile {
public:
  /// Throws ErrUserError, with the system's reason, if the temporary file cannot be made, or the
  /// file at `path` could not be written either.
  explicit ReplacementFile(std::string path);
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  /// Where to write: the temporary file, which is open for writing as descriptor().
  const std::string& temporaryPath() const { return temporary_; }
  int descriptor() const { return descriptor_; }
  /// Flushes what was written to the disk, with the mode of the file that was there, and closes
  /// it, so that commit() has only to put it in place: a save of several files finishes each
  /// before it puts any in place. Throws ErrUserError, with the system's reason, if it cannot.
  void finish();
  /// Finishes the file, if that is not done yet, and puts it in place. Throws ErrUserError, with
  /// the system's reason, if it cannot; the file at `path` is then as it was.
  void commit();
  /// Throws the ErrUserError of a failure to write the file, whose reason is the errno `error`, or
  /// none if it is 0.
  [[noreturn]] void fail(int error) const;

private:
  void openInPlace();

  std::string given_;   ///< the path as the caller named it, for messages
  std::string target_;  ///< the path that is replaced: the given one, its links followed
  std::string temporary_;
  std::optional<struct stat> replaced_;  ///< the file that was there
  int descriptor_ = -1;
  bool inPlace_ = false;
  bool finished_ = false;
  bool committed_ = false;
};

/// Creates the file, or replaces it as a ReplacementFile does, and calls write(stream) to fill it;
/// with `std::ios::app`, appends to it in place. Throws ErrUserError, with the system's reason, if
/// the file cannot be written; a file that was replaced is then as it was, and one that was
/// appended to may hold part of what was written.
void writeFile(const std::string& path, const std::function<void(std::ostream&)>& write,
               std::ios::openmode mode = std::ios::trunc);

}  // namespace zem
